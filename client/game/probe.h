// Single-block solidity probes of the client's physics at a floating-point point.
#pragma once
#include "client/game/world.h"

// Solid means a non-air block. Points outside the world (x and z 0..65535, y 0..32767) or in places not
// loaded are empty: the store would alias a y of 32768 and above onto the lower half of the world, and a
// body flying above the world must not hit ghost terrain there. The range test comes before the
// conversion, so a NaN or huge coordinate is never converted to an integer.
inline bool probeSolid(float x, float y, float z) {
	if (!(x >= 0.f && x < 65536.f && y >= 0.f && y < 32768.f && z >= 0.f && z < 65536.f)) return false;
	return worldGetB((int)x, (int)y, (int)z) != 0;
}

// The chungus holding a point, or null outside the world or where none is held.
inline chungus *probeChungus(float x, float y, float z) {
	if (!(x >= 0.f && x < 65536.f && y >= 0.f && y < 32768.f && z >= 0.f && z < 65536.f)) return nullptr;
	return worldGetChungus((int)x, (int)y, (int)z);
}
