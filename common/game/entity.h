// Entities: the small physics bodies under hooks, grenades, item drops and thrown items. The pool is
// shared by both programs; each program steps them with its own physics.
#pragma once
#include "common/game/util.h"
#include "common/game/vec.h"

struct mesh;
struct chungus;   // each program's own chungus record

enum : u32 {
	ENTITY_F_AIRBORNE   = 0x01,
	ENTITY_F_NO_PHYSICS = 0x02,
	ENTITY_F_UPDATED    = 0x04,
	ENTITY_F_COLLIDED   = 0x08,
	ENTITY_F_NO_BOUNCE  = 0x10,
};

struct entity {
	vec pos;   // blocks
	vec vel;   // blocks per tick
	vec rot;   // yaw, pitch, roll in degrees (drawing only)
	float yoff;
	u32 flags;
	struct mesh *mesh;
	struct chungus *curChungus;   // chungus holding pos, or null
	entity *next;                 // null while in use; a free entity links onward, the last to itself
};
static_assert(sizeof(entity) == 72);

constexpr u32 ENTITY_MAX = 16384;
extern entity entityList[ENTITY_MAX];
extern u32 entityCount;   // slots ever handed out
extern entity *entityFirstFree;

void entityReset();
// A cleared entity at pos with rot, or null when all 16,384 are in use ("entityList Overflow!\n");
// every owner must cope with null (no hook, grenade, drop or throw is made).
entity *entityNew(vec pos, vec rot);
void entityFree(entity *e);   // null is ignored; the owner forgets its pointer

// The collision answers both programs' entity steps share. entityBounce takes the touched sides of a probe
// (0x110 -x, 0x220 +x, 0x440 -z, 0x880 +z, 0xF0 above): the velocity component turns back at 0.3 of its speed
// and the point is held 0.3 inside its cell. entityLand settles a body that touched the ground.
void entityBounce(entity *e, u32 c);
void entityLand(entity *e);
inline bool entityInUse(const entity *e) { return e->next == nullptr; }
