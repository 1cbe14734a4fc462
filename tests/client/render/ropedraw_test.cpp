// Rope drawing: the three crossed ribbons of a rope with both windings, the half of the texture each style
// takes, which ropes are drawn, and their draw call relative to the camera's whole-block offset.
#include "client/render/ropedraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/shader.h"
#include "common/game/animal.h"
#include "common/game/rope.h"
#include "tests/client/render/fakegl.h"

namespace {

struct RopeDrawTest : testing::Test {
	void SetUp() override {
		fakeGLInstall();
		fakeGLUniforms = {{"matMVP", 1}};
		shaderInit();
		meshReset();
		ropeMesh = nullptr;
		ropeInit();
		ASSERT_NE(ropeMesh, nullptr);
		animalListReset();
		for (vec p : {vec{100, 50, 200}, vec{100, 53, 204}, vec{110, -2, 200}}) {
			animal &a = animalList[animalCount++];
			a.type = ANIMAL_BUNNY, a.pos = p;
		}
		subBlockViewOffset[0] = 100, subBlockViewOffset[1] = 50, subBlockViewOffset[2] = 200;
		fakeGLCalls.clear();
	}
	void TearDown() override {
		ropeMesh = nullptr;
		ropeListReset();
		animalListReset();
		shaderFreeAll();
	}
	static being bunny(u32 i) { return beingNew(BEING_ANIMAL, i); }
};

TEST_F(RopeDrawTest, ThreeRibbonsBothWaysWithTheStylesHalfOfTheTexture) {
	struct {
		u8 style;
		float u0, u1;
	} cases[] = {{0, 0.f, 0.5f}, {1, 0.5f, 1.f}, {2, 0.f, 0.5f}};
	const vec a = {1, 2, 3}, b = {1, 2, 3 - 0.25f};   // a quarter block: the texture twice along it
	for (const auto &c : cases) {
		meshEmpty(ropeMesh);
		ropeDrawSegment(c.style, a, b);
		ASSERT_EQ(ropeMesh->dataCount, 36u);
		for (int r = 0; r < 3; r++) {
			const meshVertex *v = &meshBuffer[12 * r];
			const float vb = r == 0 ? 0.5f : 0.f;   // the x ribbon starts half a repeat on
			// The first winding from b's minus side; the second the same six in reverse.
			const float axisOff[3] = {v[0].x - b.x, v[0].y - b.y, v[0].z - b.z};
			EXPECT_NEAR(axisOff[r], -0.05f, 1e-6) << "ribbon " << r;
			EXPECT_NEAR(v[1].x - b.x + v[1].y - b.y + v[1].z - b.z, 0.05f, 1e-6);
			EXPECT_EQ(v[0].u, c.u0);
			EXPECT_EQ(v[1].u, c.u1);
			EXPECT_EQ(v[2].u, c.u1);
			EXPECT_EQ(v[4].u, c.u0);
			EXPECT_NEAR(v[0].v, vb, 1e-6);
			EXPECT_NEAR(v[2].v, vb + 2.f, 1e-5);
			EXPECT_NEAR(v[2].z, a.z + (r == 2 ? 0.05f : 0.f), 1e-6) << "the far corners at a";
			for (int i = 0; i < 6; i++) {
				EXPECT_EQ(v[i].x, v[11 - i].x);
				EXPECT_EQ(v[i].y, v[11 - i].y);
				EXPECT_EQ(v[i].z, v[11 - i].z);
				EXPECT_EQ(v[i].v, v[11 - i].v);
				EXPECT_EQ(v[i].lval, 1.f);
			}
		}
	}
	// Coinciding ends make a rope of length 0, not a division by zero.
	meshEmpty(ropeMesh);
	ropeDrawSegment(0, a, a);
	for (u32 i = 0; i < 36; i++) EXPECT_TRUE(std::isfinite(meshBuffer[i].v));
}

TEST_F(RopeDrawTest, OnlyRopesWithBothEndsFoundAreDrawnInOneCall) {
	ropeList[0]   = {bunny(0), bunny(1), 5.f, ROPE_F_STEEL | ROPE_F_CHANGED};
	ropeList[7]   = {bunny(0), 0, 5.f, 0};          // one end free
	ropeList[9]   = {bunny(0), bunny(2), 5.f, 0};   // an end below the world
	ropeList[300] = {bunny(0), bunny(3), 5.f, 0};   // an animal that does not exist
	ropeList[511] = {bunny(1), bunny(0), -1.f, ROPE_F_CHANGED};
	ropeDrawAll();
	ASSERT_EQ(ropeMesh->dataCount, 72u);
	// Rope 0 runs from (0, 3, 4) (a, relative to the camera's offset) back to b at the origin; its steel
	// flag picks the right half whatever the changed bit says, rope 511 the left half.
	EXPECT_NEAR(meshBuffer[0].x, -0.05f, 1e-6);
	EXPECT_NEAR(meshBuffer[0].y, 3.f, 1e-6);
	EXPECT_NEAR(meshBuffer[0].z, 4.f, 1e-6);
	EXPECT_NEAR(meshBuffer[2].v, 8.f * 5.f + 0.5f, 1e-4);
	EXPECT_EQ(meshBuffer[0].u, 0.5f);
	EXPECT_NEAR(meshBuffer[36].z, 0.f, 1e-6);
	EXPECT_EQ(meshBuffer[36].u, 0.f);
	const auto draws = fakeGLCallsOf("DrawArrays");
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].args[2], 72.0);

	// No rope to draw: no draw call, and last frame's vertices are gone.
	ropeListReset();
	fakeGLCalls.clear();
	ropeDrawAll();
	EXPECT_EQ(ropeMesh->dataCount, 0u);
	EXPECT_TRUE(fakeGLCallsOf("DrawArrays").empty());
}

}   // namespace
