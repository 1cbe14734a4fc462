// Being queries on the server.
#include "server/sim/being.h"

#include "server/sim/srventity.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"

// Resolves being references with the server's own entity probes and finds the being list that
// covers a block. The closest-animal search climbs from a list to its parents, and
// beingServerSetLookups hands both lookups to the shared list code.
vec beingGetPos(being b) { return beingGetPosWith(b, &entityServerProbes); }

beingList *beingListGet(u16 x, u16 y, u16 z) {
	if (world.chungi == nullptr) return nullptr;
	// A chungus spans 256 blocks and a chunk 16: x = 1000 gives chungus 3 and, inside it, chunk 62
	// & 15 = 14.
	chungus *c = world.chungi[x >> 8][(y >> 8) & 127][z >> 8];
	if (c == nullptr) return nullptr;
	if (y < 32768) {
		chunk *ch = c->chunks[(x >> 4) & 15][(y >> 4) & 15][(z >> 4) & 15];
		if (ch != nullptr) return &ch->bl;
	}
	return &c->bl;
}

being beingListGetClosest(beingList *list, being self, float *dist) {
	for (beingList *l = list; l != nullptr; l = l->parent) {
		const vec p = beingGetPos(self);
		being best  = 0;
		float bestD = 99999.f;
		for (const beingListEntry *e = l->first; e != nullptr; e = e->next) {
			for (u32 i = 0; i < BEING_LIST_ENTRY_IDS && e->ID[i] != 0; i++) {
				const being b = e->ID[i];
				if (beingType(b) != BEING_ANIMAL || b == self) continue;
				const float d = vecMag(vecSub(beingGetPos(b), p));
				// On equal distances the later entry wins.
				if (d <= bestD) {
					bestD = d;
					best  = b;
				}
			}
		}
		// A parent is searched only when this list gave nothing, so a nearer animal listed higher
		// up is not considered.
		if (best != 0) {
			if (dist) *dist = bestD;
			return best;
		}
	}
	return 0;
}

// The shared lists hand over truncated coordinates (-1 for NaN); outside the world there is no list.
static beingList *beingListAtServer(int x, int y, int z) {
	if (x < 0 || x > 65535 || y < 0 || y > 32767 || z < 0 || z > 65535) return nullptr;
	return beingListGet((u16)x, (u16)y, (u16)z);
}

void beingServerSetLookups() { beingListSetLookups(beingGetPos, beingListAtServer); }
