// The rain pass: where the drizzle around the player lands (heights, rings, the cloud overhead, the chance of
// a try), and what the drawing uploads and draws, with the sub-data rule and the depth writes.
#include "client/render/raindraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/game/player.h"
#include "client/render/gfx.h"
#include "client/render/matrix.h"
#include "client/render/shader.h"
#include "common/game/character.h"
#include "common/game/noise.h"
#include "common/game/rain.h"
#include "common/game/rng.h"
#include "common/game/weather.h"
#include "tests/client/render/fakegl.h"

namespace {

struct RainDrawTest : testing::Test {
	character me{};
	void SetUp() override {
		fakeGLInstall();
		fakeGLUniforms = {{"matMVP", 1}, {"sizeMul", 2}};
		shaderInit();
		rainReset();
		weatherReset();
		memset(cloudTex, 255, sizeof(noiseMap));   // overcast
		cloudDensityMin = 154;
		RNGValue        = 99;
		rainInitGfx();
		me      = character{};
		me.zoom = 1.f;
		player  = &me;
		matIdentity(matView);
		matIdentity(matProjection);
		fakeGLCalls.clear();
	}
	void TearDown() override {
		player        = nullptr;
		gfxUseSubData = false;
		rainReset();
		weatherReset();
		memset(cloudTex, 0, sizeof(noiseMap));
		shaderFreeAll();
	}
	// One drop from the server, as rain starts: the drizzle joins only while drops fall.
	static void serverDrop() { rainNew(vecNew(0, 5000, 0)); }
};

// x modulo 256 by flooring, independent of the truncation the pass uses on non-negative values.
int wrap256(float v) { return ((int)std::floor(v) % 256 + 256) % 256; }

TEST_F(RainDrawTest, DrizzleFallsFromEightHeightsOverFourRings) {
	const struct {
		float y;
		int firstLevel;
	} cases[] = {
		{41.99f, -480},   // layer 0: the first heights lie below the world
		{600.f, 32},      // layer 2 (512..767)
		{1023.f, 32},     // layer 3 rounds down to the even layer below
		{1024.f, 544},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.y);
		rainReset();
		serverDrop();
		rainIntensity = 255;   // every try passes its chance
		const vec p   = vecNew(1000.f, c.y, 2000.f);
		rainFakeDrops(p);
		ASSERT_EQ(rainCount, 1u + 8 * 4 * 32);
		std::map<int, int> perLevel;
		for (u32 i = 1; i < rainCount; i++) {
			const rainDrop &d = glRainDrops[i];
			perLevel[(int)d.pos.y]++;
			EXPECT_EQ(d.size, 256.f);
			// Try k of a level belongs to ring k / 32.
			const float R = 48.f * (float)(1 << (((i - 1) % 128) / 32));
			EXPECT_LE(std::fabs(d.pos.x - p.x), R);
			EXPECT_LE(std::fabs(d.pos.z - p.z), R);
		}
		ASSERT_EQ(perLevel.size(), 8u);
		int want = c.firstLevel;
		for (const auto &[y, n] : perLevel) {
			EXPECT_EQ(y, want);
			EXPECT_EQ(n, 128);
			want += 256;
		}
	}
}

TEST_F(RainDrawTest, DrizzleOnlyUnderCloudsWhileItRainsAndDropsFall) {
	const struct {
		const char *what;
		bool serverDrops;
		u8 intensity;
		u8 cloudTexel;
		u32 added;
	} cases[] = {
		{"dry", true, 0, 255, 0},
		{"no drop falling yet", false, 255, 255, 0},
		{"clear sky", true, 255, 153, 0},
		{"clouds just at the threshold", true, 255, 154, 1024},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		rainReset();
		if (c.serverDrops) serverDrop();
		const u32 before = rainCount;
		rainIntensity    = c.intensity;
		memset(cloudTex, c.cloudTexel, sizeof(noiseMap));
		rainFakeDrops(vecNew(1000.f, 40.f, 2000.f));
		EXPECT_EQ(rainCount - before, c.added);
	}
}

TEST_F(RainDrawTest, ATryPassesWhenTheLowByteOfItsDrawIsAtMostTheIntensity) {
	const struct {
		u8 intensity;
		u32 lo, hi;   // (intensity + 1) / 256 of 1024 tries, give or take
	} cases[] = {{1, 1, 30}, {63, 200, 312}, {127, 440, 584}};
	for (const auto &c : cases) {
		SCOPED_TRACE((int)c.intensity);
		rainReset();
		serverDrop();
		rainIntensity = c.intensity;
		rainFakeDrops(vecNew(1000.f, 40.f, 2000.f));
		EXPECT_GE(rainCount - 1, c.lo);
		EXPECT_LE(rainCount - 1, c.hi);
	}
}

TEST_F(RainDrawTest, DrizzleFollowsTheCloudTextureShiftedByTheWind) {
	// Clouds over texture rows a < 128 (the x axis) only; the offset moves them.
	memset(cloudTex, 0, sizeof(noiseMap));
	for (int a = 0; a < 128; a++) memset(cloudTex[a], 200, 256);
	cloudOff = vecNew(37.75f, 0.f, 141.5f);
	serverDrop();
	rainIntensity = 255;
	rainFakeDrops(vecNew(1000.f, 40.f, 2000.f));
	ASSERT_GT(rainCount, 1u + 300);
	ASSERT_LT(rainCount, 1u + 724) << "about half the area is overcast";
	for (u32 i = 1; i < rainCount; i++) EXPECT_LT(wrap256(glRainDrops[i].pos.x - cloudOff.x), 128) << i;
}

TEST_F(RainDrawTest, StartUpMakesOneBufferWithThePositionInput) {
	fakeGLInstall();
	rainInitGfx();
	EXPECT_EQ(fakeGLCallsOf("GenVertexArrays").size(), 1u);
	EXPECT_EQ(fakeGLCallsOf("GenBuffers").size(), 1u);
	const auto enabled = fakeGLCallsOf("EnableVertexAttribArray");
	ASSERT_EQ(enabled.size(), 1u);
	EXPECT_EQ(enabled[0].args[0], 0);
	EXPECT_EQ(rainVBOSize, 0u);
}

TEST_F(RainDrawTest, NoDropsDrawNothing) {
	rainDrawAll();
	EXPECT_TRUE(fakeGLCalls.empty());
}

TEST_F(RainDrawTest, TheStoreGoesUpAsItLiesAndDrawsAsPointsWithoutDepthWrites) {
	for (u32 i = 0; i < 5; i++) rainNew(vecNew((float)i, 300.f, 7.f));
	me.aimFade = 0.5f, me.zoom = 4.f;
	// The frame's camera, not whatever the last pass left in matMVP.
	matPerspective(matProjection, 1.f, 1.5f, 0.165f, 160.f);
	matView[12] = -3.f, matView[14] = 9.f;
	float want[16];
	matMul(want, matView, matProjection);
	for (float &m : matMVP) m = 7.f;
	rainDrawAll();
	const auto mvp = fakeGLCallsOf("UniformMatrix4fv");
	ASSERT_EQ(mvp.size(), 1u);
	ASSERT_EQ(mvp[0].data.size(), sizeof want);
	EXPECT_EQ(memcmp(mvp[0].data.data(), want, sizeof want), 0);

	const auto programs = fakeGLCallsOf("UseProgram");
	ASSERT_EQ(programs.size(), 1u);
	EXPECT_EQ(programs[0].args[0], sRain->program);
	const auto sizeMul = fakeGLCallsOf("Uniform1f");
	ASSERT_EQ(sizeMul.size(), 1u);
	EXPECT_EQ(sizeMul[0].args[1], 3.0);

	const auto vaos = fakeGLCallsOf("BindVertexArray");
	ASSERT_EQ(vaos.size(), 1u);
	EXPECT_EQ(vaos[0].args[0], rainVAO);
	const auto bufs = fakeGLCallsOf("BindBuffer");
	ASSERT_EQ(bufs.size(), 1u);
	EXPECT_EQ(bufs[0].args, (std::vector<double>{GL_ARRAY_BUFFER, (double)rainVBO}));
	const auto uploads = fakeGLCallsOf("BufferData");
	ASSERT_EQ(uploads.size(), 1u);
	ASSERT_EQ(uploads[0].data.size(), 5u * 16u);
	EXPECT_EQ(memcmp(uploads[0].data.data(), glRainDrops, 80), 0);
	EXPECT_EQ(uploads[0].args[3], GL_DYNAMIC_DRAW);
	const auto attrs = fakeGLCallsOf("VertexAttribPointer");
	ASSERT_EQ(attrs.size(), 1u);
	EXPECT_EQ(attrs[0].args, (std::vector<double>{0, 4, GL_FLOAT, GL_FALSE, 0, 0}));
	const auto draws = fakeGLCallsOf("DrawArrays");
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].args, (std::vector<double>{GL_POINTS, 0, 5}));
	EXPECT_EQ(rainVBOSize, 5u);

	std::vector<std::string> n;
	for (const fakeGLCall &c : fakeGLCalls) n.push_back(c.fn);
	const auto masks = fakeGLCallsOf("DepthMask");
	ASSERT_EQ(masks.size(), 2u);
	EXPECT_EQ(masks[0].args[0], GL_FALSE);
	EXPECT_EQ(masks[1].args[0], GL_TRUE);
	const auto draw = std::find(n.begin(), n.end(), "DrawArrays");
	EXPECT_NE(std::find(n.begin(), draw, "DepthMask"), draw) << "depth writes off before the draw";
	EXPECT_NE(std::find(draw, n.end(), "DepthMask"), n.end()) << "and on again after it";
}

TEST_F(RainDrawTest, TheBufferGrowsOnDemandAndSubDataReplacesWhatFits) {
	const struct {
		bool subData;
		u32 count;
		bool replaced;
		u32 sizeAfter;
	} frames[] = {
		{true, 5, false, 5},    // nothing allocated yet
		{true, 3, true, 5},     // fits: replaced in place, the size stays
		{true, 5, true, 5},     // exactly fits
		{true, 8, false, 8},    // grows
		{false, 2, false, 2},   // without sub-data every upload allocates anew
	};
	for (const auto &f : frames) {
		rainReset();
		for (u32 i = 0; i < f.count; i++) rainNew(vecZero());
		gfxUseSubData = f.subData;
		fakeGLCalls.clear();
		rainDrawAll();
		const auto sub = fakeGLCallsOf("BufferSubData");
		EXPECT_EQ(sub.size(), f.replaced ? 1u : 0u) << f.count;
		if (f.replaced && !sub.empty()) {
			EXPECT_EQ(sub[0].data.size(), f.count * 16u);
		}
		EXPECT_EQ(fakeGLCallsOf("BufferData").size(), f.replaced ? 0u : 1u) << f.count;
		EXPECT_EQ(rainVBOSize, f.sizeAfter) << f.count;
	}
}

}   // namespace
