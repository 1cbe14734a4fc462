// Server throwable slots and their pass. A free slot has no entity; its nextFree links onward (-1 ends the
// list).
#include "server/sim/throwable.h"

#include "common/game/block.h"
#include "common/game/entity.h"
#include "common/game/gamenatives.h"
#include "server/sim/animalhit.h"
#include "server/sim/srventity.h"
#include "server/sim/throwablesync.h"
#include "server/world/bigchungus.h"

#include <cmath>

// Hands out slots of throwableList, pairs each with an entity and steps the pairs once per tick.
// Freed slots are reused before throwableCount grows, and freeing does not lower the count, so a
// loop up to it meets free slots and must skip them. The pass moves the entity first, then lets
// the item's flags act on the result, and turns a landed item into a drop before releasing its
// slot.
i32 throwableNewSlot() {
	i32 i = -1;
	if (throwableFirstFree >= 0 && (u32)throwableFirstFree < THROWABLE_MAX) {
		i                  = throwableFirstFree;
		throwableFirstFree = throwableList[i].nextFree;
	} else if (throwableCount < THROWABLE_MAX) {
		i = (i32)throwableCount++;
	} else {
		return -1;
	}
	throwableList[i]          = throwable{};
	throwableList[i].nextFree = -1;
	return i;
}

void throwableFree(u32 i) {
	if (i >= throwableCount) return;
	throwable *t = &throwableList[i];
	// A second push of a slot already on the free list would make the list loop back on itself.
	if (t->ent == nullptr) return;
	entityFree(t->ent);
	t->ent             = nullptr;
	t->itm             = {0, 0};
	t->nextFree        = throwableFirstFree;
	throwableFirstFree = (i16)i;
}

i32 throwableNew(vec pos, vec rot) {
	const i32 i = throwableNewSlot();
	if (i < 0) return -1;
	entity *e = entityNew(pos, rot);
	if (e == nullptr) {
		// throwableFree ignores a slot without an entity, so the push is done by hand.
		throwableList[i].nextFree = throwableFirstFree;   // back on the free list, never used
		throwableFirstFree        = (i16)i;
		return -1;
	}
	throwableList[i].ent = e;
	return i;
}

// The block a piercing item touched: the first solid one of its six probe points, else air.
static u8 throwableTouchedBlock(vec p) {
	// The cast to int below drops the fraction: at x 10.2 the first probe is 9.9 and reads block
	// 9.
	const vec probes[6] = {{p.x - 0.3f, p.y, p.z}, {p.x + 0.3f, p.y, p.z}, {p.x, p.y, p.z - 0.3f},
	                       {p.x, p.y, p.z + 0.3f}, {p.x, p.y + 0.5f, p.z}, {p.x, p.y - 0.5f, p.z}};
	for (const vec &q : probes) {
		const u8 b = worldGetB((int)q.x, (int)q.y, (int)q.z);
		if (b != 0) return b;
	}
	return 0;
}

static void throwablePierce(throwable *t) {
	entity *e = t->ent;
	if (e->flags & ENTITY_F_COLLIDED) {
		if (blocks[throwableTouchedBlock(e->pos)].category == BLOCK_CAT_STONE) {   // stone deflects it
			e->pos = vecAdd(e->pos, e->vel);
			e->vel = vecMulS(e->vel, 0.2f);
		} else {
			// Without physics throwableAtRest stays false, so a stuck item keeps its slot instead
			// of becoming a drop.
			e->flags |= ENTITY_F_NO_PHYSICS;
			e->vel = vecZero();
		}
		t->flags = (u8)((t->flags & ~(THROW_SPIN | THROW_HEAVY)) | THROW_COLLECT);
	}
	if (animalHitCheck(e->pos, 0xFFFF, 0) > 0) {
		e->vel.y = 0.01f;
		e->vel.x *= -0.1f;
		e->vel.z *= -0.1f;
	}
}

static bool throwableAtRest(const entity *e) {
	return (e->flags & ENTITY_F_COLLIDED) && !(e->flags & ENTITY_F_NO_PHYSICS) &&
	       fabsf(e->vel.x) + fabsf(e->vel.y) + fabsf(e->vel.z) < 0.01f;
}

void throwableUpdateAll() {
	for (u32 i = 0; i < throwableCount && i < THROWABLE_MAX; i++) {
		throwable *t = &throwableList[i];
		if (!throwableActive(t)) continue;
		entity *e = t->ent;
		entityUpdate(e);
		if (t->flags & THROW_PIERCE) throwablePierce(t);
		if (t->flags & THROW_SPIN) e->rot.y -= 2.f;
		// From 0 the floor is reached after 180 ticks; an overshoot such as -90.3 is set to -90 on
		// the next one.
		if (t->flags & THROW_HEAVY) e->rot.y = e->rot.y > -90.f ? e->rot.y - 0.5f : -90.f;
		if (throwableAtRest(e)) {
			if (gameNativeServices.itemDropNewP) gameNativeServices.itemDropNewP(e->pos, t->itm);
			// Amount 0 selects the freeing branch of throwableSendUpdate; the drop comes first
			// because it needs the item and the entity's position.
			t->itm = {0, 0};
			throwableSendUpdate(-1, i);   // an empty item frees the slot
		}
	}
}
