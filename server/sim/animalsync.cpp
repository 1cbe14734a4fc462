// Animal priorities and the animalSync messages.
#include "server/sim/animalsync.h"

#include "common/game/animal.h"
#include "common/game/character.h"
#include "common/game/messages.h"
#include "server/net/client.h"
#include "server/net/sendbuf.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"

// Keeps one bit per client in each animal's clientsNear and mirrors animal slots to clients.
// animalServerSync decides between the full record, which it leaves to animalSync, and an empty
// one that hides the animal. Both messages carry the slot index and the current animalCount.
void animalUpdatePriorities(u32 c) {
	if (c >= CLIENT_MAX || clients[c].state != CS_PLAYING || clients[c].character == nullptr) return;
	const vec p    = clients[c].character->pos;
	const u64 bit = 1ull << c;
	for (u32 i = 0; i < animalCount && i < ANIMAL_MAX; i++) {
		animal &a      = animalList[i];
		const float dx = a.pos.x - p.x, dy = a.pos.y - p.y, dz = a.pos.z - p.z;
		if (dx * dx + dy * dy + dz * dz < ANIMAL_NEAR_DIST2) a.clientsNear |= bit;
		else a.clientsNear &= ~bit;
	}
}

void animalSync(u32 c, u32 i) {
	if (i >= ANIMAL_MAX) return;
	const animal &a = animalList[i];
	msgAnimalSync m{};
	m.type      = a.type;
	m.flags     = a.flags;
	m.state     = a.state;
	m.age       = a.age;
	m.health    = a.health;
	m.hunger    = a.hunger;
	m.pregnancy = a.pregnancy;
	m.sleepy    = a.sleepy;
	m.index     = static_cast<u16>(i);
	// Index and count are sent as 16-bit values. The slot itself is checked against ANIMAL_MAX
	// only, so one past the count can still be sent.
	m.count     = static_cast<u16>(animalCount);
	m.pos       = netVecOf(a.pos);
	m.vel       = netVecOf(a.vel);
	m.gvel      = netVecOf(a.gvel);
	m.rot[0] = a.rot.x, m.rot[1] = a.rot.y;
	m.grot[0] = a.grot.x, m.grot[1] = a.grot.y;
	m.target = a.target;
	serverSendMsg(static_cast<int>(c), m);
}

void animalServerSync(u32 c, u32 i) {
	if (i >= ANIMAL_MAX) return;
	const animal &a = animalList[i];
	const chungus *g = bigchungusChungusAt(a.pos);
	// The subscription is one bit per client slot in a 64-bit shift, so c must be below 64.
	if (g != nullptr && (g->clientsSubscribed & (1ull << c))) {
		animalSync(c, i);
		return;
	}
	// Zero-initialised, so type and health go out as 0 and no position leaks to the client.
	msgAnimalSync m{};
	m.index = static_cast<u16>(i);
	m.count = static_cast<u16>(animalCount);
	serverSendMsg(static_cast<int>(c), m);
}
