// The entity pool and the entity step both programs run over their own world probes.
#include "common/game/entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Hands out bodies from a fixed array, reusing freed ones first, and steps them against the
// caller's world probes. A step moves the body, applies gravity, then probes the new position; the
// resulting bits drive the bounce, the landing and the climb out of solid ground.
entity entityList[ENTITY_MAX];
u32 entityCount          = 0;
entity *entityFirstFree  = nullptr;

void entityReset() {
	memset(entityList, 0, sizeof(entity) * entityCount);
	entityCount     = 0;
	entityFirstFree = nullptr;
}

entity *entityNew(vec pos, vec rot) {
	entity *e = entityFirstFree;
	if (e) {
		entityFirstFree = (e->next == e) ? nullptr : e->next;
	} else if (entityCount < ENTITY_MAX) {
		e = &entityList[entityCount++];
	} else {
		fprintf(stderr, "entityList Overflow!\n");
		return nullptr;
	}
	// Clearing also nulls next, which marks the slot as in use, so the free-list head has to be
	// advanced before this.
	memset(e, 0, sizeof *e);
	e->pos = pos;
	e->rot = rot;
	return e;
}

void entityFree(entity *e) {
	if (!e || !entityInUse(e)) return;   // freeing twice would loop the free list
	e->next         = entityFirstFree ? entityFirstFree : e;
	entityFirstFree = e;
}

// Only speed into the obstacle is turned round, at 30 percent. At x 5.1 moving -0.2 into a wall,
// the body is pushed out to 5.3 and leaves at 0.06. The block above sets all of 0x0F0, so it
// reverses sideways motion too.
static void entityBounce(entity *e, u32 c) {
	vec &p = e->pos, &v = e->vel;
	if ((c & 0x110) && v.x < 0.f) {
		p.x = std::max(floorf(p.x) + 0.3f, p.x);
		v.x *= -0.3f;
	}
	if ((c & 0x220) && v.x > 0.f) {
		p.x = std::min(floorf(p.x) + 0.7f, p.x);
		v.x *= -0.3f;
	}
	if ((c & 0x880) && v.z > 0.f) {
		p.z = std::min(floorf(p.z) + 0.7f, p.z);
		v.z *= -0.3f;
	}
	if ((c & 0x440) && v.z < 0.f) {
		p.z = std::max(floorf(p.z) + 0.3f, p.z);
		v.z *= -0.3f;
	}
	if ((c & 0xF0) && v.y > 0.f) {
		p.y = std::min(floorf(p.y) + 0.5f, p.y);
		v.y *= -0.3f;
	}
}

static void entityLand(entity *e) {
	vec &v = e->vel;
	e->flags &= ~ENTITY_F_AIRBORNE;
	if (v.y < -0.15f) e->yoff = -0.8f;
	else if (v.y < -0.07f) e->yoff -= 0.4f;
	else if (v.y < -0.04f) e->yoff -= 0.2f;
	v.y = 0.001f;
	v.x *= 0.93f;
	v.z *= 0.93f;
}

u32 entityCollisionWith(vec p, const entityProbes *w) {
	u32 c = 0;
	if (w->solid(p.x - 0.3f, p.y, p.z)) c |= 0x100;
	if (w->solid(p.x + 0.3f, p.y, p.z)) c |= 0x200;
	if (w->solid(p.x, p.y, p.z - 0.3f)) c |= 0x400;
	if (w->solid(p.x, p.y, p.z + 0.3f)) c |= 0x800;
	if (w->solid(p.x, p.y + 0.5f, p.z)) c |= 0x0F0;
	if (w->solid(p.x, p.y - 0.5f, p.z)) c |= 0x00F;
	return c;
}

static bool finite(vec v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

static bool outsideWorldBox(vec p) {
	return !(p.x >= 0.f && p.x <= 65536.f && p.y >= 0.f && p.y <= 32768.f && p.z >= 0.f && p.z <= 65536.f);
}

void entityUpdateWith(entity *e, const entityProbes *w) {
	const vec moved = vecAdd(e->pos, e->vel);
	if (!finite(moved) || !finite(e->vel)) {
		// A velocity that is not finite (or one that overflows the position) would carry the body
		// nowhere; it stays where it was, at rest.
		e->vel = vecZero();
		return;
	}
	e->pos = moved;
	if (e->flags & ENTITY_F_NO_PHYSICS) {
		e->flags &= ~ENTITY_F_COLLIDED;
		if (entityCollisionWith(e->pos, w)) e->flags |= ENTITY_F_COLLIDED;
		e->curChungus = w->chungusAt(e->pos);
		return;
	}
	if (outsideWorldBox(e->pos)) return;

	// Gravity adds 0.0005 per tick until the fall passes 0.9995; beyond that 0.0045 is taken off,
	// which holds a long fall near 1 block per tick.
	if (e->vel.y < -0.9995f) e->vel.y += 0.0045f;
	else e->vel.y -= 0.0005f;
	if (e->vel.y > 1.f) e->vel.y -= 0.005f;

	if (e->yoff > 0.01f) e->yoff -= 0.01f;
	else if (e->yoff < -0.01f) e->yoff += 0.01f;

	e->flags &= ~ENTITY_F_COLLIDED;
	const u32 c = entityCollisionWith(e->pos, w);
	// Each step assumes the body is in the air; entityLand takes the flag back in the same step.
	e->flags |= ENTITY_F_AIRBORNE | ENTITY_F_UPDATED | (c ? (u32)ENTITY_F_COLLIDED : 0u);
	if (!(e->flags & ENTITY_F_NO_BOUNCE)) {
		entityBounce(e, c);
		if ((c & 0x0F) && e->vel.y < 0.f) entityLand(e);
		// Probes again because the bounce may have moved the body since c was taken.
		if ((entityCollisionWith(e->pos, w) & 0xFFF) == 0xFFF) e->pos.y += 1.f;   // buried: climb out
	}
	e->curChungus = w->chungusAt(e->pos);
}
