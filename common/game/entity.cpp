// The entity pool.
#include "common/game/entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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

void entityBounce(entity *e, u32 c) {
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

void entityLand(entity *e) {
	vec &v = e->vel;
	e->flags &= ~ENTITY_F_AIRBORNE;
	if (v.y < -0.15f) e->yoff = -0.8f;
	else if (v.y < -0.07f) e->yoff -= 0.4f;
	else if (v.y < -0.04f) e->yoff -= 0.2f;
	v.y = 0.001f;
	v.x *= 0.93f;
	v.z *= 0.93f;
}
