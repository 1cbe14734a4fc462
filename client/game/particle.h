// The client's point particles: a main pool whose particles fly straight and grow or shrink, and a smoke pool
// whose particles also accelerate (rising and swirling). Four-float records so that one vector add moves a
// particle and the position array goes to the GPU unchanged. Stepped once per tick, drawn once per frame.
#pragma once

#include "common/game/util.h"
#include "common/game/vec.h"

constexpr u32 PARTICLE_MAX  = 65536;
constexpr u32 SPARTICLE_MAX = 16384;

// x, y, z and size in the position arrays; vx, vy, vz and sizeChange in the velocity arrays.
struct alignas(16) particleVec4 {
	float x, y, z, w;
};
static_assert(sizeof(particleVec4) == 16);

// The spare entries past each maximum let the vector steps run over whole groups of four past the count.
extern particleVec4 glParticles[PARTICLE_MAX + 4];   // 32-byte aligned
extern particleVec4 particles[PARTICLE_MAX + 4];
extern u32 particleRGBA[PARTICLE_MAX + 8];   // 0xAABBGGRR
extern i32 particleTTL[PARTICLE_MAX + 8];    // ticks left
extern u32 particleCount;                    // live entries 0 .. particleCount - 1

extern particleVec4 glSparticles[SPARTICLE_MAX + 4];
extern particleVec4 sparticles[SPARTICLE_MAX + 4];
extern u32 sparticleRGBA[SPARTICLE_MAX + 8];
extern i32 sparticleTTL[SPARTICLE_MAX + 8];
extern u32 sparticleCount;
// Added to the velocity of smoke particle i by i mod 4 every tick.
extern const particleVec4 sparticleVV[4];

// Both pools empty.
void particleReset();

// Adds a particle; a full pool sacrifices a random one (the newest slot moves there).
void newParticleV(vec pos, vec vel, float size, float sizeChange, u32 rgba, i32 ttl);
void newParticleV(vec pos, float size, float sizeChange, u32 rgba, i32 ttl);   // velocity 0
// A dust particle: random velocity (r - 0.5) * 0.0109375 per axis, size 64, sizeChange -0.8. A full pool
// keeps its count: a random slot takes the last particle and the new one goes last.
void newParticleS(float x, float y, float z, u32 rgba, i32 ttl);
// The same insertion as newParticleS with any velocity, size and growth (mining dust).
void newParticleSV(vec pos, vec vel, float size, float sizeChange, u32 rgba, i32 ttl);
// Adds a smoke particle; a full pool sacrifices a random one.
void newSparticleV(vec pos, vec vel, float size, float sizeChange, u32 rgba, i32 ttl);

// Position steps. The SSE and AVX forms run over whole groups of four (touching up to four spare entries past
// the count); all three give bit-identical results for the live particles. The SSE and AVX forms fall back
// to the portable one where the processor family has no such instructions.
void particlePosUpdatePortable();
void particlePosUpdateSSE();
void particlePosUpdateAVX();
void sparticlePosUpdatePortable();
void sparticlePosUpdateSSE();
void sparticlePosUpdateAVX();
// The tick step: positions by asmRoutineSupport (detected on first use), then lifetimes and fades.
void particleUpdate();
