// Vector operations that are not one-liners.
#include "common/game/vec.h"

#include "common/game/rng.h"

#include <bit>
#include <cstdint>

// Normalises with an approximate reciprocal square root, turns angles into a unit direction, and
// makes random vectors by advancing the shared generator state.
vec vecNorm(vec v) {
	const float sq = vecDot(v, v);
	if (sq == 0.f) return v;
	float r = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(sq) >> 1));
	// One Newton step leaves the length within about 0.2 percent of 1, not exactly 1.
	r       = r * (3.f - sq * r * r) * 0.5f;
	return vecMulS(v, r);
}

vec vecDegToVec(float yaw, float pitch) {
	const float y = (yaw - 90.f) * 0.017453292f;
	const float p = -pitch * 0.017453292f;
	return {cosf(y) * cosf(p), sinf(p), sinf(y) * cosf(p)};
}

vec vecRng() {
	const float x = ((float)rngNext() * 0x1p-32f - 0.5f) * 2.f;
	const float y = ((float)rngNext() * 0x1p-32f - 0.5f) * 2.f;
	const float z = ((float)rngNext() * 0x1p-32f - 0.5f) * 2.f;
	return {x, y, z};
}
