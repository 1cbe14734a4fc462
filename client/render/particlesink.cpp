// The particle sink and the random offsets both emitters draw, in a fixed order so that a seed gives the
// same particles on every build.
#include "client/render/particlesink.h"

#include "client/game/particle.h"
#include "common/game/rng.h"

particleSinkT particleSink = {newParticleV, newSparticleV};

vec particleJitter(float k) {
	const float x = (rngFloat() - 0.5f) * k;
	const float y = (rngFloat() - 0.5f) * k;
	const float z = (rngFloat() - 0.5f) * k;
	return vecNew(x, y, z);
}

vec particleInCell(vec p) {
	const float x = p.x + rngFloat();
	const float y = p.y + rngFloat();
	const float z = p.z + rngFloat();
	return vecNew(x, y, z);
}
