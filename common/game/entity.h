// Entities: the small physics bodies under hooks, grenades, item drops and thrown items. The pool and
// the step are shared by both programs; each program supplies the world probes the step reads.
#pragma once
#include "common/game/util.h"
#include "common/game/vec.h"

struct mesh;
struct chungus;     // each program's own chungus record
struct character;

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

inline bool entityInUse(const entity *e) { return e->next == nullptr; }

// What the two programs' worlds answer differently, one table per program. The shared step and being
// positions (beingGetPosWith) read the world only through it.
struct entityProbes {
	// A block that is not air at the point's cell; each program decides which points it tests and what a
	// point outside its loaded world is.
	bool (*solid)(float x, float y, float z);
	// The chungus an entity at p is in, or null; never creates one.
	chungus *(*chungusAt)(vec p);
	// The character of BEING_CHARACTER | slot, or null.
	const character *(*characterOf)(u32 slot);
	// The entity of BEING_HOOK | i, or null; a null probe where the program keeps no hooks.
	const entity *(*hookEntity)(u32 i);
};

// Bits 0x100 -x, 0x200 +x, 0x400 -z, 0x800 +z (probes 0.3 out), 0x0F0 above (0.5 up), 0x00F below
// (0.5 down); 0 when no probe is solid. The responses test 0x110, 0x220, 0x440, 0x880: a side probe or
// the one above.
u32 entityCollisionWith(vec pos, const entityProbes *w);
// One tick of motion, gravity, bounces and landing. A position outside the world box ends the step after
// the move and keeps the current chungus; the owner decides what becomes of such an entity. A step whose
// result would not be finite leaves the entity where it was and stops it, so no entity ever holds a
// non-finite position.
void entityUpdateWith(entity *e, const entityProbes *w);
