// Entity physics on the client.
#include "client/game/entity.h"

#include "client/game/probe.h"

#include <algorithm>
#include <cmath>

u32 entityCollision(vec p) {
	u32 c = 0;
	if (probeSolid(p.x - 0.3f, p.y, p.z)) c |= 0x100;
	if (probeSolid(p.x + 0.3f, p.y, p.z)) c |= 0x200;
	if (probeSolid(p.x, p.y, p.z - 0.3f)) c |= 0x400;
	if (probeSolid(p.x, p.y, p.z + 0.3f)) c |= 0x800;
	if (probeSolid(p.x, p.y + 0.5f, p.z)) c |= 0x0F0;
	if (probeSolid(p.x, p.y - 0.5f, p.z)) c |= 0x00F;
	return c;
}

static bool outsideWorldBox(vec p) {
	return !(p.x >= 0.f && p.x <= 65536.f && p.y >= 0.f && p.y <= 32768.f && p.z >= 0.f && p.z <= 65536.f);
}

void entityUpdate(entity *e) {
	e->pos = vecAdd(e->pos, e->vel);
	if (e->flags & ENTITY_F_NO_PHYSICS) {
		e->flags &= ~ENTITY_F_COLLIDED;
		if (entityCollision(e->pos)) e->flags |= ENTITY_F_COLLIDED;
		e->curChungus = probeChungus(e->pos.x, e->pos.y, e->pos.z);
		return;
	}
	if (outsideWorldBox(e->pos)) return;

	if (e->vel.y < -0.9995f) e->vel.y += 0.0045f;
	else e->vel.y -= 0.0005f;
	if (e->vel.y > 1.f) e->vel.y -= 0.005f;

	if (e->yoff > 0.01f) e->yoff -= 0.01f;
	else if (e->yoff < -0.01f) e->yoff += 0.01f;

	e->flags &= ~ENTITY_F_COLLIDED;
	const u32 c = entityCollision(e->pos);
	e->flags |= ENTITY_F_AIRBORNE | ENTITY_F_UPDATED | (c ? (u32)ENTITY_F_COLLIDED : 0u);
	if (!(e->flags & ENTITY_F_NO_BOUNCE)) {
		entityBounce(e, c);
		if ((c & 0x0F) && e->vel.y < 0.f) entityLand(e);
		if ((entityCollision(e->pos) & 0xFFF) == 0xFFF) e->pos.y += 1.f;   // buried: climb out
	}
	e->curChungus = probeChungus(e->pos.x, e->pos.y, e->pos.z);
}

void entityUpdateAll() {
	for (u32 i = 0; i < entityCount; i++) {
		entity *e = &entityList[i];
		if (!entityInUse(e)) continue;
		if (!(e->flags & ENTITY_F_UPDATED)) entityUpdate(e);
		e->flags &= ~ENTITY_F_UPDATED;
	}
}
