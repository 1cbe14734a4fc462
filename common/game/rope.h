// Ropes between two beings, kept by both programs; the player with server slot p owns ropes 4p .. 4p + 3.
#pragma once
#include "common/game/being.h"
#include "common/game/util.h"

enum : u16 {
	ROPE_F_STEEL   = 0x001,   // the owner had the hook item equipped
	ROPE_F_CHANGED = 0x100,   // not yet sent
};

struct rope {
	being a, b;     // 0 = free rope
	float length;   // -1 slack (no pull)
	u16 flags;
};
static_assert(sizeof(rope) == 16);

constexpr u32 ROPE_MAX            = 512;
constexpr u32 ROPE_SLOTS_PER_PLAYER = 4;
extern rope ropeList[ROPE_MAX];

void ropeListReset();
