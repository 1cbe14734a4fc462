// The frame: sky and light by time of day, the HSV conversion, the meshing budget, field of view, projection,
// shake, first- and third-person cameras, frame statistics, the screenshot file and the order of a frame.
#include "client/render/frame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/game/player.h"
#include "client/game/world.h"
#include "client/render/distance.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "common/game/weather.h"
#include "client/render/gfx.h"
#include "client/render/hsv.h"
#include "client/render/matrix.h"
#include "client/render/screenshot.h"
#include "client/render/worlddraw.h"
#include "common/game/character.h"
#include "common/platform/clock.h"
#include "tests/client/render/fakegl.h"
#include "tests/support/process.h"

namespace {

TEST(Sky, ColoursAndLightByTimeOfDay) {
	struct Case {
		u32 time;
		u8 density;
		float sky, world, sun;
		u8 r, g, b;
	};
	const Case cases[] = {
		{524288, 154, 1, 1, 360, 132, 166, 255},   // noon, the start-up time
		{0, 154, 0, 0.3f, 180, 12, 15, 24},        // midnight: the sun below the camera
		{524288 + (1u << 20), 154, 1, 1, 360, 132, 166, 255},   // only the time of day counts
		{524288, 32, 1, 1, 360, 255, 255, 255},    // no saturation: grey at full value
	};
	for (const Case &c : cases) {
		const skyColour s = skyAt(c.time, c.density);
		EXPECT_FLOAT_EQ(s.skyBrightness, c.sky) << c.time;
		EXPECT_FLOAT_EQ(s.worldBrightness, c.world) << c.time;
		EXPECT_NEAR(s.sunAngle, c.sun, 1e-3) << c.time;
		EXPECT_EQ(s.r, c.r) << c.time;
		EXPECT_EQ(s.g, c.g) << c.time;
		EXPECT_EQ(s.b, c.b) << c.time;
	}
}

TEST(Sky, HsvRegions) {
	struct Case {
		u8 v, s, h;
		u32 rgb;
	};
	const Case cases[] = {
		{255, 0, 99, 0xFFFFFF00}, {255, 122, 160, 0x84A6FF00}, {200, 255, 0, 0xC8000000},
		{255, 255, 43, 0xFEFF0000}, {255, 255, 255, 0xFF000F00}, {24, 122, 160, 0x0C0F1800},
	};
	for (const Case &c : cases) EXPECT_EQ(hsvToRGB(c.v, c.s, c.h), c.rgb) << (int)c.v << " " << (int)c.s << " " << (int)c.h;
}

TEST(Frame, MeshingBudgetIsAQuarterOfARefreshAnUnknownRateCountsAsSixty) {
	const int cases[][2] = {{60, 4}, {144, 1}, {30, 8}, {0, 4}, {-1, 4}};
	for (const auto &c : cases) EXPECT_EQ(frameMeshingBudget(c[0]), (u32)c[1]) << c[0];
}

TEST(Frame, FieldOfViewFollowsSpeedAndSnaps) {
	frameReset();
	character c{};
	for (int i = 0; i < 200; i++) calcFOV(&c);
	EXPECT_EQ(gfxCurFOV, 90.f);
	c.vel = {0, -2, 0};   // falling fast: target 90 + 1.975 * 40 = 169
	calcFOV(&c);
	EXPECT_NEAR(gfxCurFOV, 90 + 79 / 8.f, 1e-4);
	for (int i = 0; i < 200; i++) calcFOV(&c);
	EXPECT_NEAR(gfxCurFOV, 169, 0.2);
	c.vel = {0, -3, 0};   // target 209: capped
	for (int i = 0; i < 200; i++) calcFOV(&c);
	EXPECT_EQ(gfxCurFOV, 170.f);
	c.vel = {0.02f, 0, 0};   // below the threshold speed: back to 90
	for (int i = 0; i < 200; i++) calcFOV(&c);
	EXPECT_EQ(gfxCurFOV, 90.f);
}

TEST(Frame, ProjectionWithZoomedAimAndTheSkyPlanes) {
	frameReset();
	setRenderDistance(384);
	screenWidth = 800, screenHeight = 600;
	character c{};
	c.aimFade = 1, c.zoom = 2;   // a third of the field of view
	calcProjection(&c);
	const float t = tanf(15.f * matDegToRad);
	EXPECT_NEAR(matProjection[5], 1 / t, 1e-4);
	EXPECT_NEAR(matProjection[0], 1 / (t * 800.f / 600.f), 1e-4);
	EXPECT_NEAR(matProjection[10], -(384 + 32.165f) / (384 + 31.835f), 1e-6);
	EXPECT_NEAR(matProjection[14], -0.33f * 416 / (384 + 31.835f), 1e-6);
	EXPECT_NEAR(matSkyProjection[10], -1.0004884f, 1e-6);
	EXPECT_NEAR(matSkyProjection[14], -2.0004885f, 1e-6);
	EXPECT_EQ(matSkyProjection[5], matProjection[5]);
}

// Where the view matrix puts a world point.
vec viewOf(const float m[16], vec p) {
	return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
	        m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

TEST(Frame, CamerasFirstAndThirdPerson) {
	frameReset();
	struct Case {
		bool third;
		vec pos, rot;
		float yoff;
		vec eye;
	};
	const Case cases[] = {
		{false, {10.25f, 20.5f, -3.75f}, {30, 10, 0}, 0.25f, {10.25f, 21.25f, -3.75f}},
		{true, {10.25f, 20.5f, -3.75f}, {0, 90, 0}, 0.25f, {10.25f, 22.f, -3.75f}},   // straight down: 1 above
		{true, {5, 5, 5}, {0, 0, 0}, 0, {5, 5.5f, 6}},                                // looking to -z: 1 behind
	};
	for (const Case &k : cases) {
		optionThirdPerson = k.third;
		character c{};
		c.pos  = k.pos;
		c.rot  = k.rot;
		c.yoff = k.yoff;
		calcShake(&c);
		calcView(&c);
		const vec at = viewOf(matView, k.eye);
		EXPECT_NEAR(at.x, 0, 1e-4);
		EXPECT_NEAR(at.y, 0, 1e-4);
		EXPECT_NEAR(at.z, 0, 1e-4);
		// The sub-block view sees the eye at its offset from the truncated position.
		EXPECT_EQ(subBlockViewOffset[0], truncf(k.eye.x));
		EXPECT_EQ(subBlockViewOffset[2], truncf(k.eye.z));   // toward zero: -3.75 gives -3
		const vec rel = viewOf(matSubBlockView, vecSub(k.eye, vecNew(subBlockViewOffset[0], subBlockViewOffset[1], subBlockViewOffset[2])));
		EXPECT_NEAR(rel.x, 0, 1e-4);
		EXPECT_NEAR(rel.y, 0, 1e-4);
		EXPECT_NEAR(rel.z, 0, 1e-4);
	}
	optionThirdPerson = 0;
}

TEST(Frame, ShakeAdvancesOnlyWhileShaking) {
	frameReset();
	character c{};
	c.shake = 0.0005f;
	calcShake(&c);
	EXPECT_EQ(camShake[0], 0.f);
	EXPECT_EQ(camShake[1], 0.f);
	c.shake = 1;
	for (int n = 1; n <= 3; n++) {
		calcShake(&c);
		EXPECT_NEAR(camShake[0], sinf(n * 0.4f * 1.3f) * 0.5f, 1e-5) << n;
		EXPECT_NEAR(camShake[1], cosf(n * 0.4f * 2.1f) * 0.5f, 1e-5) << n;
		EXPECT_EQ(camShake[2], 0.f);
		if (n == 2) {
			c.shake = 0;   // a pause does not advance the counter
			calcShake(&c);
			c.shake = 1;
		}
	}
}

TEST(Frame, FrameStatistics) {
	frameReset();
	struct Step {
		u64 now;
		u32 worst;
		float fps;
	};
	const Step steps[] = {{500, 0, 0}, {516, 16, 0}, {560, 44, 0}, {1001, 441, 4000.f / 1001.f}, {1020, 441, 4000.f / 1001.f}};
	for (const Step &s : steps) {
		fpsTick(s.now);
		EXPECT_EQ(worstFrame, s.worst) << s.now;
		EXPECT_NEAR(curFPS, s.fps, 1e-4) << s.now;
	}
}

// The screenshot is written into the working directory: a fresh one for each test.
struct TempDir {
	tempWorkDir dir{"screenshot"};
	TempDir() { EXPECT_TRUE(dir.entered()); }
	~TempDir() { EXPECT_TRUE(dir.leave()); }
};

TEST(Screenshot, HeaderSizeAndPackedRowsOfAnOddWidth) {
	TempDir dir;
	fakeGLInstall();
	struct Case {
		int w, h;
	};
	for (const Case &c : {Case{801, 600}, Case{64, 3}, Case{70000, 1}}) {
		u8 h[18];
		screenshotHeader(h, c.w, c.h);
		const u8 want[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, (u8)c.w, (u8)(c.w >> 8), (u8)c.h, (u8)(c.h >> 8), 24, 0};
		for (int i = 0; i < 18; i++) EXPECT_EQ(h[i], want[i]) << "byte " << i << " of " << c.w;
		EXPECT_EQ(screenshotSize(c.w, c.h), 18 + 3 * (size_t)c.w * c.h);
	}

	fakeGLCalls.clear();
	screenshotRead(801, 600);
	std::vector<std::string> order;
	for (const fakeGLCall &k : fakeGLCalls) order.push_back(k.fn);
	ASSERT_EQ(order, (std::vector<std::string>{"PixelStorei", "ReadPixels", "PixelStorei"}));
	EXPECT_EQ(fakeGLCalls[0].args[0], GL_PACK_ALIGNMENT);
	EXPECT_EQ(fakeGLCalls[0].args[1], 1);   // rows of 801 * 3 bytes are not padded
	const std::vector<double> read = {0, 0, 801, 600, GL_BGR, GL_UNSIGNED_BYTE};
	for (size_t i = 0; i < read.size(); i++) EXPECT_EQ(fakeGLCalls[1].args[i], read[i]);
	ASSERT_TRUE(screenshotWrite("screenshot.tga"));
	const std::vector<u8> file = readBytes("screenshot.tga");
	EXPECT_EQ(file.size(), 18u + 801u * 600u * 3u);
	EXPECT_EQ(file[12] | file[13] << 8, 801);
	EXPECT_FALSE(screenshotWrite("screenshot.tga")) << "nothing pending";

	// A file that cannot be created drops the request without a word.
	screenshotRead(4, 4);
	EXPECT_FALSE(screenshotWrite("no/such/folder/screenshot.tga"));
	EXPECT_FALSE(screenshotWrite("screenshot.tga"));
	EXPECT_EQ(readBytes("screenshot.tga").size(), 18u + 801u * 600u * 3u);
}

u64 clockNow = 0;
u64 testClock() { return clockNow; }

TEST(Frame, OrderOfAGameFrameAndAMenuFrame) {
	TempDir dir;
	fakeGLInstall();
	worldInit();
	frameReset();
	setRenderDistance(384);
	renderClockMs     = testClock;
	clockNow          = 7000;
	screenRefreshRate = 0;
	screenWidth = 33, screenHeight = 20;
	character me{};
	me.pos          = {100, 100, 100};
	player          = &me;
	gameRunning     = 1;
	connectionState = 2;
	gameTime        = 524288;
	cloudDensityMin = 154;
	queueScreenshot = 1;
	renderFrame();
	EXPECT_EQ(frameRelaxedDeadline, 7004u);   // a refresh rate of 0 counts as 60 Hz
	EXPECT_EQ(worldBrightness, 1.f);
	EXPECT_NEAR(sunAngle, 360, 1e-3);
	const auto clear = fakeGLCallsOf("ClearColor");
	ASSERT_FALSE(clear.empty());
	EXPECT_NEAR(clear[0].args[0], 132 / 256.0, 1e-6);
	EXPECT_NEAR(clear[0].args[1], 166 / 256.0, 1e-6);
	EXPECT_NEAR(clear[0].args[2], 255 / 256.0, 1e-6);
	// Sky cleared with depth first, depth alone cleared last so the interface stays on top.
	const auto clears = fakeGLCallsOf("Clear");
	ASSERT_GE(clears.size(), 2u);
	EXPECT_EQ(clears.front().args[0], GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	EXPECT_EQ(clears.back().args[0], GL_DEPTH_BUFFER_BIT);
	EXPECT_EQ(queueScreenshot, 0);
	EXPECT_EQ(readBytes("screenshot.tga").size(), screenshotSize(33, 20));
	// The world pass ran: the camera's chungus was created and asked for.
	EXPECT_NE(world[0][0][0], nullptr);

	// The menus: the animated background instead of the world.
	fakeGLCalls.clear();
	gameRunning = 0;
	renderFrame();
	const auto menuClear = fakeGLCallsOf("ClearColor");
	ASSERT_EQ(menuClear.size(), 1u);
	const skyColour bg = menuBackgroundAt(0, 1);
	EXPECT_NEAR(menuClear[0].args[0], bg.r / 256.0, 1e-6);
	EXPECT_TRUE(fakeGLCallsOf("MultiDrawArrays").empty());

	player          = nullptr;
	connectionState = 0;
	renderClockMs   = platformMonoMs;
	screenRefreshRate = 60;
}

}   // namespace
