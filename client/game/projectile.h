// Projectiles on the client: the own player's shots in its block of 256 slots, announced to the server,
// and every other projectile mirrored from the server's updates; the tick moves, homes and ends them all.
// Only the client's own projectiles ask the server for hits and fires: the server runs every projectile
// itself, so a report from each watching client would multiply its damage and fires.
//
// Slot 31's block is also the server's own range (7936..8191). There the client takes a slot only when
// it is free (so it never takes a live server projectile), and a server update never overwrites a live
// projectile of the client's own, nor revives one from an echo of its own update (own projectiles carry
// the own player's being as source; the server's never do).
#pragma once
#include "common/game/messages.h"
#include "common/game/projectile.h"

// The messages projectiles send; a null entry sends nothing.
struct projectileServicesT {
	bool (*sendUpdate)(const msgProjectileUpdate &m);
	bool (*sendFire)(const msgFireUpdate &m);          // a request to light or feed a fire at a block
	bool (*sendHit)(const msgFxProjectileHit &m);
};
extern projectileServicesT projectileServices;

constexpr i16 PROJECTILE_TTL        = 512;    // ticks
constexpr i16 PROJECTILE_TTL_HOMING = 4096;
constexpr i16 PROJECTILE_FIRE_STRENGTH = 64;

// A new projectile of the own player flying along yaw and pitch (degrees) at speed blocks per tick;
// the slot, or -1 when nothing was fired (no slot assigned yet, or its block of 256 is full).
int projectileNew(vec pos, float yaw, float pitch, being target, being source, i16 style, float speed);
void projectileSendUpdate(u32 i);
// True while slot i holds a live projectile this client fired.
bool projectileIsOwn(u32 i);
// The tick's pass over every slot.
void projectileUpdateAll();
// A projectile update from the server, under the ownership rule above.
void projectileRecvUpdate(const msgProjectileUpdate &m);

// Empties the pool, the own marks, the step mark and the services (tests, a new game).
void projectileClientReset();
