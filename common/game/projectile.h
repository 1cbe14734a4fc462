// Projectiles and fires, shared by both programs. Client slot c owns projectiles 256c .. 256c + 255;
// the server's own use 7936 .. 8191.
#pragma once
#include "common/game/being.h"
#include "common/game/util.h"
#include "common/game/vec.h"

enum : i16 {
	PROJ_BLASTER         = 1,
	PROJ_GUARDIAN        = 2,
	PROJ_GUARDIAN_HOMING = 3,
	PROJ_PELLET          = 4,
	PROJ_FLAME           = 5,
	PROJ_WATER           = 6,
};

struct projectile {
	vec pos;
	vec vel;        // blocks per tick
	being target;   // homes in on it, 0 none
	being source;   // fired it, never hit by it
	i16 style;      // 0 = free slot
	i16 ttl;        // ticks left
};
static_assert(sizeof(projectile) == 36);

constexpr u32 PROJECTILE_MAX            = 8192;
constexpr u32 PROJECTILE_SLOTS_PER_PLAYER = 256;
// The server's own projectiles: the block of client slot 31, shared with that client (the server takes
// only slots no live projectile of the client holds).
constexpr u32 PROJECTILE_SERVER_FIRST = 7936;
extern projectile projectileList[PROJECTILE_MAX];

struct fire {
	u16 x, y, z;   // block cell
	i16 strength;
	i16 blockDmg;   // server
	i16 oxygen;     // server
	beingList *bl;
};
static_assert(sizeof(fire) == 24);

constexpr u32 FIRE_MAX = 16384;
extern fire fireList[FIRE_MAX];
extern u32 fireCount;

void projectileListReset();
void fireListReset();
