// The projectile and fire emitters: how many particles of which kind each style and fire strength
// makes, where the trails lie, the bolts' hum, and the fire's steps by elapsed simulation time.
#include "client/render/projectiledraw.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/game/particle.h"
#include "client/game/player.h"
#include "client/render/distance.h"
#include "client/render/firedraw.h"
#include "client/render/particlesink.h"
#include "client/render/worlddraw.h"
#include "common/game/character.h"
#include "common/game/projectile.h"
#include "common/game/weather.h"

namespace {

// Captures what the projectile and fire passes emit by putting recording functions in the particle
// sink and the hum hook. Each emission becomes one record in got, in call order, with a flag that
// tells smoke from the other particles. The fixture also replaces the render clock, so fire steps
// run only as far as a test moves the time. Tests fill the global projectile and fire lists, call
// the draw function, then check counts and fields; where particles are random, they check ranges
// or mask out the random bits.
struct emitted {
	bool smoke;
	vec pos, vel;
	float size, sizeChange;
	u32 rgba;
	i32 ttl;
};

struct EmitterTest : testing::Test {
	// Static because the hooks are plain function pointers: a lambda converts to one only if it
	// captures nothing, so it cannot reach members through this.
	static inline std::vector<emitted> got;
	static inline std::vector<float> hums;
	static inline u64 clock = 0;
	character *me           = nullptr;
	u64 (*savedClock)()     = nullptr;
	float savedDistance     = 0;
	i32 savedMsPerTick      = 0;
	// Taken when the fixture is constructed, which is before SetUp overwrites the sink. The clock,
	// distance and tick length are saved inside SetUp instead.
	particleSinkT savedSink = particleSink;
	void (*savedHum)(float) = projectileDrawHum;

	void SetUp() override {
		got.clear();
		hums.clear();
		particleSink.particleV = [](vec p, vec v, float s, float c, u32 rgba, i32 ttl) {
			got.push_back({false, p, v, s, c, rgba, ttl});
		};
		particleSink.sparticleV = [](vec p, vec v, float s, float c, u32 rgba, i32 ttl) {
			got.push_back({true, p, v, s, c, rgba, ttl});
		};
		projectileDrawHum = [](float v) { hums.push_back(v); };
		projectileListReset();
		fireListReset();
		fireDrawReset();
		characterListReset();
		me      = &characterList[characterCount++];
		me->pos = {1000.5f, 100.f, 1000.5f};
		player  = me;
		savedClock     = renderClockMs;
		clock          = 5000;
		renderClockMs  = [] { return clock; };
		savedDistance  = renderDistance;
		renderDistance = 64;
		savedMsPerTick = msPerTick;
		// With 4 ms to a tick, adding 4 to the clock is worth one fire step.
		msPerTick      = 4;
	}
	void TearDown() override {
		particleSink      = savedSink;
		projectileDrawHum = savedHum;
		renderClockMs     = savedClock;
		renderDistance    = savedDistance;
		msPerTick         = savedMsPerTick;
		player            = nullptr;
		projectileListReset();
		fireListReset();
		fireDrawReset();
		characterListReset();
	}
	static size_t count(bool smoke) {
		size_t n = 0;
		for (const emitted &e : got) n += e.smoke == smoke;
		return n;
	}
	// Appends a fire, so the order of calls fixes its index, and the index decides in which step
	// it is visited.
	static fire &addFire(u16 x, u16 y, u16 z, i16 strength) {
		fire &f = fireList[fireCount++];
		f       = fire{};
		f.x = x, f.y = y, f.z = z, f.strength = strength;
		return f;
	}
};

TEST_F(EmitterTest, ParticlesOfEachStyle) {
	struct {
		i16 style;
		size_t particles, smoke;
	} cases[] = {
		{PROJ_BLASTER, 10 + 80 + 2 + 1, 0}, {PROJ_GUARDIAN, 2, 0}, {PROJ_GUARDIAN_HOMING, 2, 0}, {PROJ_PELLET, 40 + 2 + 1, 0},
		{PROJ_FLAME, 4, 1},  {PROJ_WATER, 2, 0},   {0, 0, 0},  {7, 0, 0},  {-1, 0, 0},
	};
	for (const auto &c : cases) {
		projectileListReset();
		// With every lower slot empty, the projectile is found only if the pass looks at the slots
		// themselves and does not stop at the first free one.
		projectileList[8191] = {{1000, 100, 990}, {0, 0, 1}, 0, 0, c.style, 100};
		got.clear();
		projectileDrawAll();
		EXPECT_EQ(count(false), c.particles) << "style " << c.style;
		EXPECT_EQ(count(true), c.smoke) << "style " << c.style;
	}
}

TEST_F(EmitterTest, TrailsLieBehindAndTakeTheSlotsTint) {
	const vec pos = {1000, 100, 990}, vel = {0.5f, 0, -1};
	projectileList[5] = {pos, vel, 0, 0, PROJ_BLASTER, 100};
	projectileDrawAll();
	// The order is fixed: ten wide trail particles at 0..9, eighty narrow ones at 10..89, two
	// more, and the last at 92.
	ASSERT_EQ(got.size(), 93u);
	// Slot 5 takes the second tint.
	for (int k = 1; k <= 10; k++) {
		const emitted &e = got[k - 1];
		// Particle k lies 0.2 * k steps of velocity back: for k = 10, x is 1000 - 2 * 0.5 = 999
		// and z is 990 + 2 = 992. Floats near 1000 are about 0.00006 apart, hence the tolerance.
		EXPECT_NEAR(e.pos.x, pos.x - 0.2f * k * vel.x, 1e-4) << k;
		EXPECT_NEAR(e.pos.z, pos.z - 0.2f * k * vel.z, 1e-4) << k;
		EXPECT_LE(e.vel.x * e.vel.x, 0.001f * 0.001f);
		// The tint is combined with the base colour by OR, so it can only set bits: here the
		// result is 0xFF53BFF9.
		EXPECT_EQ(e.rgba, 0x031F39u | 0xFF50A0F0u);
		EXPECT_EQ(e.size, 156.f);
		EXPECT_EQ(e.ttl, 78);
	}
	for (int k = 1; k <= 80; k++) {
		const emitted &e = got[9 + k];
		// The dense trail is longer despite its smaller step: 80 * 0.075 = 6 steps of velocity,
		// which ends at z = 996.
		EXPECT_NEAR(e.pos.z, pos.z - 0.075f * k * vel.z, 1e-4) << k;
		EXPECT_EQ(e.vel.x, 0.f);
		EXPECT_EQ(e.vel.z, 0.f);
		EXPECT_EQ(e.rgba, 0x031F39u | 0xFF2060C0u);
	}
	EXPECT_EQ(got.back().rgba, 0x031F39u | 0xFF70B8FFu);
	EXPECT_EQ(got.back().pos.z, pos.z);

	// A pellet's trail has one random tint over its base colour, the same for all 40.
	projectileListReset();
	projectileList[0] = {pos, vel, 0, 0, PROJ_PELLET, 100};
	got.clear();
	projectileDrawAll();
	ASSERT_EQ(got.size(), 43u);
	for (int k = 0; k < 40; k++) {
		EXPECT_EQ(got[k].rgba, got[0].rgba);
		// The mask removes the bits a random tint may set. None of them overlap the base colour,
		// so the base must come through whole.
		EXPECT_EQ(got[k].rgba & ~0x070F3Fu, 0xFF2060C0u);
	}
	// A flame's smoke drifts up from a random point of the cell at the projectile.
	projectileListReset();
	projectileList[0] = {pos, vel, 0, 0, PROJ_FLAME, 100};
	got.clear();
	projectileDrawAll();
	const emitted &s = got.back();
	ASSERT_TRUE(s.smoke);
	EXPECT_GE(s.pos.x, pos.x);
	EXPECT_LT(s.pos.x, pos.x + 1.f);
	EXPECT_GT(s.vel.y, 0.f);
	// The same masking as for the pellet; the comparison also requires the top byte to be zero.
	EXPECT_EQ((s.rgba & ~0x03070Fu), 0x101820u);
	EXPECT_EQ(s.ttl, 384);
}

TEST_F(EmitterTest, TheNearestGuardianBoltSetsTheHum) {
	struct {
		const char *what;
		std::vector<std::pair<i16, float>> bolts;   // style and distance along z
		float want;
	} cases[] = {
		{"none", {}, 0.f},
		{"a bolt 28 blocks away", {{PROJ_GUARDIAN, 28}}, 100.f / 256.f},
		{"the nearer of two counts", {{PROJ_GUARDIAN, 100}, {PROJ_GUARDIAN_HOMING, 64}}, 64.f / 256.f},
		{"other styles do not hum", {{PROJ_BLASTER, 1}, {PROJ_FLAME, 2}}, 0.f},
		{"at 128 blocks and beyond: silent", {{PROJ_GUARDIAN, 128}, {PROJ_GUARDIAN, 300}}, 0.f},
	};
	for (const auto &c : cases) {
		projectileListReset();
		u32 slot = 7936;
		for (const auto &[style, d] : c.bolts)
			projectileList[slot++] = {vecAdd(me->pos, vecNew(0, 0, d)), {0, 0, 0}, 0, 0, style, 100};
		hums.clear();
		projectileDrawAll();
		// The hook is called once per pass even with no bolt in flight, so a hum that was sounding
		// gets a zero to end it.
		ASSERT_EQ(hums.size(), 1u) << c.what;
		EXPECT_NEAR(hums[0], c.want, 1e-6) << c.what;
	}
}

TEST_F(EmitterTest, FireStepsFollowTheClockAndVisitOneFireInSixteen) {
	addFire(1000, 100, 1000, 300);
	fireDrawAll();
	EXPECT_TRUE(got.empty()) << "the first frame only starts the clock";
	fireDrawAll();
	EXPECT_TRUE(got.empty()) << "no time has passed";

	// 64 steps: fire 0 flames in the four steps of calls 0, 16, 32, 48 (four particles each) and smokes in
	// the step of call 0.
	clock += 64 * 4;
	// 256 ms at 4 ms a tick make 64 steps, numbered 0 to 63. Fire 0 is visited in four of them,
	// giving 4 * 4 = 16 flames.
	fireDrawAll();
	EXPECT_EQ(count(false), 16u);
	EXPECT_EQ(count(true), 1u);
	for (const emitted &e : got) {
		EXPECT_GE(e.pos.x, 1000.f);
		EXPECT_LT(e.pos.x, 1001.f);
		EXPECT_GE(e.pos.y, 100.f);
		EXPECT_LT(e.pos.y, 101.f);
	}
	const emitted *smoke = nullptr, *first = &got[0];
	for (const emitted &e : got)
		if (e.smoke) smoke = &e;
	// Stops the test here if no smoke was recorded, as the checks below read through the pointer.
	ASSERT_NE(smoke, nullptr);
	EXPECT_NEAR(smoke->size, 0.03f, 1e-6);
	EXPECT_NEAR(smoke->sizeChange, 0.6f, 1e-6);
	EXPECT_EQ(smoke->ttl, 2048);
	EXPECT_NEAR(first->size, 3.f, 1e-6);
	EXPECT_NEAR(first->sizeChange, 1.5f, 1e-6);
	EXPECT_EQ(first->rgba, 0xFF60C8FFu);
	EXPECT_GT(first->vel.y, 0.009f);

	// A part of a tick waits for the rest of it: the clock advanced by whole ticks.
	got.clear();
	clock += 2;
	fireDrawAll();   // step of call 64: fire 0 again, flames and smoke
	// Only 2 of the tick's 4 ms have passed, yet its step runs already: four flames and one smoke.
	EXPECT_EQ(got.size(), 5u);
	got.clear();
	clock += 2;
	fireDrawAll();
	// These 2 ms complete the tick whose step ran above, so nothing more is due.
	EXPECT_TRUE(got.empty());
}

TEST_F(EmitterTest, FireStrengthAndRange) {
	struct {
		i16 strength;
		size_t flames;
	} cases[] = {{10, 1}, {63, 1}, {64, 2}, {128, 3}, {255, 3}, {256, 4}};
	for (const auto &c : cases) {
		fireListReset();
		// Starts the clock and the step count afresh, so the fire at index 0 is due in the first
		// step of every case.
		fireDrawReset();
		addFire(1000, 100, 1000, c.strength);
		// Emits nothing and only records the time; the next call, 4 ms later, runs the step being
		// tested.
		fireDrawAll();
		got.clear();
		clock += 4;
		fireDrawAll();
		EXPECT_EQ(count(false), c.flames) << c.strength;
		EXPECT_EQ(count(true), c.strength >= 256 ? 1u : 0u) << c.strength;
	}
	// Fires 0 and 16 share the first step's sixteenth; 1 waits for the next. One beyond the render distance on
	// any axis emits nothing; at it, it does.
	fireListReset();
	fireDrawReset();
	addFire(1000, 100, 1000, 10);
	addFire(1001, 100, 1000, 10);
	// Fillers that push the next fire to index 16, where it shares a step with fire 0.
	for (int i = 2; i < 16; i++) addFire(1000, 100, 1000, 0);
	addFire(1000, 100, 1064, 10);   // fire 16, at the distance
	addFire(1000, 100, 1064, 10);
	addFire(1000, 100, 1065, 10);   // fire 18, beyond it, in the step of fire 2
	fireDrawAll();
	got.clear();
	clock += 4;
	fireDrawAll();
	ASSERT_EQ(count(false), 2u + 0u);
	// Records follow the order of the list: fire 0 in the cell at z 1000, then fire 16 at z 1064.
	EXPECT_LT(got[0].pos.z, 1001.f);
	EXPECT_GE(got[1].pos.z, 1064.f);
	clock += 4;
	got.clear();
	fireDrawAll();
	ASSERT_EQ(count(false), 2u) << "fire 1 and fire 17";
	clock += 4;
	got.clear();
	fireDrawAll();
	EXPECT_EQ(count(false), 1u) << "fire 2 (of strength 0, whose flame has no size), not fire 18";
}

TEST_F(EmitterTest, IntoTheGamesParticlePoolsByDefault) {
	// Puts back the sink found before SetUp, so the emissions land in the real pools and got stays
	// out of it.
	particleSink = savedSink;
	particleReset();
	projectileList[3] = {{1000, 100, 990}, {0, 0, 1}, 0, 0, PROJ_FLAME, 100};
	projectileDrawAll();
	EXPECT_EQ(particleCount, 4u);
	EXPECT_EQ(sparticleCount, 1u);
	projectileListReset();
	addFire(1000, 100, 1000, 300);
	fireDrawAll();
	clock += 4;
	fireDrawAll();
	// The fire adds four flames and one smoke to what the projectile left: 4 + 4 = 8 and 1 + 1 =
	// 2.
	EXPECT_EQ(particleCount, 8u);
	EXPECT_EQ(sparticleCount, 2u);
	EXPECT_EQ(sparticleTTL[1], 2048);
	// TearDown does not empty the particle pools, so this test, the one that fills them, does it
	// itself.
	particleReset();
}

}   // namespace
