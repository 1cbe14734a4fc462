// Same formula as the game model's shared generator, so generated worlds do not change when it takes over.
#include "server/world/rng.h"

uint64_t RNGValue = 0;

uint32_t rngNext() {
	RNGValue     = RNGValue * 1103515245ULL + 12345ULL;
	const auto v = static_cast<uint32_t>(RNGValue);
	return (v >> 16) | (v << 16);
}
