// The grappling hook: a client-only record tying a flying or fixed entity to its owner by a rope. The
// own player fires, winches and calls back its hook; a remote player's hook is only placed where the
// server reports it, and its rope is the one the owner's client sends.
#pragma once
#include "common/game/being.h"
#include "common/game/util.h"

struct entity;
struct character;
struct rope;
struct mesh;

struct hook {
	struct entity *entity;   // null when the slot is free
	character *parent;       // the character that fired it; null marks a free slot
	struct rope *rope;       // null for a remote player's hook
	being attached;   // 0 when it holds a block
	float length;     // goal rope length while hooked
	u8 hooked;
	u8 returning;
};
static_assert(sizeof(hook) == 40);

constexpr u32 HOOK_MAX = 128;
extern hook hookList[HOOK_MAX];
extern u32 hookCount;   // slots handed out

// The hook's mesh; the client start-up points it at the renderer's model.
extern struct mesh *hookMesh;

constexpr float HOOK_SPEED = 1.3f;   // blocks per tick, added to the thrower's velocity

void hookListReset();
// Fires c's hook, or calls back the one that is out: only while c's action does not cool down and the
// player's chungus is loaded. A hook that cannot be made fires nothing (no cooldown, sound or animation).
void characterFireHook(character *c);
// A new hook flying from c along its view. The own player's hook takes the first free one of the
// player's four ropes (a = the hook, b = the player's slot being, slack): null, and nothing made, before
// the server assigned the player a slot, when all four ropes are taken, or when the hook or entity pool
// is full. A remote player's hook takes no rope here: that player's client sends its rope.
hook *hookNew(character *c);
// The hook lets go and flies home; its rope goes slack.
void hookReturnHook(hook *h);
// The own player's hook per tick: flying, catching a block or a being, returning, and the winch.
// Remote players' hooks are left where the server put them.
void characterUpdateHook(character *c);
// Frees the hook, its entity and its rope; the own player hears it come back.
void hookFree(hook *h);
// Points the character's hook services at this module.
void hookInstall();
