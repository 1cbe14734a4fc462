// Shadow decals: where a being's shadow lies, how wide and opaque it is, and the pass that draws and empties
// them.
#include "client/render/shadow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/game/world.h"
#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/shader.h"
#include "common/game/blockid.h"
#include "tests/client/render/fakegl.h"

namespace {

// A single stone block at (310, 40, 420) is the only ground, so its top surface at y 41 decides
// each expected value.
struct ShadowTest : testing::Test {
	void SetUp() override {
		fakeGLInstall();
		worldInit();
		meshReset();
		meshShadow = meshNew();
		ASSERT_NE(meshShadow, nullptr);
		// Mesh positions are relative to this offset: x 310.4 is stored as 10.4 and the surface at
		// y 41 as 11.
		subBlockViewOffset[0] = 300, subBlockViewOffset[1] = 30, subBlockViewOffset[2] = 400;
		// A chungus spans 256 blocks per axis, so 310, 40 and 420 fall in chungus (1, 0, 1). It is
		// put in the world before the block is set inside it.
		chungus *c     = chungusNew(1, 0, 1);
		world[1][0][1] = c;
		worldSetB(310, 40, 420, BLOCK_STONE);
	}
	void TearDown() override { meshShadow = nullptr; }
};

TEST_F(ShadowTest, HeightAboveTheFirstSolidBlockSetsOpacityAndWidth) {
	// With h = y - 41, opacity is 1 - h / 11 and width is 0.25 * h + 1.2. At y 44.5, h is 3.5,
	// giving opacity 0.68 and width 2.075.
	struct {
		float y;
		bool cast;
		float alpha, width;   // width for size 1
	} cases[] = {
		{41.f, true, 1.f, 1.2f},                                  // standing on the block
		{44.5f, true, 1.f - 3.5f / 11.f, 0.25f * 3.5f + 1.2f},    // in the air above it
		{48.99f, true, 1.f - 7.99f / 11.f, 0.25f * 7.99f + 1.2f}, // the eighth block down: still above 3/11
		{49.f, false, 0, 0},                                      // nine blocks up: too high
		{40.5f, false, 0, 0},                                     // inside the block: only blocks below count
	};
	for (const auto &c : cases) {
		meshEmpty(meshShadow);
		const vec pos = {310.4f, c.y, 420.8f};
		shadowAdd(&pos, 2.f);
		if (!c.cast) {
			EXPECT_EQ(meshShadow->dataCount, 0u) << c.y;
			continue;
		}
		ASSERT_EQ(meshShadow->dataCount, 6u) << c.y;
		// The shadow is added with size 2, which doubles the width: 2.075 becomes 4.15 at y 44.5.
		const float w = 2.f * c.width;
		// The quad is centred on the position itself, not on the block beneath it.
		const float x0 = 310.4f - 300.f - w / 2, z0 = 420.8f - 400.f - w / 2;
		const meshVertex want[6] = {
			{x0, 11, z0, 0, 0, c.alpha},         {x0 + w, 11, z0 + w, 1, 1, c.alpha}, {x0 + w, 11, z0, 1, 0, c.alpha},
			{x0 + w, 11, z0 + w, 1, 1, c.alpha}, {x0, 11, z0, 0, 0, c.alpha},         {x0, 11, z0 + w, 0, 1, c.alpha},
		};
		for (int i = 0; i < 6; i++) {
			const meshVertex &v = meshBuffer[i];
			EXPECT_NEAR(v.x, want[i].x, 1e-4) << c.y << " vertex " << i;
			// 41 - 30 is exact in a float, so y is compared exactly, while x and z get a tolerance
			// for their fractions.
			EXPECT_EQ(v.y, 11.f) << c.y;   // the surface, y 41, relative to the offset
			EXPECT_NEAR(v.z, want[i].z, 1e-4) << c.y << " vertex " << i;
			EXPECT_EQ(v.u, want[i].u);
			EXPECT_EQ(v.v, want[i].v);
			EXPECT_NEAR(v.lval, c.alpha, 1e-6) << c.y;
		}
	}
}

TEST_F(ShadowTest, OutsideTheWorldThereIsNoGround) {
	// The first two lie in the bottom layer and below it, the last two beyond either end of x.
	const vec positions[] = {{310.4f, 0.5f, 420.8f}, {310.4f, -3.f, 420.8f}, {-5.f, 41.f, 420.8f}, {70000.f, 41.f, 420.8f}};
	for (const vec &p : positions) shadowAdd(&p, 1.f);
	EXPECT_EQ(meshShadow->dataCount, 0u);
}

TEST_F(ShadowTest, ThePassDrawsPulledTowardTheCameraAndEmptiesTheMesh) {
	shadowDraw();
	EXPECT_TRUE(fakeGLCalls.empty()) << "nothing to draw changes no state";

	const vec pos = {310.4f, 41.f, 420.8f};
	// Two shadows of 6 vertices each share one draw call, hence the count of 12 below.
	shadowAdd(&pos, 0.75f);
	shadowAdd(&pos, 1.5f);
	shadowDraw();
	std::vector<std::string> seq;
	for (const fakeGLCall &c : fakeGLCalls)
		if (c.fn == "DepthFunc" || c.fn == "PolygonOffset" || c.fn == "Enable" || c.fn == "Disable" || c.fn == "DrawArrays")
			seq.push_back(c.fn);
	// The offset goes back to zero and is disabled after the draw, so that later passes are not
	// shifted in depth.
	EXPECT_EQ(seq, (std::vector<std::string>{"DepthFunc", "PolygonOffset", "Enable", "DrawArrays", "PolygonOffset", "Disable"}));
	EXPECT_EQ(fakeGLCallsOf("DepthFunc")[0].args[0], GL_LEQUAL);
	const auto offsets = fakeGLCallsOf("PolygonOffset");
	// A negative offset moves the decal nearer in depth, so it wins over the block surface it lies
	// on.
	EXPECT_EQ(offsets[0].args, (std::vector<double>{-16, -16}));
	EXPECT_EQ(offsets[1].args, (std::vector<double>{0, 0}));
	EXPECT_EQ(fakeGLCallsOf("Enable")[0].args[0], GL_POLYGON_OFFSET_FILL);
	EXPECT_EQ(fakeGLCallsOf("Disable")[0].args[0], GL_POLYGON_OFFSET_FILL);
	EXPECT_EQ(fakeGLCallsOf("DrawArrays")[0].args[2], 12);
	EXPECT_EQ(fakeGLCallsOf("BufferData")[0].args[3], GL_DYNAMIC_DRAW);
	EXPECT_EQ(meshShadow->dataCount, 0u) << "nothing carries into the next frame";
}

}   // namespace
