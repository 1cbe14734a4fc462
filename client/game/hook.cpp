// The grappling hook: firing, flight, catching blocks and beings, the winch, the way home and freeing.
#include "client/game/hook.h"

#include "client/game/booster.h"
#include "client/game/character.h"
#include "client/game/effect.h"
#include "client/game/entity.h"
#include "client/game/player.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "common/game/animal.h"
#include "common/game/entity.h"
#include "common/game/item.h"
#include "common/game/rope.h"

#include <cmath>
#include <cstring>

hook hookList[HOOK_MAX];
u32 hookCount = 0;
struct mesh *hookMesh = nullptr;

void hookListReset() {
	memset(hookList, 0, sizeof hookList);
	hookCount = 0;
}

static void sfxPlay(u32 effect) {
	if (characterServices.sfxPlay) characterServices.sfxPlay(effect);
}
static void sfxLoop(u32 effect, float volume) {
	if (characterServices.sfxLoop) characterServices.sfxLoop(effect, volume);
}

// The hook item in equipment slot 1 gives a steel rope, a longer reach and a faster winch.
static bool hasSteelRope(const character *c) {
	return c->equipment[1].ID == ITEM_HOOK && c->equipment[1].amount != 0;
}

static void markRope(hook *h, float length) {
	if (!h->rope) return;
	h->rope->length = length;
	h->rope->flags |= ROPE_F_CHANGED;
}

void characterFireHook(character *c) {
	if (c->actionTimeout < 0 || !playerChunkActive) return;
	if (c->hook) {
		hookReturnHook(c->hook);
	} else {
		if (!hookNew(c)) return;
		sfxPlay(CSFX_HOOKFIRE);
	}
	c->actionTimeout = -60;
	c->flags &= ~CHAR_F_GLIDING;
	c->flags |= CHAR_F_JUMP_LATCH;
	c->animationIndex    = 1;
	c->animationTicksMax = c->animationTicksLeft = 350;
}

// The first free rope (an end 0) of the own player's four, or null.
static rope *ownFreeRope() {
	if (playerID < 0 || playerID >= (int)PLAYER_SLOTS) return nullptr;
	for (u32 i = 0; i < ROPE_SLOTS_PER_PLAYER; i++) {
		rope *r = &ropeList[(u32)playerID * ROPE_SLOTS_PER_PLAYER + i];
		if (r->a == 0 || r->b == 0) return r;
	}
	return nullptr;
}

static int freeHookSlot() {
	for (u32 i = 0; i < hookCount; i++)
		if (!hookList[i].parent) return (int)i;
	return hookCount < HOOK_MAX ? (int)hookCount : -1;
}

hook *hookNew(character *c) {
	const bool own = c == player;
	rope *r        = own ? ownFreeRope() : nullptr;
	const int slot = freeHookSlot();
	if ((own && !r) || slot < 0) return nullptr;
	const vec rot = {-c->rot.x, -(c->rot.y + 90.f), c->rot.z};
	entity *e     = entityNew(vecAdd(c->pos, {0.f, 1.f, 0.f}), rot);
	if (!e) return nullptr;
	e->mesh  = hookMesh;
	e->flags = ENTITY_F_NO_BOUNCE;
	e->vel   = vecAdd(vecMulS(vecDegToVec(c->rot.x, c->rot.y), HOOK_SPEED), c->vel);
	if ((u32)slot == hookCount) hookCount++;
	hook *h = &hookList[slot];
	*h      = {e, c, r, 0, 0.f, 0, 0};
	c->hook = h;
	if (r) {
		r->a      = beingNew(BEING_HOOK, (u32)slot);
		r->b      = beingNew(BEING_CHARACTER, (u32)playerID);
		r->length = -1.f;
		r->flags  = ROPE_F_CHANGED | (hasSteelRope(c) ? ROPE_F_STEEL : 0);
	}
	return h;
}

void hookFree(hook *h) {
	character *c = h->parent;
	if (c && c->hook == h) {
		characterFreeHook(c);
	} else {
		entityFree(h->entity);
		if (h->rope) *h->rope = {};
		*h = {};
	}
	if (c && c == player) {
		sfxLoop(CSFX_HOOKROPE, 0.f);
		sfxPlay(CSFX_HOOKRETURNED);
	}
}

// The way home: within 2 blocks of the owner the hook is freed (true); otherwise it flies at the owner,
// and one extra step gets it out of a block it is stuck in.
static bool hookHome(hook *h) {
	entity *e   = h->entity;
	const vec d = vecSub(e->pos, h->parent->pos);
	const float d2 = vecDot(d, d);
	if (d2 <= 4.0000005f) {
		hookFree(h);
		return true;
	}
	const float m     = sqrtf(d2);
	const float speed = d2 < 64.f ? 1.f : m / 8.f;
	e->vel            = vecMulS(d, -speed / m);
	if (e->flags & ENTITY_F_COLLIDED) e->pos = vecAdd(e->pos, e->vel);
	return false;
}

void hookReturnHook(hook *h) {
	if (!h || !h->entity || !h->parent) return;
	h->hooked    = 0;
	h->returning = 1;
	h->entity->vel = vecZero();
	if (h->rope) {
		h->rope->flags |= ROPE_F_CHANGED;
		h->rope->length = -1.f;
		h->rope->a      = beingNew(BEING_HOOK, (u32)(h - hookList));
	}
	hookHome(h);
}

static void freeze(entity *e) {
	e->vel = vecZero();
	e->flags |= ENTITY_F_NO_PHYSICS;
}

static void stickToBlock(hook *h) {
	entity *e = h->entity;
	freeze(e);
	h->hooked   = 1;
	h->attached = 0;
	h->length   = sqrtf(vecDist2(e->pos, h->parent->pos));
	markRope(h, h->length);
	sfxPlay(CSFX_HOOKHIT);
	sfxLoop(CSFX_HOOKROPE, 0.f);
	if (e->pos.x >= 0.f && e->pos.x < 65536.f && e->pos.y >= 0.f && e->pos.y < 32768.f && e->pos.z >= 0.f &&
	    e->pos.z < 65536.f) {
		const int x = (int)e->pos.x, y = (int)e->pos.y, z = (int)e->pos.z;
		const u8 b  = worldGetB(x, y, z);
		if (b && effectServices.blockBreak) effectServices.blockBreak(x, y, z, b);
	}
}

// The first being within reach of the hook: characters alive in index order, then animals. The owner
// coming first ends the search: a hook never catches its own thrower.
static bool findBeing(const hook *h, being *found, vec *at) {
	constexpr float reach = 1.0000001f;
	const vec p           = h->entity->pos;
	for (u32 i = 0; i < characterCount; i++) {
		const character *o = &characterList[i];
		if (!o->mesh || o->hp <= 0 || vecDist2(o->pos, p) > reach) continue;
		if (o == h->parent) return false;
		const being b = playerBeingOf(o);
		if (!b) continue;   // a record no server slot names
		*found = b;
		*at    = o->pos;
		return true;
	}
	for (u32 i = 0; i < animalCount; i++) {
		const animal &a = animalList[i];
		if (a.type == 0 || vecDist2(a.pos, p) > reach) continue;
		*found = beingNew(BEING_ANIMAL, i);
		*at    = a.pos;
		return true;
	}
	return false;
}

static bool catchBeing(hook *h) {
	being b;
	vec at;
	if (!findBeing(h, &b, &at)) return false;
	entity *e = h->entity;
	freeze(e);
	h->hooked   = 1;
	h->length   = sqrtf(vecDist2(e->pos, h->parent->pos));
	h->attached = b;
	if (h->rope) h->rope->a = b;
	markRope(h, h->length);
	e->pos = at;
	if (effectServices.blockBreak && at.x >= 0.f && at.y >= 0.f && at.z >= 0.f)
		effectServices.blockBreak((int)at.x, (int)at.y, (int)at.z, 2);
	sfxLoop(CSFX_HOOKROPE, 0.f);
	return true;
}

static float hookRange(const character *c) { return hasSteelRope(c) ? 256.f : 64.f; }

// Reeling in while jump is held and letting out while descend is held; the steel rope winches faster and
// lets out further.
static void winch(character *c, hook *h) {
	const bool steel = hasSteelRope(c);
	const float v = steel ? 0.1f : 0.04f, m = steel ? 256.f : 64.f;
	if (c->gvel.y > 0.f && h->length > 1.f) {
		h->length -= v;
		c->flags |= CHAR_F_JUMP_LATCH;
		if (!h->returning) markRope(h, h->length);
	}
	if ((c->flags & CHAR_F_DESCEND) && h->length < m) {
		h->length += v;
		if (!h->returning) markRope(h, h->length);
	}
}

void characterUpdateHook(character *c) {
	hook *h = c->hook;
	if (!h || !h->entity || c != player) return;
	entity *e = h->entity;
	entityUpdate(e);
	e->flags |= ENTITY_F_UPDATED;   // stepped here: the entity pass leaves it for this tick
	const bool touching = e->flags & ENTITY_F_COLLIDED;
	if (h->returning) {
		if (hookHome(h)) return;
		if (!touching) catchBeing(h);
	} else if (h->hooked) {
		e->vel = vecZero();
		if ((!touching && h->attached == 0) || (h->attached && h->rope && h->rope->a == 0)) hookReturnHook(h);
	} else if (touching) {
		stickToBlock(h);
	} else if (!catchBeing(h)) {
		sfxLoop(CSFX_HOOKROPE, 1.f);
		if (vecDist2(e->pos, c->pos) > hookRange(c) * hookRange(c)) hookReturnHook(h);
	}
	if (c->hook != h) return;   // freed on its way home
	if (e->pos.y < -256.f) {
		hookFree(h);
		return;
	}
	sfxLoop(CSFX_HOOKROPE, h->hooked ? 0.f : 1.f);
	if (h->hooked) winch(c, h);
}

void hookInstall() {
	characterServices.updateHook    = characterUpdateHook;
	characterServices.updateBooster = characterUpdateBooster;
	characterServices.hookReturn    = hookReturnHook;
}
