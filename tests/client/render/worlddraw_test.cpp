// World drawing: frustum planes and cube culling, side masks and draw ranges, the queue sort, the fade, the
// chungus requests and their 3 s repetition, and the per-frame meshing budget.
#include "client/render/worlddraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "client/game/world.h"
#include "client/render/chunkmesh.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "common/game/weather.h"
#include "client/render/gfx.h"
#include "client/render/matrix.h"
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/rng.h"
#include "common/platform/clock.h"
#include "tests/client/render/fakegl.h"

namespace {

u64 fakeNow = 0;
u64 fakeClock() { return fakeNow; }

struct request {
	u8 x, y, z;
};
std::vector<request> requests;
void recordRequest(u8 x, u8 y, u8 z) { requests.push_back({x, y, z}); }

struct WorldDrawTest : testing::Test {
	character cam{};
	void SetUp() override {
		fakeGLInstall();
		worldInit();
		blockTypeInit();
		setRenderDistance(384);
		screenWidth = 800, screenHeight = 600;
		connectionState      = 2;
		renderClockMs        = fakeClock;
		worldDrawSendRequest = recordRequest;
		requests.clear();
		fakeNow              = 100000;
		frameRelaxedDeadline = ~0ull;
		gfxCurFOV            = 90;
		optionThirdPerson    = 0;
		cam                  = character{};
		cam.pos              = {900.5f, 600.5f, 900.5f};   // chungus (3, 2, 3), looking toward -z
		look();
	}
	void TearDown() override {
		renderClockMs        = platformMonoMs;
		worldDrawSendRequest = nullptr;
		connectionState      = 0;
	}
	void look() {
		calcProjection(&cam);
		calcView(&cam);
	}
	void frame(u64 now) {
		fakeNow                  = now;
		chunksGeneratedThisFrame = 0;
		worldDraw(&cam);
	}
};

// A camera at the origin looking toward -z with a 90 degree field of view, square.
void originFrustum() {
	float p[16];
	matPerspective(p, 1.f, 1.f, 0.165f, 416.f);
	extractFrustum(p);
}

TEST(Frustum, PlanesInTheirOrderAndCubeCulling) {
	originFrustum();
	struct Point {
		vec p;
		int outside;   // the one plane the point is outside of, -1 none
	};
	const Point points[] = {
		{{0, 0, -10}, -1}, {{20, 0, -10}, 0}, {{-20, 0, -10}, 1}, {{0, -20, -10}, 2},
		{{0, 20, -10}, 3}, {{0, 0, -500}, 4}, {{0, 0, -0.1f}, 5},
	};
	for (const Point &pt : points)
		for (int k = 0; k < 6; k++) {
			const float *f = frustum[k];
			const float v  = f[0] * pt.p.x + f[1] * pt.p.y + f[2] * pt.p.z + f[3];
			EXPECT_EQ(v > 0, k != pt.outside) << "plane " << k << " point " << pt.p.x << "," << pt.p.y << "," << pt.p.z;
		}
	struct Cube {
		vec o;
		float size;
		bool in;
	};
	const Cube cubes[] = {
		{{-1, -1, -10}, 2, true},   {{-1, -1, 5}, 2, false},      {{-1, -1, -600}, 2, false},
		{{50, -1, -10}, 2, false},  {{-1, 30, -10}, 2, false},    {{-8, -8, -8}, 16, true},   // holds the camera
		{{9, -1, -10}, 2, true},    // straddles the right plane
		{{-300, -300, -700}, 256, false}, {{-128, -128, -256}, 256, true},
	};
	for (const Cube &c : cubes) EXPECT_EQ(CubeInFrustum(&c.o, c.size), c.in) << c.o.x << "," << c.o.y << "," << c.o.z;
}

TEST(SideMask, OneBitPerAxisOutsideBothInside) {
	const vec o = {16, 32, 48};
	struct Case {
		vec p;
		u32 mask;
	};
	const Case cases[] = {
		{{0, 40, 56}, 0x10 | 0x0c | 0x03},   {{40, 40, 56}, 0x20 | 0x0c | 0x03}, {{16, 40, 56}, 0x30 | 0x0c | 0x03},
		{{31.9f, 40, 56}, 0x3f},             {{32, 40, 56}, 0x20 | 0x0c | 0x03}, {{20, 0, 56}, 0x30 | 0x08 | 0x03},
		{{20, 100, 56}, 0x30 | 0x04 | 0x03}, {{20, 40, 0}, 0x30 | 0x0c | 0x02},  {{20, 40, 64}, 0x30 | 0x0c | 0x01},
		{{0, 0, 0}, 0x10 | 0x08 | 0x02},     {{99, 99, 99}, 0x20 | 0x04 | 0x01},
	};
	for (const Case &c : cases) EXPECT_EQ(chunkSideMask(c.p, o), c.mask) << c.p.x << "," << c.p.y << "," << c.p.z;
}

TEST(DrawRanges, RunsOfVisibleSidesMergeAndEmptySidesDoNotBreakThem) {
	// Quads per side: 2, 0, 3, 1, 0, 3.
	const u16 sideEnd[6] = {2, 2, 5, 6, 6, 9};
	struct Case {
		u32 mask;
		std::vector<std::pair<int, int>> ranges;   // first, count in vertices
	};
	const Case cases[] = {
		{0x3f, {{0, 54}}},
		{0x01 | 0x04, {{0, 12}, {12, 18}}},   // side 1's clear bit ends the run
		{0x01 | 0x02 | 0x04, {{0, 30}}},      // side 1 is visible but empty: the run goes on
		{0x04 | 0x08, {{12, 24}}},
		{0x10 | 0x20, {{36, 18}}},
		{0x01 | 0x20, {{0, 12}, {36, 18}}},
		{0x02 | 0x10, {}},
		{0, {}},
	};
	for (const Case &c : cases) {
		int first[6], count[6];
		const int n = chunkDrawRanges(sideEnd, c.mask, first, count);
		ASSERT_EQ(n, (int)c.ranges.size()) << std::hex << c.mask;
		for (int i = 0; i < n; i++) {
			EXPECT_EQ(first[i], c.ranges[i].first) << std::hex << c.mask;
			EXPECT_EQ(count[i], c.ranges[i].second) << std::hex << c.mask;
		}
	}
}

TEST(QueueSort, SortsEveryOrderWithoutLosingEntries) {
	// Equal, sorted and reversed keys are the inputs that make a last-element-pivot quicksort quadratic.
	const int n = 200000;
	static queueEntry q[n];
	RNGValue = 7;
	for (int pattern = 0; pattern < 4; pattern++) {
		for (int i = 0; i < n; i++) {
			const float d = pattern == 0 ? 5.f : pattern == 1 ? (float)i : pattern == 2 ? (float)(n - i) : (float)(rngNext() % 1000);
			q[i]          = {d, 0, (void *)(uintptr_t)(i + 1)};
		}
		quicksortQueue(q, 0, n - 1);
		EXPECT_TRUE(std::is_sorted(q, q + n, [](const queueEntry &a, const queueEntry &b) { return a.dist < b.dist; }))
			<< "pattern " << pattern;
		std::set<uintptr_t> seen;
		for (int i = 0; i < n; i++) seen.insert((uintptr_t)q[i].target);
		EXPECT_EQ(seen.size(), (size_t)n);
	}
	quicksortQueue(q, 3, 2);   // an empty range is left alone
	// Sized so that they cannot overflow: every chunk of the pool, every chungus of the widest walk.
	EXPECT_GE(DRAW_QUEUE_MAX, CHUNK_MAX);
	EXPECT_GE(LOAD_QUEUE_MAX, 216u);
}

TEST(Fade, NewChunksFadeInOverFortyEightFramesFarOnesFadeOut) {
	setRenderDistance(384);   // fading from 336 to 384
	chunk c{};
	c.fadeIn = 48;
	for (int f = 1; f <= 48; f++) EXPECT_NEAR(chunkAlpha(&c, 10), f / 48.f, 1e-6) << "frame " << f;
	EXPECT_EQ(c.fadeIn, 0);
	EXPECT_FLOAT_EQ(chunkAlpha(&c, 10), 1.f);
	const float far[][2] = {{336, 1}, {360, 0.5f}, {384, 0}};
	for (const auto &d : far) EXPECT_NEAR(chunkAlpha(&c, d[0]), d[1], 1e-6) << d[0];
	c.fadeIn = 24;
	EXPECT_NEAR(chunkAlpha(&c, 360), 0.5f * (1 - 23 / 48.f), 1e-6);
}

TEST(SideTints, SunAndBrightness) {
	float t[18];
	worldSideTints(90, 1, t);   // the sun toward +z
	const float want[6] = {1, 0.5f, 0.5f, 0.3f, 0.55f, 0.55f};
	for (int s = 0; s < 6; s++)
		for (int c = 0; c < 3; c++) EXPECT_NEAR(t[3 * s + c], want[s], 1e-6) << s;
	worldSideTints(360, 0.3f, t);   // noon: the top gets the whole sun
	EXPECT_NEAR(t[6], (1 + 0.3f) / 2, 1e-6);
	EXPECT_NEAR(t[9], 0.09f, 1e-6);
}

TEST_F(WorldDrawTest, RequestsMissingChungusesFarthestFirstAndRepeatsAfterThreeSeconds) {
	frame(100000);
	ASSERT_FALSE(requests.empty());
	const vec p = cam.pos;
	auto dist   = [&](const request &r) {
        const float dx = p.x - (r.x * 256 + 128), dy = p.y - (r.y * 256 + 128), dz = p.z - (r.z * 256 + 128);
        return sqrtf(dx * dx + dy * dy + dz * dz);
	};
	for (size_t i = 1; i < requests.size(); i++) EXPECT_GE(dist(requests[i - 1]), dist(requests[i]));
	for (const request &r : requests) {
		EXPECT_LT(dist(r), renderDistance + 256);
		EXPECT_TRUE(r.x >= 0 && r.x < 6 && r.y < 5 && r.z < 6) << "outside the walk of c - 3 .. c + 2";
		ASSERT_NE(world[r.x][r.y][r.z], nullptr);
		EXPECT_EQ(world[r.x][r.y][r.z]->requestTime, 100000u);
	}
	// The camera's own chungus is always asked for.
	EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const request &r) { return r.x == 3 && r.y == 2 && r.z == 3; }));
	const size_t first = requests.size();

	requests.clear();
	frame(103000);
	EXPECT_TRUE(requests.empty()) << "3000 ms is not yet past the 3 s";
	frame(103001);
	EXPECT_EQ(requests.size(), first);

	// A delivered chungus is drawn, never asked for again.
	world[3][2][3]->requestTime = 0;
	requests.clear();
	frame(106002);
	EXPECT_EQ(requests.size(), first - 1);
	for (const request &r : requests) EXPECT_FALSE(r.x == 3 && r.y == 2 && r.z == 3);
}

TEST_F(WorldDrawTest, NothingWithoutAJoinAndNoRequestsForAnUnspawnedCamera) {
	connectionState = 1;
	frame(100000);
	EXPECT_TRUE(requests.empty());
	EXPECT_TRUE(fakeGLCalls.empty());
	EXPECT_EQ(chungusCount, 0u);

	connectionState = 2;
	cam.flags       = CHAR_F_UNSPAWNED;
	frame(100000);
	EXPECT_TRUE(requests.empty());
	EXPECT_EQ(chungusCount, 0u);
	EXPECT_TRUE(fakeGLCallsOf("DrawArrays").empty());
}

TEST_F(WorldDrawTest, WalkIsClippedToTheWorldAtItsEdge) {
	cam.pos = {10.5f, 10.5f, 10.5f};
	cam.rot = {225, -30, 0};   // toward +x, +z and up, into the world
	look();
	frame(100000);
	ASSERT_FALSE(requests.empty());
	for (const request &r : requests) EXPECT_TRUE(r.x <= 2 && r.y <= 2 && r.z <= 2);
}

TEST_F(WorldDrawTest, MeshesTheFourNearestPastTheDeadlineAndDrawsFrontToBack) {
	chungus *c = chungusNew(3, 2, 3);
	world[3][2][3] = c;
	c->requestTime = 0;
	// Eight dirty chunks of the chungus in a line ahead of the camera (toward -z), nearest first; the
	// camera's own chunk among them.
	std::vector<chunk *> line;
	for (int k = 0; k < 8; k++) {
		const int cz = 56 - k;   // chunk 56 holds z 896..911, the camera's
		chunk *ch    = chunkNew(896, 592, (u16)(cz * 16));
		ch->blocks[3][3][3] = BLOCK_STONE;
		ch->flags |= CHUNK_F_DIRTY;
		c->chunks[(896 >> 4) & 15][(592 >> 4) & 15][cz & 15] = ch;
		line.push_back(ch);
	}
	frameRelaxedDeadline = 50000;   // long past
	frame(100000);
	EXPECT_EQ(chunksGeneratedThisFrame, 4u);
	for (int k = 0; k < 8; k++) {
		EXPECT_EQ(line[k]->vao != 0, k < 4) << "chunk " << k;
		EXPECT_EQ((line[k]->flags & CHUNK_F_DIRTY) == 0, k < 4) << "chunk " << k;
	}
	for (u32 i = 1; i < drawQueueLen; i++) EXPECT_LE(drawQueue[i - 1].dist, drawQueue[i].dist);
	// The camera's chunk shows all sides in one call; the others one multi-draw each.
	EXPECT_EQ(fakeGLCallsOf("DrawArrays").size(), 1u);
	EXPECT_EQ(fakeGLCallsOf("MultiDrawArrays").size(), 3u);

	frameRelaxedDeadline = ~0ull;   // within the budget every dirty chunk is meshed
	frame(100016);
	EXPECT_EQ(chunksGeneratedThisFrame, 4u);
	for (chunk *ch : line) EXPECT_NE(ch->vao, 0u);
	EXPECT_EQ(line[0]->fadeIn, 46);   // meshed in the first frame, drawn twice since
	EXPECT_EQ(line[7]->fadeIn, 47);
}

}   // namespace
