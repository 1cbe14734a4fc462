// The shared pseudo-random generator as world generation sees it. Temporary home until the game model's
// generator is linked in: then this header includes that one and rng.cpp goes away.
#pragma once
#include <cstdint>

extern uint64_t RNGValue; // state; only its low 32 bits influence the output

// RNGValue = RNGValue * 1103515245 + 12345; returns the low 32 bits of the new state rotated by 16.
uint32_t rngNext();
