// The one pseudo-random generator both programs share: a 64-bit linear congruential state whose draws
// are the low 32 bits rotated by 16. A chance of 1 in 2^k means the k low bits of a draw are 0.
#pragma once
#include "common/game/util.h"

extern u64 RNGValue;   // seeded with the calendar time in seconds at start-up

u32 rngNext();
float rngFloat();   // rngNext() * 2^-32
