// Where the projectile and fire passes put their particles: the particle pools' insertion operations by
// default (tests record in their place). A null entry emits nothing.
#pragma once

#include "common/game/util.h"
#include "common/game/vec.h"

struct particleSinkT {
	// newParticleV: a particle of the main pool; a full pool sacrifices a random one.
	void (*particleV)(vec pos, vec vel, float size, float sizeChange, u32 rgba, i32 ttl);
	// newSparticleV: a smoke particle, which also rises and swirls.
	void (*sparticleV)(vec pos, vec vel, float size, float sizeChange, u32 rgba, i32 ttl);
};
extern particleSinkT particleSink;

// (r - 0.5) * k per axis, a fresh r for x, then y, then z.
vec particleJitter(float k);
// p + (r, r, r), x first: a random point of the cell whose corner is p.
vec particleInCell(vec p);
