// The mining overlay: the crack frame of a damage, the cubes it draws over mined blocks, the dust when a
// block's damage grows, and a server's list larger than the client's.
#include "client/render/miningdraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/game/fx.h"
#include "client/game/particle.h"
#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/shader.h"
#include "common/game/block.h"
#include "common/game/vec.h"
#include "tests/client/render/fakegl.h"

namespace {

// Fills the global blockMiningList, calls blockMiningDraw and examines what it leaves behind:
// vertices in meshBuffer, calls recorded by the fake OpenGL and blocks reported to the dust hook.
// Each list entry remembers the damage it was last drawn with, so successive draws within a test
// build on one another. The block table, the list and the hook are global, so the fixture sets
// them up before each test and restores or clears them afterwards.
constexpr u8 ROCK = 5, SOFT = 6;   // test blocks of health 200 and 0

struct MiningDrawTest : testing::Test {
	i32 savedHealth[2]{};
	// Static so that the captureless lambda installed as the dust hook can reach it. The entries
	// of a test differ in x, which is enough to tell them apart.
	static inline std::vector<u32> dust;   // x of every block that puffed

	void SetUp() override {
		fakeGLInstall();
		fakeGLUniforms = {{"matMVP", 1}};
		shaderInit();
		meshReset();
		// Cleared first, so that the assertion proves blockMiningInit made a mesh in the freshly
		// reset pool.
		blockMiningProgressMesh = nullptr;
		blockMiningInit();
		ASSERT_NE(blockMiningProgressMesh, nullptr);
		savedHealth[0] = blocks[ROCK].health, savedHealth[1] = blocks[SOFT].health;
		blocks[ROCK].health = 200, blocks[SOFT].health = 0;
		blockMiningCount    = 0;
		dust.clear();
		blockMiningDust = [](int x, int, int, u8) { dust.push_back((u32)x); };
		// Drops the calls made by the setup itself, so a test sees only those of its own draws.
		fakeGLCalls.clear();
	}
	void TearDown() override {
		blocks[ROCK].health = savedHealth[0], blocks[SOFT].health = savedHealth[1];
		// Clearing whole entries also forgets lastDamage; otherwise a later test could miss the
		// dust of its first draw.
		for (blockMining &e : blockMiningList) e = {};
		blockMiningCount        = 0;
		blockMiningDust         = fxBlockMine;
		blockMiningProgressMesh = nullptr;
		shaderFreeAll();
	}
};

TEST_F(MiningDrawTest, CrackFrameOfADamage) {
	struct {
		const char *what;
		u8 block;
		i32 damage;
		float u0;
	} cases[] = {
		{"half the health: frame 4", ROCK, 100, 0.5f},
		{"no damage", ROCK, 0, 0.f},
		{"just short of the health: frame 7", ROCK, 199, 0.875f},
		{"the health: frame 8, not clamped", ROCK, 200, 1.f},
		{"twice the health", ROCK, 400, 2.f},
		{"negative damage", ROCK, -1, -0.125f},
		{"no block id: frame 0", 0, 100, 0.f},
		{"a block without health draws as unmined", SOFT, 100, 0.f},
	};
	// The frame is damage * 8 / health rounded down, and each frame is 1/8 of the texture wide.
	// 199 of 200 gives 7.96, so frame 7 at 0.875; -1 gives -0.04, which rounds down to frame -1 at
	// -0.125 and not to 0.
	for (const auto &c : cases) {
		float u0 = -9, u1 = -9;
		blockMiningFrame(c.block, c.damage, &u0, &u1);
		EXPECT_EQ(u0, c.u0) << c.what;
		EXPECT_EQ(u1, c.u0 + 0.125f) << c.what;
	}
	// The largest damage a server can send stays a finite frame.
	float u0, u1;
	// With a health of 1 the frame number is eight times the damage, far beyond 32-bit integers,
	// so it has to be worked out without wrapping.
	blocks[ROCK].health = 1;
	blockMiningFrame(ROCK, 0x7FFFFFFF, &u0, &u1);
	EXPECT_TRUE(std::isfinite(u0) && std::isfinite(u1));
	EXPECT_GT(u0, 1e8f);
}

TEST_F(MiningDrawTest, OneCubePerEntryPulledTowardTheCamera) {
	blockMiningDraw();
	EXPECT_TRUE(fakeGLCalls.empty()) << "an empty list draws nothing";

	blockMiningList[0] = {10, 20, 30, 100, 0, ROCK};
	// An entry without a block id still gets its cube, at frame 0.
	blockMiningList[1] = {11, 20, 30, 0, 0, 0};
	blockMiningCount   = 2;
	blockMiningDraw();
	// Two cubes of 6 faces, each of 2 triangles with 3 corners.
	ASSERT_EQ(blockMiningProgressMesh->dataCount, 72u);
	for (int c = 0; c < 2; c++) {
		const float x0 = 10.f + (float)c, u0 = c == 0 ? 0.5f : 0.f;
		float lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
		for (int f = 0; f < 6; f++) {
			// Cubes follow one another in list order, 36 vertices each: face 2 of cube 1 starts at
			// vertex 48.
			const meshVertex *v = &meshBuffer[36 * c + 6 * f];
			float umin = 9, umax = -9, vmin = 9, vmax = -9;
			for (int k = 0; k < 6; k++) {
				umin = fminf(umin, v[k].u), umax = fmaxf(umax, v[k].u);
				vmin = fminf(vmin, v[k].v), vmax = fmaxf(vmax, v[k].v);
				EXPECT_EQ(v[k].lval, 1.f);
				const float p[3] = {v[k].x, v[k].y, v[k].z};
				for (int a = 0; a < 3; a++) lo[a] = fminf(lo[a], p[a]), hi[a] = fmaxf(hi[a], p[a]);
			}
			EXPECT_EQ(umin, u0) << "cube " << c << " face " << f;
			EXPECT_EQ(umax, u0 + 0.125f);
			EXPECT_EQ(vmin, 0.f);
			EXPECT_EQ(vmax, 1.f);
			// Each face lies in one plane of the cube: one coordinate is the same at all six corners.
			int flat = 0;
			for (int a = 0; a < 3; a++) {
				bool same = true;
				for (int k = 1; k < 6; k++) same &= (&v[k].x)[a] == (&v[0].x)[a];
				flat += same;
			}
			EXPECT_EQ(flat, 1) << "cube " << c << " face " << f;
			// Back faces are culled: both triangles wind counter-clockwise seen from outside the cube.
			for (int t = 0; t < 2; t++) {
				const meshVertex &a = v[3 * t], &b = v[3 * t + 1], &d = v[3 * t + 2];
				const vec n   = vecCross(vecNew(b.x - a.x, b.y - a.y, b.z - a.z), vecNew(d.x - a.x, d.y - a.y, d.z - a.z));
				// The sum of the three corners minus three times the cube's centre points from the
				// centre towards the triangle. The normal must point the same way.
				const vec out = vecNew(a.x + b.x + d.x - 3 * (x0 + 0.5f), a.y + b.y + d.y - 3 * 20.5f, a.z + b.z + d.z - 3 * 30.5f);
				EXPECT_GT(vecDot(n, out), 0.f) << "cube " << c << " face " << f << " triangle " << t;
			}
		}
		EXPECT_EQ(lo[0], x0);
		EXPECT_EQ(hi[0], x0 + 1.f);
		EXPECT_EQ(lo[1], 20.f);
		EXPECT_EQ(hi[1], 21.f);
		EXPECT_EQ(lo[2], 30.f);
		EXPECT_EQ(hi[2], 31.f);
	}
	const auto draws = fakeGLCallsOf("DrawArrays");
	// Both cubes go out in a single draw call.
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].args[2], 72.0);
	const auto offsets = fakeGLCallsOf("PolygonOffset");
	// The overlay lies exactly on the block's own faces, so a negative offset pulls it forward in
	// depth. The second call sets it back to zero, or later drawing would be shifted too.
	ASSERT_EQ(offsets.size(), 2u);
	EXPECT_EQ(offsets[0].args, (std::vector<double>{-8, -8}));
	EXPECT_EQ(offsets[1].args, (std::vector<double>{0, 0}));
	EXPECT_EQ(fakeGLCallsOf("Disable").size(), 1u);
}

TEST_F(MiningDrawTest, DustOnlyWhenTheDamageGrows) {
	blockMiningList[0] = {10, 20, 30, 100, 0, ROCK};
	blockMiningList[1] = {11, 20, 30, 0, 0, ROCK};
	blockMiningCount   = 2;
	struct {
		const char *what;
		i32 damage0, damage1;
		std::vector<u32> want;
	} frames[] = {
		{"first seen with damage; the other has none", 100, 0, {10}},
		{"unchanged", 100, 0, {}},
		{"both grow, by any amount", 101, 50, {10, 11}},
		{"the damage falls", 20, 50, {}},
		{"and grows again from there", 21, 50, {10}},
	};
	// The frames run in order, and each damage is compared with that of the frame before. After
	// the fall from 101 to 20 the mark is 20, so 21 puffs again although it is far below the
	// earlier peak.
	for (const auto &f : frames) {
		blockMiningList[0].damage = f.damage0, blockMiningList[1].damage = f.damage1;
		dust.clear();
		blockMiningDraw();
		EXPECT_EQ(dust, f.want) << f.what;
	}
	// Without a dust effect the overlay still follows the damage.
	blockMiningDust           = nullptr;
	blockMiningList[0].damage = 30;
	blockMiningDraw();
	EXPECT_EQ(blockMiningList[0].lastDamage, 30);

	// The game's dust: exactly four particles per growth, inside the block.
	blockMiningDust = fxBlockMine;
	particleReset();
	blockMiningList[0].damage = 31;
	blockMiningDraw();
	ASSERT_EQ(particleCount, 4u);
	for (u32 i = 0; i < 4; i++) {
		EXPECT_GE(glParticles[i].x, 10.f);
		EXPECT_LT(glParticles[i].x, 11.f);
		EXPECT_EQ(glParticles[i].w, 64.f);
	}
	// A second draw with the damage still at 31 must add no particles.
	blockMiningDraw();
	EXPECT_EQ(particleCount, 4u);
	particleReset();
}

TEST_F(MiningDrawTest, AServersCountBeyondTheListAndMoreBlocksThanTheMeshHolds) {
	for (u32 i = 0; i < BLOCK_MINING_MAX; i++) blockMiningList[i] = {(u16)i, 5, 5, 100, 0, ROCK};
	// The count comes from the server and may exceed the array, so the draw has to stop at
	// BLOCK_MINING_MAX entries.
	blockMiningCount = 100000;
	testing::internal::CaptureStderr();
	blockMiningDraw();
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(dust.size(), BLOCK_MINING_MAX) << "every entry of the list, none past it";
	// 1820 cubes make 65520 vertices. A cube that no longer fits is left out whole, while its
	// entry still puffs dust, as the check above shows.
	EXPECT_EQ(blockMiningProgressMesh->dataCount, 1820u * 36) << "whole cubes up to the mesh's limit";
	EXPECT_EQ(err, "meshBuffer Overflow!\n") << "said once";
}

}   // namespace
