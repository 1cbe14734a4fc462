// The particle pools: insertion with random sacrifice when full, the vector position steps and the lifetime
// pass that fades and removes.
#include "client/game/particle.h"

#include <cstring>

#include "common/game/profiler.h"
#include "common/game/rng.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Selects the intrinsic forms of the position steps; without it the same four names forward to the
// portable loops.
#define PARTICLE_X86 1
#endif

// Keeps two particle pools as parallel arrays: one index names a particle in the position,
// velocity, colour and lifetime arrays, and the live ones fill the slots from 0 up to the count.
// The insertion functions append, or make room at a random slot's expense when the pool is full.
// On a tick particleUpdate first adds velocities to positions with the loop chosen for the
// processor, then ages both pools and fills freed slots from the end. Particles therefore change
// slots, so an index must not be kept across insertions or ticks.
alignas(32) particleVec4 glParticles[PARTICLE_MAX + 4];
alignas(32) particleVec4 particles[PARTICLE_MAX + 4];
u32 particleRGBA[PARTICLE_MAX + 8];
i32 particleTTL[PARTICLE_MAX + 8];
u32 particleCount = 0;

alignas(32) particleVec4 glSparticles[SPARTICLE_MAX + 4];
alignas(32) particleVec4 sparticles[SPARTICLE_MAX + 4];
u32 sparticleRGBA[SPARTICLE_MAX + 8];
i32 sparticleTTL[SPARTICLE_MAX + 8];
u32 sparticleCount = 0;

// Each row is the previous one's sideways push turned a quarter circle, with the same lift, so the
// four sideways pushes cancel out over a group. The last component is 0, which leaves the growth
// rate constant.
alignas(32) const particleVec4 sparticleVV[4] = {
	{0.000001f, 0.00004f, 0.000004f, 0.f},
	{-0.000004f, 0.00004f, 0.000001f, 0.f},
	{-0.000001f, 0.00004f, -0.000004f, 0.f},
	{0.000004f, 0.00004f, -0.000001f, 0.f},
};

// Positions and velocities are cleared because the vector steps also read entries past the count.
// Colours and lifetimes can stay, since an insertion writes them before they are read.
void particleReset() {
	particleCount  = 0;
	sparticleCount = 0;
	memset(glParticles, 0, sizeof glParticles);
	memset(particles, 0, sizeof particles);
	memset(glSparticles, 0, sizeof glSparticles);
	memset(sparticles, 0, sizeof sparticles);
}

// All four arrays must move together, or a particle would take on another's colour or lifetime.
// Copying a slot onto itself does no harm, as happens when the last particle expires.
static void particleMove(u32 dst, u32 src) {
	glParticles[dst]  = glParticles[src];
	particles[dst]    = particles[src];
	particleRGBA[dst] = particleRGBA[src];
	particleTTL[dst]  = particleTTL[src];
}

static void sparticleMove(u32 dst, u32 src) {
	glSparticles[dst]  = glSparticles[src];
	sparticles[dst]    = sparticles[src];
	sparticleRGBA[dst] = sparticleRGBA[src];
	sparticleTTL[dst]  = sparticleTTL[src];
}

static void particleWrite(u32 i, vec pos, vec vel, float size, float sizeChange, u32 rgba, i32 ttl) {
	glParticles[i]  = {pos.x, pos.y, pos.z, size};
	particles[i]    = {vel.x, vel.y, vel.z, sizeChange};
	particleRGBA[i] = rgba;
	particleTTL[i]  = ttl;
}

void newParticleV(vec pos, vec vel, float size, float sizeChange, u32 rgba, i32 ttl) {
	u32 i = particleCount;
	if (i >= PARTICLE_MAX) {
		// The particle at the very end leaves the pool, so the next insertion finds one free slot again.
		particleMove(rngNext() >> 16, PARTICLE_MAX - 2);
		// Two particles are lost here: the random victim and the one in the last slot, which the
		// lowered count cuts off. From 65536 live ones, the new one lands in slot 65534 and the
		// count becomes 65535.
		i             = PARTICLE_MAX - 2;
		particleCount = PARTICLE_MAX - 1;
	} else {
		particleCount++;
	}
	particleWrite(i, pos, vel, size, sizeChange, rgba, ttl);
}

void newParticleV(vec pos, float size, float sizeChange, u32 rgba, i32 ttl) {
	newParticleV(pos, vecZero(), size, sizeChange, rgba, ttl);
}

void newParticleSV(vec pos, vec vel, float size, float sizeChange, u32 rgba, i32 ttl) {
	u32 i = particleCount;
	if (i >= PARTICLE_MAX) {
		i = PARTICLE_MAX - 1;
		// The last particle must be copied out before the new one overwrites its slot; just one is
		// lost and the count stays full. The draw is not masked, so it has to lie below
		// PARTICLE_MAX by itself.
		particleMove(rngNext() >> 16, i);
	} else {
		particleCount++;
	}
	particleWrite(i, pos, vel, size, sizeChange, rgba, ttl);
}

void newParticleS(float x, float y, float z, u32 rgba, i32 ttl) {
	vec vel;
	vel.x = (rngFloat() - 0.5f) * 0.0109375f;
	vel.y = (rngFloat() - 0.5f) * 0.0109375f;
	vel.z = (rngFloat() - 0.5f) * 0.0109375f;
	// The size reaches 0 after about 80 steps (64 / 0.8), but removal goes by ttl alone.
	newParticleSV(vecNew(x, y, z), vel, 64.f, -0.8f, rgba, ttl);
}

void newSparticleV(vec pos, vec vel, float size, float sizeChange, u32 rgba, i32 ttl) {
	u32 i = sparticleCount;
	if (i >= SPARTICLE_MAX) {
		// The mask needs SPARTICLE_MAX to be a power of two: a draw of 20000 becomes slot 3616.
		sparticleMove((rngNext() >> 16) & (SPARTICLE_MAX - 1), SPARTICLE_MAX - 2);
		i              = SPARTICLE_MAX - 2;
		sparticleCount = SPARTICLE_MAX - 1;
	} else {
		sparticleCount++;
	}
	glSparticles[i]  = {pos.x, pos.y, pos.z, size};
	sparticles[i]    = {vel.x, vel.y, vel.z, sizeChange};
	sparticleRGBA[i] = rgba;
	sparticleTTL[i]  = ttl;
}

static void add4(particleVec4 &a, const particleVec4 &b) {
	a.x += b.x;
	a.y += b.y;
	a.z += b.z;
	a.w += b.w;
}

void particlePosUpdatePortable() {
	for (u32 i = 0; i < particleCount; i++) add4(glParticles[i], particles[i]);
}

void sparticlePosUpdatePortable() {
	for (u32 i = 0; i < sparticleCount; i++) {
		// The position takes the old velocity before the acceleration is added; the vector forms
		// keep this order so that their results match.
		add4(glSparticles[i], sparticles[i]);
		add4(sparticles[i], sparticleVV[i & 3]);
	}
}

#ifdef PARTICLE_X86

// Counts in floats, always one group more than count / 4: 5 particles give 32 floats, or 8
// records, and a full pool reaches exactly the four spare records. Stepping spare records is
// harmless because an insertion overwrites both position and velocity. The aligned loads need the
// arrays' alignas.
__attribute__((target("sse"))) void particlePosUpdateSSE() {
	float *p       = &glParticles[0].x;
	const float *v = &particles[0].x;
	const u32 n    = (particleCount / 4 + 1) * 16;
	for (u32 i = 0; i < n; i += 4) _mm_store_ps(p + i, _mm_add_ps(_mm_load_ps(p + i), _mm_load_ps(v + i)));
}

// Needs the 32-byte alignment of both arrays and a processor with AVX, so call it only after the
// check in particleUpdate.
__attribute__((target("avx"))) void particlePosUpdateAVX() {
	float *p       = &glParticles[0].x;
	const float *v = &particles[0].x;
	const u32 n    = (particleCount / 4 + 1) * 16;
	for (u32 i = 0; i < n; i += 8)
		_mm256_store_ps(p + i, _mm256_add_ps(_mm256_load_ps(p + i), _mm256_load_ps(v + i)));
}

__attribute__((target("sse"))) void sparticlePosUpdateSSE() {
	float *p    = &glSparticles[0].x;
	float *v    = &sparticles[0].x;
	const float *a = &sparticleVV[0].x;
	const __m128 a0 = _mm_load_ps(a), a1 = _mm_load_ps(a + 4), a2 = _mm_load_ps(a + 8), a3 = _mm_load_ps(a + 12);
	const u32 n = (sparticleCount / 4 + 1) * 16;
	for (u32 i = 0; i < n; i += 16) {
		const __m128 v0 = _mm_load_ps(v + i), v1 = _mm_load_ps(v + i + 4), v2 = _mm_load_ps(v + i + 8),
		             v3 = _mm_load_ps(v + i + 12);
		_mm_store_ps(p + i, _mm_add_ps(_mm_load_ps(p + i), v0));
		_mm_store_ps(p + i + 4, _mm_add_ps(_mm_load_ps(p + i + 4), v1));
		_mm_store_ps(p + i + 8, _mm_add_ps(_mm_load_ps(p + i + 8), v2));
		_mm_store_ps(p + i + 12, _mm_add_ps(_mm_load_ps(p + i + 12), v3));
		_mm_store_ps(v + i, _mm_add_ps(v0, a0));
		_mm_store_ps(v + i + 4, _mm_add_ps(v1, a1));
		_mm_store_ps(v + i + 8, _mm_add_ps(v2, a2));
		_mm_store_ps(v + i + 12, _mm_add_ps(v3, a3));
	}
}

__attribute__((target("avx"))) void sparticlePosUpdateAVX() {
	float *p    = &glSparticles[0].x;
	float *v    = &sparticles[0].x;
	const float *a = &sparticleVV[0].x;
	// Each register covers two slots of a group: a01 serves slots 0 and 1, a23 slots 2 and 3,
	// matching i & 3 in the portable loop.
	const __m256 a01 = _mm256_load_ps(a), a23 = _mm256_load_ps(a + 8);
	const u32 n = (sparticleCount / 4 + 1) * 16;
	for (u32 i = 0; i < n; i += 16) {
		const __m256 v01 = _mm256_load_ps(v + i), v23 = _mm256_load_ps(v + i + 8);
		_mm256_store_ps(p + i, _mm256_add_ps(_mm256_load_ps(p + i), v01));
		_mm256_store_ps(p + i + 8, _mm256_add_ps(_mm256_load_ps(p + i + 8), v23));
		_mm256_store_ps(v + i, _mm256_add_ps(v01, a01));
		_mm256_store_ps(v + i + 8, _mm256_add_ps(v23, a23));
	}
}

#else

void particlePosUpdateSSE() { particlePosUpdatePortable(); }
void particlePosUpdateAVX() { particlePosUpdatePortable(); }
void sparticlePosUpdateSSE() { sparticlePosUpdatePortable(); }
void sparticlePosUpdateAVX() { sparticlePosUpdatePortable(); }

#endif

static void setAlpha(u32 &rgba, u32 a) { rgba = (rgba & 0x00FFFFFFu) | a << 24; }

// From the last particle down, so the one moved into a freed slot has been aged already.
static void particleAgeAll() {
	for (u32 i = particleCount; i-- > 0;) {
		// A lifetime given as 0 or less has run out too; it would otherwise count down for years.
		if (--particleTTL[i] <= 0) {
			// The count drops first, so the source is the last live slot.
			particleMove(i, --particleCount);
		} else if (particleTTL[i] <= 127) {
			// Replaces whatever alpha the colour had: 127 ticks left give 254, 1 tick gives 2.
			setAlpha(particleRGBA[i], (u32)particleTTL[i] * 2);
		}
	}
	for (u32 i = sparticleCount; i-- > 0;) {
		const i32 ttl = --sparticleTTL[i];
		if (ttl <= 0) {
			sparticleMove(i, --sparticleCount);
		} else if (ttl <= 1023) {
			// Fades out over the last 1023 ticks, from 255 down to 0 for the final three.
			setAlpha(sparticleRGBA[i], (u32)ttl / 4);
		} else {
			const u32 a = sparticleRGBA[i] >> 24;
			// Before that, smoke thickens by one alpha step every fourth tick. Starting at alpha 0
			// with a ttl of 2048, it reaches 255 just before the fade-out begins.
			if (a < 255 && (ttl & 3) == 0) setAlpha(sparticleRGBA[i], a + 1);
		}
	}
}

void particleUpdate() {
	static const u32 pi = profGetIndex("particleUpdate");
	profStart(pi);
	switch (asmRoutineSelect()) {
	case 3:
		particlePosUpdateAVX();
		sparticlePosUpdateAVX();
		break;
	case 2:
		particlePosUpdateSSE();
		sparticlePosUpdateSSE();
		break;
	default:
		particlePosUpdatePortable();
		sparticlePosUpdatePortable();
		break;
	}
	particleAgeAll();
	profStop(pi);
}
