// The server's world probes and its entity step.
#include "server/sim/srventity.h"

#include "server/net/client.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"

// Truncated toward zero, as block coordinates are; false for anything outside the world (NaN included).
static bool probeSolid(float x, float y, float z) {
	if (!(x > -1.f && x < 65536.f && y > -1.f && y < 32768.f && z > -1.f && z < 65536.f)) return false;
	return worldGetB((int)x, (int)y, (int)z) != 0;
}

// The cell a probe at the point reads, inside the world: the same test and truncation as probeSolid.
static bool probeCell(vec p, int *x, int *y, int *z) {
	if (!(p.x > -1.f && p.x < 65536.f && p.y > -1.f && p.y < 32768.f && p.z > -1.f && p.z < 65536.f)) return false;
	if (world.chungi == nullptr) return false;
	*x = (int)p.x, *y = (int)p.y, *z = (int)p.z;
	return true;
}

void entityPrefetch(const vec *p, u32 n, u32 step) {
	const void *last = nullptr;
	for (u32 k = 0; k < n; k++) {
		int x, y, z;
		if (!probeCell(p[k], &x, &y, &z)) continue;
		chungus *const *entry = &world.chungi[x >> 8][y >> 8][z >> 8];
		if (step == 0) {
			if (entry != last) __builtin_prefetch(entry);
			last = entry;
			continue;
		}
		const chungus *c = *entry;
		if (c == nullptr) continue;
		chunk *const *slot = &c->chunks[(x >> 4) & 15][(y >> 4) & 15][(z >> 4) & 15];
		if (step == 1) {
			if (slot != last) {
				__builtin_prefetch(&c->freeTimer, 1);   // the probe stamps it
				__builtin_prefetch(slot);
			}
			last = slot;
			continue;
		}
		const chunk *ch = *slot;
		if (ch == nullptr) continue;
		const u8 *b          = &ch->data[x & 15][y & 15][z & 15];
		const void *line     = reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(b) & ~uintptr_t(63));
		if (line != last) __builtin_prefetch(b);
		last = line;
	}
}

static const character *characterOf(u32 slot) { return slot < CLIENT_MAX ? clients[slot].character : nullptr; }

const entityProbes entityServerProbes = {probeSolid, bigchungusChungusAt, characterOf, nullptr};

u32 entityCollision(vec p) { return entityCollisionWith(p, &entityServerProbes); }

void entityUpdate(entity *e) { entityUpdateWith(e, &entityServerProbes); }
