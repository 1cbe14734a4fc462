// The one pseudo-random generator both programs share: a 64-bit linear congruential state whose draws
// are the low 32 bits rotated by 16. A chance of 1 in 2^k means the k low bits of a draw are 0.
#pragma once
#include "common/game/util.h"

extern u64 RNGValue;   // seeded with the calendar time in seconds at start-up

// Inline: world generation draws millions of times per chungus.
inline u32 rngNext() {
	RNGValue    = RNGValue * 1103515245ull + 12345ull;
	const u32 v = (u32)RNGValue;
	return (v >> 16) | (v << 16);
}
inline float rngFloat() { return (float)rngNext() * 0x1p-32f; }   // rngNext() * 2^-32
