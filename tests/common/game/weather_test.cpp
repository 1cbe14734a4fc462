// The weather rules both programs step: rain rising and falling with the clouds and its 8-bit bounds, the
// threshold following its goal, the wind easing toward its goal and the cloud offset wrapping.
#include "common/game/rng.h"
#include "common/game/weather.h"

#include <gtest/gtest.h>

namespace {

struct WeatherTest : testing::Test {
	void SetUp() override {
		weatherReset();
		RNGValue = 1;
	}
	// The shared part of one weather step, as the client runs it.
	static void step() {
		const u32 t = weatherCounter;
		weatherClampClouds();
		weatherRainRules(t);
		weatherDrift(t);
		weatherCounter++;
	}
};

TEST_F(WeatherTest, RainUnderDenseCloudsRisesByOneEvery512Steps) {
	rainIntensity   = 5;
	cloudDensityMin = cloudGDensityMin = 150;
	for (int k = 1; k <= 4; k++) {
		for (int t = 0; t < 512; t++) step();
		EXPECT_EQ(rainIntensity, 5 + k) << "after " << k * 512 << " steps";
		EXPECT_LT(cloudDensityMin, 160);   // rain thins the clouds only slowly
	}
}

TEST_F(WeatherTest, RainRulesAtTheirStepsAndBounds) {
	struct Row {
		const char *what;
		u32 t;
		u8 rain, density, goal;
		u8 rainAfter, goalAfter;
		bool raised;
	} rows[] = {
	    {"dense clouds add rain", 1, 5, 150, 150, 6, 150, false},
	    {"the rise stops at 255", 513, 255, 150, 150, 255, 150, false},
	    {"thin clouds take rain", 1, 5, 170, 170, 4, 170, false},
	    {"thin clouds take more at 3 mod 64", 67, 5, 181, 181, 4, 181, false},
	    {"not thin enough", 67, 5, 180, 180, 5, 180, false},
	    {"heavy rain thins the goal", 2, 255, 150, 150, 255, 151, true},
	    {"the goal stops at 255", 258, 255, 150, 255, 255, 255, false},
	    {"no rules while dry", 1, 0, 150, 150, 0, 150, false},
	    {"other steps change nothing", 5, 5, 150, 150, 5, 150, false},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		RNGValue         = 1;   // its next draw's low byte is below 255
		rainIntensity    = r.rain;
		cloudDensityMin  = r.density;
		cloudGDensityMin = r.goal;
		EXPECT_EQ(weatherRainRules(r.t), r.raised);
		EXPECT_EQ(rainIntensity, r.rainAfter);
		EXPECT_EQ(cloudGDensityMin, r.goalAfter);
	}
}

TEST_F(WeatherTest, CloudsFollowTheirGoalAndAreNeverBelow128) {
	cloudDensityMin  = 100;
	cloudGDensityMin = 131;
	step();   // t 0: clamped to 128, then one toward the goal
	EXPECT_EQ(cloudDensityMin, 129);
	for (int t = 1; t < 256; t++) step();
	EXPECT_EQ(cloudDensityMin, 129);
	step();
	EXPECT_EQ(cloudDensityMin, 130);
	cloudGDensityMin = 128;
	for (int t = 0; t < 512; t++) step();
	EXPECT_EQ(cloudDensityMin, 128);
}

TEST_F(WeatherTest, WindEasesToItsGoalAndCarriesTheWrappingClouds) {
	windGVel = {0.2f, 0.f, -0.2f};
	windVel  = windGVel;
	cloudOff = {255.9f, 10.f, 0.1f};
	weatherDrift(1);
	EXPECT_NEAR(cloudOff.x, 0.1f, 1e-4f);
	EXPECT_NEAR(cloudOff.z, 255.9f, 1e-4f);
	EXPECT_EQ(cloudOff.y, 10.f);

	windVel  = {0.f, 0.f, 0.f};
	windGVel = {0.256f, 0.f, 0.f};
	weatherDrift(1);
	EXPECT_FLOAT_EQ(windVel.x, 0.001f);
	for (int i = 0; i < 4000; i++) weatherDrift(1);
	EXPECT_NEAR(windVel.x, 0.256f, 1e-5f);
}

TEST_F(WeatherTest, StartUpWeather) {
	RNGValue = 42;
	weatherInit();
	RNGValue     = 42;
	const vec v  = vecRng();
	EXPECT_EQ(windGVel.x, v.x / 512.f);
	EXPECT_EQ(windGVel.y, 0.f);
	EXPECT_EQ(windGVel.z, v.z / 512.f);
	EXPECT_EQ(windVel.x, windGVel.x);
	EXPECT_EQ(cloudDensityMin, 154);
	EXPECT_EQ(cloudGDensityMin, 154);
	EXPECT_EQ(rainIntensity, 0);
}

}   // namespace
