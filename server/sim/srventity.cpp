// The server's world probes and its entity step.
#include "server/sim/srventity.h"

#include "server/net/client.h"
#include "server/world/bigchungus.h"

// Truncated toward zero, as block coordinates are; false for anything outside the world (NaN included).
static bool probeSolid(float x, float y, float z) {
	if (!(x > -1.f && x < 65536.f && y > -1.f && y < 32768.f && z > -1.f && z < 65536.f)) return false;
	return worldGetB((int)x, (int)y, (int)z) != 0;
}

// The character a client slot plays; null for none and for a slot outside the table.
static const character *characterOf(u32 slot) { return slot < CLIENT_MAX ? clients[slot].character : nullptr; }

const entityProbes entityServerProbes = {probeSolid, bigchungusChungusAt, characterOf, nullptr};

u32 entityCollision(vec p) { return entityCollisionWith(p, &entityServerProbes); }

void entityUpdate(entity *e) { entityUpdateWith(e, &entityServerProbes); }
