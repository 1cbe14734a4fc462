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

// Pull weight of a rope end by the kind of its being: a character 80, an animal 10, anything else 1.
float ropeWeight(being b);
// The share of the excess length that pulls each end: a hook end gives way alone (a 1, b 0 when a is a
// hook; 0, 1 when b is); otherwise by weight, each share held within 0.01..1.
struct ropeShares {
	float a, b;
};
ropeShares ropeSharesOf(being a, being b);
