// The server's weather pass and rain: a seeded walk of the weather is golden, rain starts from a dry
// state only at 4096-pass boundaries, drops spawn only over chunguses in memory of even y under dense
// clouds, and a drop that reaches a block weakens fires, greens dry grass and is removed.
#include "common/game/blockid.h"
#include "common/game/noise.h"
#include "server/sim/rain.h"
#include "server/sim/weathersync.h"
#include "tick_fixture.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

struct ServerWeatherTest : ServerWorldTest {
	void SetUp() override {
		ServerWorldTest::SetUp();
		weatherReset();
		rainReset();
		memset(cloudTex, 0, sizeof(noiseMap));
	}
	void (*savedSplash)(int, int, int) = rainSplashFire;
	void TearDown() override { rainSplashFire = savedSplash; }
};

TEST_F(ServerWeatherTest, ASeededWeatherWalkIsGolden) {
	RNGValue        = 0x5EED;
	cloudDensityMin = cloudGDensityMin = 140;
	windVel = windGVel = {0.001f, 0.f, -0.001f};
	cloudOff           = {10.f, 0.f, 20.f};
	u32 rainyPasses = 0, maxRain = 0;
	for (u32 t = 0; t < (1u << 21); t++) {
		weatherUpdateAll();
		rainyPasses += rainIntensity > 0;
		if (rainIntensity > maxRain) maxRain = rainIntensity;
	}
	EXPECT_EQ(weatherCounter, 1u << 21);
	// Rain came and went again.
	EXPECT_EQ(rainyPasses, 72705u);
	EXPECT_EQ(maxRain, 72u);
	EXPECT_EQ(rainIntensity, 0);
	EXPECT_EQ(cloudDensityMin, 144);
	EXPECT_EQ(cloudGDensityMin, 144);
	EXPECT_EQ(windGVel.x, -0x1.cc93d8p-11f);
	EXPECT_EQ(windGVel.y, 0.f);
	EXPECT_EQ(windGVel.z, 0x1.66796p-13f);
	EXPECT_EQ(cloudOff.x, 0x1.253ab6p+6f);
	EXPECT_EQ(cloudOff.z, 0x1.53030ep+7f);
	EXPECT_EQ(RNGValue, 0x600340f19e87eb4eull);
}

TEST_F(ServerWeatherTest, RainStartsFromDryOnlyAt4096PassBoundariesAndMoreOftenUnderDenserClouds) {
	RNGValue = 11;
	cloudDensityMin = cloudGDensityMin = 140;
	u32 t = 0;
	while (rainIntensity == 0 && t < (1u << 22)) {
		weatherUpdateAll();
		t++;
	}
	ASSERT_EQ(rainIntensity, 1);
	EXPECT_EQ((t - 1) % 4096, 0u);   // the pass that started it

	// One boundary pass each, from many states of the generator: a chance of 1 in 4 at 135 and below,
	// 1 in 2^(d - 134) above, none at 150.
	struct Row {
		u8 density;
		u32 lo, hi;
	} rows[] = {{128, 40, 90}, {135, 40, 90}, {137, 16, 50}, {140, 0, 12}, {150, 0, 0}};
	for (const Row &r : rows) {
		u32 starts = 0;
		RNGValue   = 99;
		for (int k = 0; k < 256; k++) {
			rainIntensity   = 0;
			cloudDensityMin = cloudGDensityMin = r.density;
			weatherCounter  = 4096u * u32(k + 1);
			weatherUpdateAll();
			starts += rainIntensity == 1;
		}
		EXPECT_GE(starts, r.lo) << int(r.density);
		EXPECT_LE(starts, r.hi) << int(r.density);
	}
}

TEST_F(ServerWeatherTest, DropsSpawnOverChungusesInMemoryOfEvenYUnderDenseClouds) {
	chungus *even = place(130, 2, 130);
	place(131, 3, 130);               // odd y: never
	chungus *gone = place(132, 2, 130);
	world.chungi[132][2][130] = nullptr;   // freed: its record stays below the high-water mark
	gone->nextFree   = chungusFirstFree;
	chungusFirstFree = gone;
	memset(cloudTex, 200, sizeof(noiseMap));
	rainIntensity = 255;   // every draw's low byte is at most 255
	struct Row {
		u8 density;
		u32 drops;
	} rows[] = {{150, 0}, {183, 0}, {184, 1}, {255, 1}};
	for (const Row &r : rows) {
		rainReset();
		cloudDensityMin = r.density;
		weatherDoRain();
		ASSERT_EQ(rainCount, r.drops) << int(r.density);
		if (r.drops == 0) continue;
		const vec p = glRainDrops[0].pos;
		EXPECT_EQ(int(p.x) >> 8, even->x);
		EXPECT_EQ(p.y, 2 * 256 + 32.f);
		EXPECT_EQ(int(p.z) >> 8, even->z);
	}
	rainReset();
	rainIntensity = 0;
	weatherDoRain();
	EXPECT_EQ(rainCount, 0u);
}

std::vector<std::array<int, 3>> fireSplashes;

TEST_F(ServerWeatherTest, ASplashWeakensFiresGreensDryGrassAndRemovesTheDrop) {
	rainSplashFire = [](int x, int y, int z) { fireSplashes.push_back({x, y, z}); };
	fireSplashes.clear();
	place(130, 2, 130);
	const int X = 130 * 256 + 50, Y = 2 * 256 + 10, Z = 130 * 256 + 50;
	for (int dx = -2; dx <= 2; dx++)
		for (int dz = -2; dz <= 2; dz++) set(X + dx, Y, Z + dz, BLOCK_DRY_GRASS);
	RNGValue = 5;
	rainNew(vec{X + 0.5f, Y + 1.05f, Z + 0.5f});   // in the grass after one step
	rainNew(vec{X + 0.5f, Y + 30.f, Z + 0.5f});     // still falling
	rainUpdateAll();
	ASSERT_EQ(rainCount, 1u);
	EXPECT_EQ(glRainDrops[0].pos.y, Y + 30.f - 0.1f);
	ASSERT_EQ(fireSplashes.size(), 1u);
	EXPECT_EQ(fireSplashes[0], (std::array<int, 3>{X, Y, Z}));
	int greened = 0;
	for (int dx = -2; dx <= 2; dx++) {
		for (int dz = -2; dz <= 2; dz++) {
			const u8 b = worldGetB(X + dx, Y, Z + dz);
			const bool inCube = dx >= -1 && dx <= 1 && dz >= -1 && dz <= 1;
			if (!inCube) EXPECT_EQ(b, BLOCK_DRY_GRASS) << dx << " " << dz;
			else greened += b == BLOCK_GRASS;
		}
	}
	EXPECT_GT(greened, 0);   // 1 in 2 for each of the nine
	EXPECT_LT(greened, 9);
}

TEST_F(ServerWeatherTest, ADropOverAChungusNotInMemoryIsRemovedWithoutASplashOrGeneration) {
	rainSplashFire = [](int x, int y, int z) { fireSplashes.push_back({x, y, z}); };
	fireSplashes.clear();
	rainNew(vec{140 * 256 + 5.5f, 2 * 256 + 3.f, 140 * 256 + 5.5f});
	rainNew(vec{-3.f, 10.f, 5.f});   // outside the world
	rainUpdateAll();
	EXPECT_EQ(rainCount, 0u);
	EXPECT_TRUE(fireSplashes.empty());
	EXPECT_EQ(world.chungi[140][2][140], nullptr);
}

}   // namespace
