// The subscription pass of the main loop.
#include "server/app/subscribe.h"

#include "common/game/character.h"
#include "server/net/client.h"
#include "server/sim/stream.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"

#include <cstdio>

// Each pass measures the distance from every listed chungus's centre to each playing client's
// character, then subscribes near slots and unsubscribes far ones. A slot is one bit in the low
// half of the chungus masks, with a matching bit in each chunk.
static constexpr u64 HIGH_BITS = 0xFFFFFFFF00000000ull;

static void forEachChunk(chungus *g, void (*fn)(chunk *, u32), u32 slot) {
	chunk *const *p = &g->chunks[0][0][0];
	for (u32 k = 0; k < 4096; k++) {
		if (p[k] != nullptr) fn(p[k], slot);
	}
}

static void unsubscribe(chungus *g, u32 slot) {
	// For slot 3 this clears bit 3 and the upper half, keeping the other slots' bits.
	const u64 mask = ~((1ull << slot) | HIGH_BITS);
	g->clientsSubscribed &= mask;
	g->clientsUpdated &= mask;
	forEachChunk(g, [](chunk *ch, u32 s) { ch->clientsUpdated &= ~(1u << s); }, slot);
}

static void subscribe(chungus *g, u32 slot) {
	// Without this return the being lists would be synced again on every pass.
	if (g->clientsSubscribed & (1ull << slot)) return;
	g->clientsSubscribed |= 1ull << slot;
	forEachChunk(g, [](chunk *ch, u32 s) {
		ch->clientsUpdated &= ~(1u << s);
		beingListSync(s, &ch->bl);
	}, slot);
	beingListSync(slot, &g->bl);
}

void chungusUnsubFarChungi() {
	if (world.chungi == nullptr) return;
	for (u32 i = 0; i < chungusCount; i++) {
		chungus *g = &chungusList[i];
		if (g->y & 0x80) {
			fprintf(stderr, "Y >= 128, something went wrong!!! [%u,%u,%u]\n", g->x, g->y, g->z);
			continue;
		}
		if (world.chungi[g->x][g->y][g->z] != g) continue;   // on the free list
		// Also drops the mark of a chungus created since the last pass.
		g->clientsSubscribed &= ~HIGH_BITS;
		const float cx = (float)(g->x * 256 + 128), cy = (float)(g->y * 256 + 128), cz = (float)(g->z * 256 + 128);
		for (u32 c = 0; c < clientCount; c++) {
			const client *cl = &clients[c];
			if (cl->state != CS_PLAYING) continue;
			if (cl->character == nullptr) {
				unsubscribe(g, c);
				continue;
			}
			const vec p    = cl->character->pos;
			const float dx = cx - p.x, dy = cy - p.y, dz = cz - p.z;
			const float d2 = dx * dx + dy * dy + dz * dz;
			// Under 256 blocks subscribes and beyond 2048 unsubscribes; between them, as at 300
			// (90000 squared), the slot keeps its state, so small moves don't toggle it. The
			// negated test also subscribes on zero or NaN.
			if (!(d2 > 0.f) || d2 < 65536.f) subscribe(g, c);
			else if (d2 > 4194304.5f) unsubscribe(g, c);
		}
	}
}
