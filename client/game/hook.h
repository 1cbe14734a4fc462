// The grappling hook: a client-only record tying a flying or fixed entity to its owner by a rope.
#pragma once
#include "common/game/being.h"
#include "common/game/util.h"

struct entity;
struct character;
struct rope;

struct hook {
	struct entity *entity;   // null when the slot is free
	character *parent;       // the character that fired it; null marks a free slot
	struct rope *rope;
	being attached;   // 0 when it holds a block
	float length;     // goal rope length while hooked
	u8 hooked;
	u8 returning;
};
static_assert(sizeof(hook) == 40);

constexpr u32 HOOK_MAX = 128;
extern hook hookList[HOOK_MAX];
extern u32 hookCount;   // slots handed out

void hookListReset();
