// The particle pools: fades and removal in the lifetime pass, insertion into full pools, and the vector
// position steps against the portable one.
#include "client/game/particle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/game/rng.h"
#include "common/platform/cpu.h"

namespace {

// Drives the global main and smoke pools through their insert functions and particleUpdate(), then
// reads the parallel arrays of colour, lifetime, position and velocity directly by slot. The
// pools, RNGValue and asmRoutineSupport are globals that outlive a test, so the fixture sets them
// before each test and clears the pools and the flag after it. Slots are filled from 0 upward,
// which lets a test know where a new particle lands. Several tests store an index in the colour,
// so that a particle can be recognised after removal has moved it.
class ParticleTest : public testing::Test {
  protected:
	void SetUp() override {
		particleReset();
		// A fixed seed makes the random choice of sacrificed particles and the generated positions
		// repeat from run to run.
		RNGValue          = 1234;
		// Zero stands for "not detected yet", so a nonzero value here keeps detection out of the
		// tests that don't ask for it.
		asmRoutineSupport = 1;
	}
	void TearDown() override {
		particleReset();
		asmRoutineSupport = 0;
	}
};

u32 alpha(u32 rgba) { return rgba >> 24; }

TEST_F(ParticleTest, MainPoolFadesOverItsLastTicksAndIsRemovedWhenItsLifetimeEnds) {
	newParticleV(vecNew(1, 2, 3), 10.f, 0.f, 0xFF123456, 64);
	newParticleV(vecNew(1, 2, 3), 10.f, 0.f, 0xFF654321, 256);
	particleUpdate();
	// The lifetime drops before the alpha is set: 64 becomes 63, and 2 × 63 = 126. The same rule
	// gives 2 at tick 63, when one tick is left.
	EXPECT_EQ(alpha(particleRGBA[0]), 126u) << "a short life fades from the first tick";
	EXPECT_EQ(particleRGBA[0] & 0xFFFFFF, 0x123456u) << "only the alpha changes";
	EXPECT_EQ(alpha(particleRGBA[1]), 255u);
	for (int t = 2; t <= 63; t++) particleUpdate();
	ASSERT_EQ(particleCount, 2u);
	EXPECT_EQ(alpha(particleRGBA[0]), 2u);
	particleUpdate();   // tick 64
	ASSERT_EQ(particleCount, 1u);
	EXPECT_EQ(particleRGBA[0] & 0xFFFFFF, 0x654321u) << "the longer-lived one moved into the freed slot";
	for (int t = 65; t <= 128; t++) particleUpdate();
	EXPECT_EQ(alpha(particleRGBA[0]), 255u) << "256 ticks keep their alpha for 128";
	// Tick 129 leaves 127 ticks of life, so 2 × 127 = 254. One tick earlier 2 × 128 = 256 was
	// still capped at 255.
	particleUpdate();
	EXPECT_EQ(alpha(particleRGBA[0]), 254u);
}

TEST_F(ParticleTest, SmokeFadesInEveryFourTicksThenOutOverItsLast1023) {
	// The colour starts with alpha 0. Gaining 1 every four ticks, it needs 255 × 4 = 1020 ticks to
	// become opaque.
	newSparticleV(vecZero(), vecZero(), 1.f, 0.f, 0x00808080, 2048);
	int full = 0;
	for (int t = 1; t <= 1020 && !full; t++) {
		particleUpdate();
		if (alpha(sparticleRGBA[0]) == 255) full = t;
	}
	EXPECT_EQ(full, 1020);
	u32 last = 255;
	bool monotone = true;
	// Stops at tick 2047, with one tick of life left: 1 / 4 truncates to alpha 0, yet the particle
	// is still in the pool until tick 2048 removes it.
	for (int t = 1021; t < 2048; t++) {
		particleUpdate();
		const u32 a = alpha(sparticleRGBA[0]);
		monotone &= a <= last;
		last = a;
		if (t == 1025) {
			EXPECT_EQ(a, 255u) << "ttl 1023 gives 1023 / 4";
		}
	}
	EXPECT_TRUE(monotone);
	EXPECT_EQ(last, 0u);
	ASSERT_EQ(sparticleCount, 1u);
	EXPECT_EQ(sparticleRGBA[0] & 0xFFFFFF, 0x808080u);
	particleUpdate();
	EXPECT_EQ(sparticleCount, 0u);
}

TEST_F(ParticleTest, RemovalMovesTheLastParticleInWithoutAgeingItTwice) {
	// Just slot 5 ends on the first tick, so the particle tagged 9 has to fill its place.
	for (u32 i = 0; i < 10; i++) newParticleV(vecNew((float)i, 0, 0), 1.f, 0.f, 0xFF000000 | i, i == 5 ? 1 : 500);
	particleUpdate();
	ASSERT_EQ(particleCount, 9u);
	EXPECT_EQ(particleRGBA[5], 0xFF000009u);
	EXPECT_EQ(glParticles[5].x, 9.f);
	// A moved particle that was skipped would still have 500, and one aged twice would have 498.
	for (u32 i = 0; i < 9; i++) EXPECT_EQ(particleTTL[i], 499) << i;

	// The smoke pool the same way.
	for (u32 i = 0; i < 10; i++) newSparticleV(vecZero(), vecZero(), 1.f, 0.f, i, i == 5 ? 1 : 500);
	particleUpdate();
	ASSERT_EQ(sparticleCount, 9u);
	EXPECT_EQ(sparticleRGBA[5] & 0xFFFFFF, 9u);
	for (u32 i = 0; i < 9; i++) EXPECT_EQ(sparticleTTL[i], 499) << i;
}

TEST_F(ParticleTest, LifetimeOfZeroOrLessEndsOnTheNextTick) {
	newParticleV(vecZero(), 1.f, 0.f, 0xFFFFFFFF, 0);
	newParticleV(vecZero(), 1.f, 0.f, 0xFFFFFFFF, -7);
	newSparticleV(vecZero(), vecZero(), 1.f, 0.f, 0xFFFFFFFF, 0);
	particleUpdate();
	EXPECT_EQ(particleCount, 0u);
	EXPECT_EQ(sparticleCount, 0u);
}

TEST_F(ParticleTest, FullPoolsSacrificeARandomParticle) {
	// Colours 0 to PARTICLE_MAX - 1 tag the particles by slot. The lambda returns void because
	// ASSERT_EQ needs that.
	const auto fill = [] {
		particleReset();
		for (u32 i = 0; i < PARTICLE_MAX; i++) newParticleV(vecZero(), 1.f, 0.f, i, 100);
		ASSERT_EQ(particleCount, PARTICLE_MAX);
	};
	fill();
	newParticleV(vecNew(5, 5, 5), vecZero(), 2.f, 0.f, 0xABCDEF01, 7);
	// Inserting into a full pool through newParticleV ends one below the maximum: two slots are
	// given up and one is filled, so the next insertion needs no sacrifice.
	EXPECT_EQ(particleCount, PARTICLE_MAX - 1);
	EXPECT_EQ(particleRGBA[PARTICLE_MAX - 2], 0xABCDEF01u);
	newParticleV(vecNew(5, 5, 5), 2.f, 0.f, 0xABCDEF02, 7);
	EXPECT_EQ(particleCount, PARTICLE_MAX) << "one slot was free again";
	EXPECT_EQ(particleRGBA[PARTICLE_MAX - 1], 0xABCDEF02u);

	fill();
	newParticleS(1, 2, 3, 0xABCDEF03, 7);
	// newParticleS gives up a single slot, so the pool stays full and the new particle is the last
	// one. It takes no size arguments: size 64 and a change of -0.8 per tick are its own.
	EXPECT_EQ(particleCount, PARTICLE_MAX);
	EXPECT_EQ(particleRGBA[PARTICLE_MAX - 1], 0xABCDEF03u);
	EXPECT_EQ(glParticles[PARTICLE_MAX - 1].w, 64.f);
	EXPECT_EQ(particles[PARTICLE_MAX - 1].w, -0.8f);
	// The particle that was last survives in the sacrificed slot.
	u32 seen = 0;
	for (u32 i = 0; i < PARTICLE_MAX; i++) seen += particleRGBA[i] == PARTICLE_MAX - 1;
	EXPECT_EQ(seen, 1u);

	for (u32 i = 0; i < SPARTICLE_MAX; i++) newSparticleV(vecZero(), vecZero(), 1.f, 0.f, i, 100);
	ASSERT_EQ(sparticleCount, SPARTICLE_MAX);
	newSparticleV(vecZero(), vecZero(), 1.f, 0.f, 0xABCDEF04, 100);
	EXPECT_EQ(sparticleCount, SPARTICLE_MAX - 1);
	EXPECT_EQ(sparticleRGBA[SPARTICLE_MAX - 2], 0xABCDEF04u);
}

// A snapshot of both pools' vector arrays.
struct pools {
	std::vector<particleVec4> gl, vel, sgl, svel;
	static pools take() {
		return {{glParticles, glParticles + PARTICLE_MAX}, {particles, particles + PARTICLE_MAX},
		        {glSparticles, glSparticles + SPARTICLE_MAX}, {sparticles, sparticles + SPARTICLE_MAX}};
	}
	// Restores the four vector arrays and nothing else. Counts, colours, lifetimes and sparticleVV
	// keep their current values, so it suits position steps but would not undo a particleUpdate().
	void put() const {
		memcpy(glParticles, gl.data(), gl.size() * sizeof gl[0]);
		memcpy(particles, vel.data(), vel.size() * sizeof vel[0]);
		memcpy(glSparticles, sgl.data(), sgl.size() * sizeof sgl[0]);
		memcpy(sparticles, svel.data(), svel.size() * sizeof svel[0]);
	}
};

// Compares bytes rather than floats, so even 0 and -0 count as different and no tolerance can hide
// a rounding difference.
bool sameBits(const particleVec4 *a, const particleVec4 *b, u32 n) { return memcmp(a, b, n * sizeof *a) == 0; }

TEST_F(ParticleTest, VectorPositionStepsAreBitIdenticalToThePortableOne) {
	const bool sse = platformCpuHasSSE(), avx = platformCpuHasAVX();
	if (!sse && !avx) GTEST_SKIP() << "no vector forms on this processor";
	// Counts around the groups of four, and both pools full.
	for (u32 count : {1u, 3u, 4u, 5u, 1001u, 16384u, 65536u}) {
		particleReset();
		for (u32 i = 0; i < count; i++) {
			const vec p = vecNew(rngFloat() * 65536.f, rngFloat() * 300.f, rngFloat() * 65536.f);
			// The z velocity is at most 5e-6 in size, while floats just below 65536 lie 1/256
			// apart. Most such steps round away, which exposes a form that adds in another order
			// or precision.
			const vec v = vecNew(rngFloat() - 0.5f, rngFloat() * 0.01f, (rngFloat() - 0.5f) * 1e-5f);
			newParticleV(p, v, rngFloat() * 100.f, rngFloat() - 0.5f, 0, 100);
			// The smoke pool is smaller than the largest count, and going past its end would start
			// sacrificing particles.
			if (i < SPARTICLE_MAX) newSparticleV(p, vecMulS(v, 0.001f), rngFloat(), rngFloat() * 2.f, 0, 100);
		}
		const pools start = pools::take();
		const u32 n = particleCount, sn = sparticleCount;
		std::vector<pools> results;
		using step = void (*)();
		// The portable form has to stay first: it is available everywhere, and results[0] serves
		// as the reference.
		const struct {
			bool have;
			step main, smoke;
		} forms[] = {{true, particlePosUpdatePortable, sparticlePosUpdatePortable},
		             {sse, particlePosUpdateSSE, sparticlePosUpdateSSE},
		             {avx, particlePosUpdateAVX, sparticlePosUpdateAVX}};
		for (const auto &f : forms) {
			// Calling a form the processor lacks would stop the program with an illegal
			// instruction. Skipped forms leave no gap, so "form k" in a failure message counts the
			// forms that ran.
			if (!f.have) continue;
			start.put();
			for (int t = 0; t < 37; t++) {
				f.main();
				f.smoke();
			}
			results.push_back(pools::take());
		}
		const pools &want = results[0];
		// The portable form really moved them: one step of the first particle by hand.
		start.put();
		particlePosUpdatePortable();
		sparticlePosUpdatePortable();
		EXPECT_EQ(glParticles[0].x, start.gl[0].x + start.vel[0].x);
		EXPECT_EQ(glSparticles[0].y, start.sgl[0].y + start.svel[0].y) << "position first, with the old velocity";
		EXPECT_EQ(sparticles[0].y, start.svel[0].y + sparticleVV[0].y);
		// Compares live slots only, leaving open what a form does with slots past the count when
		// it works in groups of four.
		for (size_t k = 1; k < results.size(); k++) {
			EXPECT_TRUE(sameBits(results[k].gl.data(), want.gl.data(), n)) << count << " form " << k;
			EXPECT_TRUE(sameBits(results[k].vel.data(), want.vel.data(), n)) << count << " form " << k;
			EXPECT_TRUE(sameBits(results[k].sgl.data(), want.sgl.data(), sn)) << count << " form " << k;
			EXPECT_TRUE(sameBits(results[k].svel.data(), want.svel.data(), sn)) << count << " form " << k;
		}
	}
}

TEST_F(ParticleTest, TickStepUsesTheChosenFormAndDetectsOnFirstUse) {
	// Undoes the fixture's setting, so that this particleUpdate() has to choose a form itself.
	asmRoutineSupport = 0;
	newParticleV(vecNew(0, 0, 0), vecNew(1, 2, 3), 4.f, 0.5f, 0xFFFFFFFF, 100);
	particleUpdate();
	EXPECT_NE(asmRoutineSupport, 0);
	EXPECT_EQ(glParticles[0].x, 1.f);
	EXPECT_EQ(glParticles[0].z, 3.f);
	// The fourth component is the size and moves like a coordinate: 4 + 0.5 after one tick.
	EXPECT_EQ(glParticles[0].w, 4.5f);
}

}   // namespace
