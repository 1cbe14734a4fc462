// The client's thrown items: the server decides where they are; between its updates they fly here,
// tumble or nose down, hit animals and stick in soft blocks, and the player picks up the ones at rest.
#include "client/game/throwable.h"

#include "client/game/action.h"
#include "client/game/entity.h"
#include "client/game/itemdrop.h"
#include "client/game/player.h"
#include "client/game/world.h"
#include "common/game/block.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/profiler.h"

#include <algorithm>
#include <cmath>

static u32 throwablePickupCounter = 0;

static constexpr u16 THROWABLE_HIT_MARK     = 0xFFFF;   // an animal hit by a throw is not hit again by throws
static constexpr float THROWABLE_PICKUP_DIST2 = 4.f;

void throwableClientReset() { throwablePickupCounter = 0; }

static u32 indexOf(const throwable *t) { return static_cast<u32>(t - throwableList); }

void throwableFree(throwable *t) {
	if (t->nextFree != -1) return;   // already on the free list
	entityFree(t->ent);
	t->ent             = nullptr;
	t->nextFree        = throwableFirstFree;
	throwableFirstFree = static_cast<i16>(indexOf(t));
}

void throwableDelChungus(const chungus *c) {
	for (u32 i = 0; i < throwableCount; i++) {
		throwable *t = &throwableList[i];
		if (t->ent != nullptr && itemDropChungusHolds(c, t->ent->pos)) throwableFree(t);
	}
}

static bool finiteVec(netVec v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void throwableUpdateFromServer(const msgThrowableUpdate &m) {
	if (m.itm.amount == 0) {
		if (m.index >= throwableCount) return;
		throwableFree(&throwableList[m.index]);
		throwableList[m.index].itm.amount = 0;
		return;
	}
	for (u32 i = m.count; i < throwableCount; i++) throwableFree(&throwableList[i]);
	throwableCount = m.count;
	if (m.index >= m.count || !finiteVec(m.pos) || !finiteVec(m.vel)) return;
	throwable *t = &throwableList[m.index];
	if (t->nextFree != -1) {
		// Taken off the free list wherever it sits in it: the list is rebuilt from the slots still free.
		t->nextFree        = -1;
		throwableFirstFree = -1;
		for (u32 i = throwableCount; i-- > 0;) {
			throwable *o = &throwableList[i];
			if (o->nextFree == -1 || o == t) continue;
			o->nextFree        = throwableFirstFree;
			throwableFirstFree = static_cast<i16>(i);
		}
	}
	t->counter = static_cast<i16>(m.counter);
	t->damage  = m.damage;
	t->flags   = m.flags;
	t->itm     = {m.itm.ID, m.itm.amount};
	t->thrower = m.thrower;
	if (t->ent == nullptr) {
		t->ent = entityNew(vecOfNet(m.pos), vecZero());
		if (t->ent == nullptr) return;
		t->ent->mesh = itemGetMesh(t->itm);
	}
	t->ent->pos = vecOfNet(m.pos);
	t->ent->vel = vecOfNet(m.vel);
	t->ent->rot = {m.yaw, m.pitch, 0.f};
}

// The block at a point, air outside the world.
static u8 blockAt(float x, float y, float z) {
	if (!(x >= 0.f && y >= 0.f && z >= 0.f && x < 65536.f && y < 65536.f && z < 65536.f)) return 0;
	return worldGetB((int)x, (int)y, (int)z);
}

// The block a body at p touched: the first solid one of the probes beside, above and below it.
static u8 touchedBlock(vec p) {
	const vec probes[] = {{p.x - 0.3f, p.y, p.z}, {p.x + 0.3f, p.y, p.z}, {p.x, p.y, p.z - 0.3f},
	                      {p.x, p.y, p.z + 0.3f}, {p.x, p.y + 0.5f, p.z}, {p.x, p.y - 0.5f, p.z}};
	for (const vec &q : probes) {
		const u8 b = blockAt(q.x, q.y, q.z);
		if (b != 0) return b;
	}
	return 0;
}

static void throwablePierce(throwable *t) {
	entity *e = t->ent;
	if (e->flags & ENTITY_F_COLLIDED) {
		if (blocks[touchedBlock(e->pos)].category == BLOCK_CAT_STONE) {
			e->pos = vecAdd(e->pos, e->vel);   // deflected: it flies on, slowed
			e->vel = vecMulS(e->vel, 0.2f);
		} else {
			e->vel = vecZero();
			e->flags |= ENTITY_F_NO_PHYSICS;   // stuck
		}
		t->flags = static_cast<u8>((t->flags & ~(THROW_SPIN | THROW_HEAVY)) | THROW_COLLECT);
	}
	if (animalHitCheck(e->pos, 1.f, t->damage, CAUSE_SHOT, THROWABLE_HIT_MARK, 0) > 0) {
		e->flags &= ~ENTITY_F_UPDATED;
		e->vel.y = 0.01f;
		e->vel.x *= -0.1f;
		e->vel.z *= -0.1f;
	}
}

void throwableUpdateAll() {
	static const u32 pi = profGetIndex("throwableUpdateAll");
	profStart(pi);
	for (u32 i = 0; i < throwableCount; i++) {
		throwable *t = &throwableList[i];
		if (t->nextFree >= 0 || t->ent == nullptr) continue;
		entityUpdate(t->ent);
		if (t->flags & THROW_PIERCE) throwablePierce(t);
		if (t->flags & THROW_SPIN) t->ent->rot.y -= 2.f;
		if ((t->flags & THROW_HEAVY) && t->ent->rot.y > -90.f) t->ent->rot.y = std::max(t->ent->rot.y - 0.5f, -90.f);
	}
	profStop(pi);
}

void throwableCheckPickup() {
	static const u32 pi = profGetIndex("throwableCheckPickup");
	profStart(pi);
	const u32 k = ++throwablePickupCounter;
	for (u32 i = k % 16; player != nullptr && i < throwableCount; i += 16) {
		throwable *t = &throwableList[i];
		if (t->nextFree >= 0 || t->ent == nullptr || t->itm.amount <= 0 || !(t->flags & THROW_COLLECT)) continue;
		const vec d = vecSub(t->ent->pos, player->pos);
		if (!(vecDot(d, d) < THROWABLE_PICKUP_DIST2)) continue;
		const i32 r = characterPickupItem(player, t->itm.ID, t->itm.amount);
		if (r != 0) {
			// Not all of it fitted: what was taken leaves the stack, the rest stays to be picked up later.
			if (r > 0) t->itm.amount = static_cast<i16>(t->itm.amount - r);
			continue;
		}
		msgThrowableUpdate m{};
		m.index = static_cast<u16>(i);
		m.count = 1;   // a deletion
		m.itm   = {t->itm.ID, t->itm.amount};
		if (itemDropServices.sendThrowable) itemDropServices.sendThrowable(m);
		// Gone from view at once; the slot stays in use until the server's removal frees it.
		entityFree(t->ent);
		t->ent = nullptr;
	}
	profStop(pi);
}
