// Entity physics on the server.
#include "server/sim/srventity.h"

#include "server/world/bigchungus.h"

#include <algorithm>
#include <cmath>

// Truncated toward zero, as block coordinates are; false for anything outside the world (NaN included).
static bool probeSolid(float x, float y, float z) {
	if (!(x > -1.f && x < 65536.f && y > -1.f && y < 32768.f && z > -1.f && z < 65536.f)) return false;
	return worldGetB((int)x, (int)y, (int)z) != 0;
}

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

static bool finite(vec v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

static bool outsideWorldBox(vec p) {
	return !(p.x >= 0.f && p.x <= 65536.f && p.y >= 0.f && p.y <= 32768.f && p.z >= 0.f && p.z <= 65536.f);
}

// The table entry at the truncated position; never creates a chungus.
static chungus *chungusAt(vec p) {
	if (!(p.x >= 0.f && p.x < 65536.f && p.y >= 0.f && p.y < 32768.f && p.z >= 0.f && p.z < 65536.f)) return nullptr;
	if (world.chungi == nullptr) return nullptr;
	return world.chungi[(int)p.x >> 8][(int)p.y >> 8][(int)p.z >> 8];
}

void entityUpdate(entity *e) {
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
		if (entityCollision(e->pos)) e->flags |= ENTITY_F_COLLIDED;
		e->curChungus = chungusAt(e->pos);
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
	e->curChungus = chungusAt(e->pos);
}
