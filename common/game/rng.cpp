// The shared generator.
#include "common/game/rng.h"

u64 RNGValue = 0;

u32 rngNext() {
	RNGValue    = RNGValue * 1103515245ull + 12345ull;
	const u32 v = (u32)RNGValue;
	return (v >> 16) | (v << 16);
}

float rngFloat() { return (float)rngNext() * 0x1p-32f; }
