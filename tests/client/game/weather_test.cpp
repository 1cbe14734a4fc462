// The client's rain and weather passes over its own world store: a drop falls through open air and is
// removed below 0, splashes on a block, vanishes over a chungus that is not loaded; the weather step
// follows the shared rules.
#include "client/game/weather.h"
#include "client/game/world.h"
#include "common/game/rng.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<vec> splashes;

struct ClientRainTest : testing::Test {
	void SetUp() override {
		worldInit();
		rainReset();
		weatherReset();
		splashes.clear();
		rainSplashFx = [](vec p) { splashes.push_back(p); };
		world[3][0][3] = chungusNew(3, 0, 3);   // blocks 768..1023 of x and z, 0..255 of y
	}
	void TearDown() override { rainSplashFx = nullptr; }
};

TEST_F(ClientRainTest, ADropFromY100FallsBelow0After464TicksAndIsRemoved) {
	rainNew(vec{1000.5f, 100.f, 1000.5f});
	for (int t = 1; t < 464; t++) {
		rainUpdateAll();
		ASSERT_EQ(rainCount, 1u) << "tick " << t;
	}
	EXPECT_GT(glRainDrops[0].pos.y, 0.f);
	EXPECT_NEAR(glRainDrops[0].pos.x, 1000.5f, 1e-6f);   // no wind, no drift
	rainUpdateAll();
	EXPECT_EQ(rainCount, 0u);
	EXPECT_TRUE(splashes.empty());
}

TEST_F(ClientRainTest, ADropSplashesOnABlockAndVanishesOverAnUnloadedChungus) {
	worldSetB(1000, 40, 1000, 3);
	rainNew(vec{1000.5f, 41.05f, 1000.5f});   // in the block after one step
	rainNew(vec{1500.5f, 40.5f, 1000.5f});    // chungus (5, 0, 3) is not loaded
	rainNew(vec{900.5f, 40.5f, 900.5f});      // open air
	rainUpdateAll();
	ASSERT_EQ(rainCount, 1u);
	EXPECT_EQ(glRainDrops[0].pos.x, 900.5f);
	ASSERT_EQ(splashes.size(), 1u);
	EXPECT_EQ(splashes[0].x, 1000.5f);
	EXPECT_LT(splashes[0].y, 41.f);
}

TEST_F(ClientRainTest, WindCarriesTheDropsAndTheWeatherStepFollowsTheRules) {
	windVel = windGVel = {0.04f, 0.f, 0.f};
	rainNew(vec{800.5f, 200.f, 800.5f});
	rainUpdateAll();
	EXPECT_FLOAT_EQ(glRainDrops[0].pos.x, 800.54f);
	EXPECT_FLOAT_EQ(rainDrops[0].vel.x, 0.04f + 0.04f * 0.025f);

	rainIntensity   = 5;
	cloudDensityMin = cloudGDensityMin = 150;
	RNGValue        = 3;
	for (int t = 0; t < 512; t++) weatherUpdateAll();
	EXPECT_EQ(rainIntensity, 6);
	EXPECT_EQ(weatherCounter, 512u);
}

}   // namespace
