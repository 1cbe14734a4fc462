// The effect recipes: how many particles each makes, where, in which colours and for how long, and that
// the sounds play without particles.
#include "client/game/fx.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

#include "client/game/effect.h"
#include "client/game/itemdrop.h"
#include "client/game/particle.h"
#include "client/game/player.h"
#include "client/game/sfx.h"
#include "common/game/block.h"
#include "common/game/character.h"
#include "common/game/rng.h"
#include "common/script/eval.h"
#include "common/script/root.h"

namespace {

// Each recipe runs against an emptied particle pool and is judged by what it leaves in the global
// arrays: places in glParticles, motion in particles, and colours and lifetimes in arrays with the
// same index. Counts add up across calls, so the tests reset the pool between recipes. Later tests
// reach the same recipes through the installed service pointers. The last one stands outside the
// fixture and opens a real mixer to hear the sounds.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

class FxTest : public testing::Test {
  protected:
	void SetUp() override {
		particleReset();
		// A fixed seed gives each test the same random draws on every run, so the range checks
		// cannot pass once and fail the next time.
		RNGValue = 99;
	}
	void TearDown() override { particleReset(); }
};

// The table fits 12 per point of damage, held between 64 and 1024: 8 gives 96, 5.3 gives 63.6 and
// is raised to 64, 100 gives 1200 and is cut to 1024. NaN ends at the lower bound.
TEST_F(FxTest, BeamLifetimesFollowTheDamage) {
	const struct {
		float damage;
		i32 ttl;
	} cases[] = {{2.f, 64}, {5.3f, 64}, {8.f, 96}, {50.f, 600}, {100.f, 1024}, {NaN, 64}};
	for (const auto &c : cases) {
		particleReset();
		fxBeamBlaster(vecNew(0, 0, 0), vecNew(10, 0, 0), 1.f, c.damage);
		ASSERT_GE(particleCount, 2u) << c.damage;
		EXPECT_EQ(particleTTL[0], c.ttl) << c.damage;
		EXPECT_EQ(particleTTL[1], 2 * c.ttl) << c.damage;
	}
}

TEST_F(FxTest, BeamColoursAndPairSpacing) {
	fxBeamBlaster(vecNew(0, 10, 0), vecNew(128, 10, 0), 1.f, 8.f);
	// Particles are stored in pairs, the first at even indices. The differences below are
	// unsigned, so a second colour darker than the first would wrap to a huge number and fail.
	const u32 c1 = particleRGBA[0], c2 = particleRGBA[1];
	EXPECT_EQ(c1 >> 24, 208u);
	EXPECT_GE(c1 & 0xFF, 224u);
	EXPECT_EQ(c2 & 0xFF, c1 & 0xFF);
	EXPECT_EQ((c2 >> 8 & 0xFF) - (c1 >> 8 & 0xFF), 32u);
	EXPECT_EQ((c2 >> 16 & 0xFF) - (c1 >> 16 & 0xFF), 32u);
	// Drawn back from the end; a size of 1 puts the pairs 1/8 block apart.
	EXPECT_EQ(glParticles[0].x, 128.f);
	EXPECT_EQ(glParticles[1].x, 128.f);
	// Index 2 is the first particle of the next pair, so this measures the gap between pairs, not
	// the one within a pair.
	EXPECT_FLOAT_EQ(glParticles[0].x - glParticles[2].x, 0.125f);
	EXPECT_EQ(glParticles[0].w, 12.f);
	EXPECT_EQ(particles[0].w, 1.f);
	EXPECT_EQ(particles[1].w, 0.5f);
	// The second of a pair moves the same way, 12/16 as fast.
	EXPECT_FLOAT_EQ(particles[1].x, particles[0].x * 0.75f);
}

// A step draws 512 pairs. At size 1 they are 1/8 block apart, so a step covers 64 blocks: 256
// blocks take four steps plus the one at the start, and 100 blocks take draws at 0, 64 and 128. At
// size 0.5 a step covers 32 blocks, so 64 blocks take three draws.
TEST_F(FxTest, BeamParticleCounts) {
	const struct {
		vec start, end;
		float size;
		u32 pairs;
		const char *what;
	} cases[] = {
		{{0, 0, 0}, {256, 0, 0}, 1.f, 5 * 512, "four whole steps, then the start itself"},
		{{0, 0, 0}, {0, 0, 100}, 1.f, 3 * 512, "past the start once, then stops"},
		{{0, 0, 0}, {0, 64, 0}, 0.5f, 3 * 512, "smaller beams take shorter steps"},
		{{5, 5, 5}, {5, 5, 5}, 1.f, 512, "an empty beam shows its pairs once"},
		{{0, 0, 0}, {30, 0, 0}, 0.f, 512, "a beam without a step too"},
		{{0, 0, 0}, {30, 0, 0}, NaN, 512, "and one whose size is not a number"},
		{{NaN, 0, 0}, {30, 0, 0}, 1.f, 512, "or whose start is not"},
	};
	for (const auto &c : cases) {
		particleReset();
		// With a size of zero or NaN the beam never advances toward its start, so the call
		// returning at all is part of what is tested.
		fxBeamBlaster(c.start, c.end, c.size, 8.f);
		EXPECT_EQ(particleCount, 2 * c.pairs) << c.what;
	}
}

TEST_F(FxTest, BleedingMakes64ParticlesPerPointOfDamage) {
	// Damage is signed, and a negative value must give no particles instead of wrapping into a
	// huge unsigned count.
	for (const auto &[damage, want] : {std::pair<i16, u32>{3, 192}, {1, 64}, {0, 0}, {-4, 0}}) {
		particleReset();
		fxBleeding(vecNew(7, 8, 9), damage);
		EXPECT_EQ(particleCount, want) << damage;
	}
	particleReset();
	fxBleeding(vecNew(7, 8, 9), 2);
	for (u32 i = 0; i < particleCount; i++) {
		EXPECT_EQ(glParticles[i].x, 7.f);
		EXPECT_EQ(glParticles[i].z, 9.f);
		EXPECT_LE(fabsf(particles[i].y), 0.06f);
		EXPECT_EQ(particleRGBA[i], 0xFF44AAFFu);
		EXPECT_EQ(particleTTL[i], 64);
	}
}

// Particles (main pool, smoke pool) and the set of colours and lifetimes an effect leaves.
struct made {
	u32 n, smoke;
	std::set<u32> colours;
	std::set<i32> ttls;
};
// Only the main pool feeds the sets; smoke is just counted. A set drops duplicates, so comparing
// it shows which values occurred, not how often or which colour went with which lifetime.
made look() {
	made m{particleCount, sparticleCount, {}, {}};
	for (u32 i = 0; i < particleCount; i++) m.colours.insert(particleRGBA[i]), m.ttls.insert(particleTTL[i]);
	return m;
}

TEST_F(FxTest, RecipesMakeTheirCountsColoursAndLifetimes) {
	blocks[3].colour[0] = 0xFF112233;
	blocks[3].colour[1] = 0xFF445566;
	const std::set<u32> blockColours{0xFF112233, 0xFF445566};
	const vec at{100, 50, 100};

	fxBlockBreak(at, 3, 0);
	made m = look();
	EXPECT_EQ(m.n, 1024u);
	EXPECT_EQ(m.colours, blockColours);
	EXPECT_EQ(m.ttls, std::set<i32>{96});
	for (u32 i = 0; i < m.n; i++) {
		// The particles are spread over the whole block cell whose low corner is the given place.
		EXPECT_TRUE(glParticles[i].x >= 100.f && glParticles[i].x <= 101.f);
		EXPECT_EQ(glParticles[i].w, 64.f);
	}

	particleReset();
	fxBlockBreak(at, 3, 7);
	m = look();
	EXPECT_EQ(m.n, 256u);
	EXPECT_EQ(m.ttls, std::set<i32>{256});

	particleReset();
	fxBlockBreak(at, 3, 1);   // burnt
	m = look();
	// The burnt block makes 128 particles and four further groups of 96, 512 in all. Its smoke
	// lives in a pool of its own and is not part of this number.
	EXPECT_EQ(m.n, 128u + 96u * 4u);
	EXPECT_EQ(m.smoke, 16u);
	EXPECT_EQ(m.ttls, (std::set<i32>{96, 128, 156, 172}));
	for (u32 i = 0; i < sparticleCount; i++) {
		// The mask asks for a zero top byte and for the bits of 0x101820 to be set; the remaining
		// colour bits may vary from one smoke particle to the next.
		EXPECT_EQ(sparticleRGBA[i] & 0xFF101820, 0x101820u) << "dark grey, fading in from alpha 0";
		EXPECT_EQ(sparticleTTL[i], 768);
		EXPECT_GT(sparticles[i].y, 0.f) << "rising";
	}

	particleReset();
	fxExplosionBlaster(at, 2.f);
	m = look();
	EXPECT_EQ(m.n, 1024u);
	EXPECT_EQ(m.colours, (std::set<u32>{0xFF964AC0, 0xFF7730A0}));
	for (u32 i = 0; i < m.n; i++) EXPECT_LE(fabsf(particles[i].x), 0.25f);

	particleReset();
	fxExplosionBomb(at, 1.f);
	m = look();
	EXPECT_EQ(m.n, 1024u + 768u + 512u + 256u);
	EXPECT_EQ(m.colours, (std::set<u32>{0xFF44AAFF, 0xFF0099FF, 0xFF0066CC, 0xFF082299}));
	EXPECT_EQ(m.ttls, (std::set<i32>{64, 78, 96, 128}));
	particleReset();
	// The count follows the strength: half of the 2560 above. The blaster explosion differs,
	// making 1024 at strength 2 here and at strength 1 in the install test.
	fxExplosionBomb(at, 0.5f);
	EXPECT_EQ(particleCount, 1280u);

	// Style 9 has no recipe of its own and must look like style 1. The style 3 colours are a base
	// with extra bits ORed in, so 0xFF50A0F0 with 0x010713 becomes 0xFF51A7F3.
	const struct {
		u16 style;
		std::set<u32> colours;
		i32 ttl;
	} hits[] = {
		{3, {0xFF50A0F0 | 0x010713, 0xFF50A0F0 | 0x031F39, 0xFF50A0F0 | 0x0F0B1B, 0xFF50A0F0 | 0x0C1D38}, 96},
		{2, {0xFF9F7830, 0xFFB05020}, 64},
		{1, {0xFF1F38EF, 0xFF60C8FF}, 64},
		{9, {0xFF1F38EF, 0xFF60C8FF}, 64},
	};
	for (const auto &h : hits) {
		particleReset();
		fxProjectileHit(h.style, at);
		m = look();
		EXPECT_EQ(m.n, 256u) << h.style;
		EXPECT_EQ(m.colours, h.colours) << h.style;
		EXPECT_EQ(m.ttls, std::set<i32>{h.ttl}) << h.style;
	}

	particleReset();
	fxRainDrop(at);
	m = look();
	EXPECT_EQ(m.n, 16u);
	EXPECT_EQ(m.colours, std::set<u32>{0xFFB05020});

	particleReset();
	fxBlockMine(100, 50, 100, 3);
	m = look();
	EXPECT_EQ(m.n, 4u);
	EXPECT_EQ(m.ttls, std::set<i32>{64});
	// Four draws may miss one of the two colours, so each colour is checked for membership instead
	// of comparing the sets.
	for (u32 c : m.colours) EXPECT_TRUE(blockColours.count(c)) << std::hex << c;
	for (u32 i = 0; i < 4; i++) EXPECT_EQ(particles[i].w, -0.8f);

	particleReset();
	character c{};
	c.pos = at;
	c.rot = {90, 0, 0};   // looking toward +x: the exhaust goes toward -x
	for (int t = 0; t < 30; t++) fxBoosterExhaust(&c);
	// The bounds allow three to four particles per call over the 30 calls.
	EXPECT_GE(particleCount, 90u);
	EXPECT_LE(particleCount, 120u);
	for (u32 i = 0; i < particleCount; i++) EXPECT_LE(particles[i].x, 0.f);

	EXPECT_EQ(blockTypeGetParticleColor(0), 0xFFFF00FFu);
	// The block table is global and the fixture resets only particles, so the borrowed entry is
	// cleared by hand.
	blocks[3] = {};
}

TEST_F(FxTest, ExplosionStrengthFromAMessageNeverFloodsThePool) {
	for (float s : {NaN, -3.f, 0.f}) {
		particleReset();
		fxExplosionBomb(vecZero(), s);
		EXPECT_EQ(particleCount, 0u) << s;
	}
	particleReset();
	// A count scaled from 1e30 fits no integer type, and converting it unbounded would be
	// undefined behaviour, so the strength has to be limited first.
	fxExplosionBomb(vecZero(), 1e30f);   // returns after a bounded number of particles
	EXPECT_GE(particleCount, PARTICLE_MAX - 1);
}

TEST_F(FxTest, InstallPointsTheSimulationsHooksAtTheRecipes) {
	// Cleared first, so a pointer found afterwards can only have come from fxInstall.
	effectServices = {};
	fxInstall();
	ASSERT_NE(effectServices.explosion, nullptr);
	effectServices.explosion(vecZero(), 1.f);
	EXPECT_EQ(particleCount, 2560u);
	particleReset();
	effectServices.projectileHit(2, vecZero());
	EXPECT_EQ(particleCount, 256u);
	particleReset();
	effectServices.blockBreak(1, 2, 3, 3);   // the hook's small puff
	EXPECT_EQ(particleCount, 256u);
	EXPECT_GE(glParticles[0].y, 2.f);
	particleReset();
	effectServices.explosionBlaster(vecZero(), 1.f);
	effectServices.beamBlaster(vecZero(), vecZero(), 1.f, 8.f);
	// The blaster explosion gives 1024, and the beam with equal ends gives its 512 pairs once,
	// another 1024.
	EXPECT_EQ(particleCount, 1024u + 1024u);
	ASSERT_NE(itemDropServices.smoke, nullptr);
	itemDropServices.smoke(vecNew(1, 2, 3), vecZero(), 16.f, 2.f, 0xFF44AAFF, 64);
	ASSERT_EQ(sparticleCount, 1u);
	EXPECT_EQ(sparticleTTL[0], 64);
	effectServices           = {};
	itemDropServices.smoke   = nullptr;
}

// The sounds of an effect play even when it makes no particles.
TEST(FxSoundTest, BleedingWithoutDamageStillPlaysBothSounds) {
	// SDL reads this variable when the audio subsystem starts, so it must be set before that; the
	// dummy driver needs no sound hardware.
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	lInit();
	clRoot = lispCoreRoot();
	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
	ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
	Mix_Init(MIX_INIT_OGG);
	Mix_AllocateChannels(32);
	sfxEnable = 1;
	character listener{};
	player = &listener;
	sfxInit();
	ASSERT_NE(sfxImpact, nullptr);
	particleReset();
	fxBleeding(vecNew(0, 0, 1), 0);
	EXPECT_EQ(particleCount, 0u);
	// Mix_Playing(-1) counts all playing channels, so a sound that never got a channel could pass
	// the check below if it were not stopped here.
	ASSERT_GE(sfxImpact->channel, 0);
	ASSERT_GE(sfxUngh->channel, 0);
	EXPECT_TRUE(Mix_Playing(sfxImpact->channel));
	EXPECT_TRUE(Mix_Playing(sfxUngh->channel));
	// The listener is a local, so the global pointer must not outlive this test.
	player = nullptr;
	// The sounds are freed while the mixer is still open, before Mix_CloseAudio takes it down.
	sfxFreeAll();
	sfxEnable = 0;
	Mix_CloseAudio();
	Mix_Quit();
	SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}   // namespace
