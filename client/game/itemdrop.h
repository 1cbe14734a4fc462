// The client's item drops: what the server's updates write into the shared pool, the tick's pass that
// animates them and asks for pick-ups, and the senders the drops, thrown items and grenades use.
#pragma once
#include "common/game/itemdrop.h"
#include "common/game/messages.h"
#include "common/game/vec.h"

struct chungus;

// The senders of the network client; a null entry sends nothing.
struct itemDropServicesT {
	bool (*sendItemDropNew)(const msgItemDropNew &m);
	bool (*sendItemDropPickup)(const msgItemDropPickup &m);
	bool (*sendThrowable)(const msgThrowableUpdate &m);
	// One smoke particle (the particles' newSparticleV): position, velocity, size, growth, colour
	// 0xAABBGGRR, lifetime in ticks. While it is null grenades do not smoke.
	void (*smoke)(vec pos, vec vel, float size, float growth, u32 colour, u32 ttl);
};
extern itemDropServicesT itemDropServices;

// Empties the drop, throwable and grenade pools, the pick-up counter and the services.
void itemDropClientReset();
// Points the shared natives' and the death's drop (gameNativeServices.itemDropNewP) at itemDropNewP.
void itemDropClientInstall();

// Asks the server for a drop of itm at pos with a small random velocity; nothing for an empty item. The
// drop exists once the server announces it.
void itemDropNewP(vec pos, item itm);
// Forgets the drops and thrown items inside the chungus; their entities go back to the pool.
void itemDropDelChungus(const chungus *c);
// The chungus holds p: p / 256, truncated, equals its coordinates (what drops and thrown items go with).
bool itemDropChungusHolds(const chungus *c, vec p);

// msgItemDropUpdate: the server's count, then drop index (an empty item clears it).
void itemDropUpdateFromServer(const msgItemDropUpdate &m);
// The tick's pass: drops spin, tilt and bob; one the player stands beside is asked for once.
void itemDropUpdateAll();
