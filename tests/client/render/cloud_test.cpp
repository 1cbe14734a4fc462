// Clouds: the colour tables and when they are rebuilt, which part a chungus feeds, the points one chungus
// gives (heights, colours, fade, drawing order, terrain, a full scratch, a threshold below 128) and the pass
// that uploads one part and draws all of them.
#include "client/render/cloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "client/game/player.h"
#include "client/game/world.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/render/matrix.h"
#include "client/render/shader.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/noise.h"
#include "common/game/weather.h"
#include "tests/client/render/fakegl.h"

namespace {

u32 rgb(u32 r, u32 g, u32 b) { return r | g << 8 | b << 16; }

struct CloudTest : testing::Test {
	character me{};
	void SetUp() override {
		fakeGLInstall();
		worldInit();
		cloudsReset();
		memset(cloudTex, 0, sizeof(noiseMap));
		cloudOff        = vecZero();
		cloudDensityMin = 154;
		skyBrightness   = 1.f;
		setRenderDistance(384);
		me     = character{};
		me.pos = {256 * 3 + 100.5f, 20.f, 256 * 5 + 60.5f};   // below the layer of chungus row y 0
		me.zoom = 1.f;
		player = &me;
		cloudsCalcColors();
	}
	void TearDown() override {
		player = nullptr;
		cloudOff = vecZero();
		cloudDensityMin = 0;
		memset(cloudTex, 0, sizeof(noiseMap));
		cloudsReset();
	}
	cloudPart &part() { return parts[cloudFrame & 31]; }
	u32 points() { return CLOUD_POINT_MAX - part().start; }
};

TEST_F(CloudTest, ColourTablesFollowThresholdAndBrightness) {
	// At full light with threshold 154: the densest texel's top is (184, 184, 162), its underside
	// (147, 147, 130); the threshold's own density is the palest.
	EXPECT_EQ(cloudCT[255 - 128], rgb(184, 184, 162));
	EXPECT_EQ(cloudCB[255 - 128], rgb(147, 147, 130));
	EXPECT_EQ(cloudCT[154 - 128], rgb(235, 235, 187));
	EXPECT_EQ(cloudCB[154 - 128], rgb(248, 248, 181));

	// A brightness step below 0.01 keeps the tables; a larger one rebuilds them, truncating each product.
	skyBrightness = 0.995f;
	cloudsCalcColors();
	EXPECT_EQ(cloudCT[255 - 128], rgb(184, 184, 162));
	skyBrightness = 0.5f;
	cloudsCalcColors();
	EXPECT_EQ(cloudCT[255 - 128], rgb(92, 92, 81));
	EXPECT_EQ(cloudCB[255 - 128], rgb(73, 73, 65));

	// A new threshold rebuilds at the same brightness. Below 128 the underside's blue would go negative for
	// the densest texels and stays 0 instead of running into the next channel; above, the unused entries for
	// densities under the threshold stay within a byte.
	cloudDensityMin = 10;
	cloudsCalcColors();
	EXPECT_EQ(cloudCB[255 - 128], rgb(1, 1, 0));
	EXPECT_EQ(cloudCT[255 - 128], rgb(20, 20, 9));
	cloudDensityMin = 255;
	skyBrightness   = 1.f;
	cloudsCalcColors();
	EXPECT_EQ(cloudCB[0], rgb(255, 255, 255));
	for (u32 i = 0; i < 128; i++) EXPECT_EQ(cloudCT[i] >> 24, 0u) << i;
}

TEST_F(CloudTest, PartOfAChungusComesFromItsLowCoordinateBits) {
	struct {
		int x, y, z, part;
	} cases[] = {
		{0, 0, 0, 0}, {1, 0, 0, 1}, {3, 4, 0, 7}, {0, 2, 0, 0}, {2, 6, 3, 30}, {7, 12, 5, 15},
		{-1, 0, 0, 3}, {0, -2, -1, 28}, {0, 1, 0, -1}, {5, 17, 2, -1},
	};
	for (const auto &c : cases) EXPECT_EQ(cloudsPartOf(c.x, c.y, c.z), c.part) << c.x << "," << c.y << "," << c.z;
	// Over the walk of the default view distance (6 per axis) every part gathers 1 to 8 chunguses.
	for (int cx : {0, 1, 2, 3})
		for (int cy : {16, 17}) {
			int count[32] = {};
			for (int X = cx - 3; X < cx + 3; X++)
				for (int Y = cy - 3; Y < cy + 3; Y++)
					for (int Z = cx - 3; Z < cx + 3; Z++)
						if (cloudsPartOf(X, Y, Z) >= 0) count[cloudsPartOf(X, Y, Z)]++;
			for (int p = 0; p < 32; p++) {
				EXPECT_GE(count[p], 1) << p;
				EXPECT_LE(count[p], 8) << p;
			}
		}
}

TEST_F(CloudTest, ATexelGivesATopAndABottomPointFacingThePlayerLast) {
	cloudOff          = {3.7f, 1.2f, 250.4f};
	const int x = 100, z = 70;   // the texel seen at chungus column (x, z) under this offset
	cloudTex[(x - 3) & 255][(z - 250) & 255] = 200;
	cloudFrame = 5;
	cloudsDraw(3, 0, 5);
	ASSERT_EQ(points(), 2u);
	EXPECT_EQ(part().origin[0], 3.f);
	EXPECT_EQ(part().origin[1], 1.f);
	EXPECT_EQ(part().origin[2], 250.f);
	const cloudPoint &last = cloudData[CLOUD_POINT_MAX - 1], &first = cloudData[CLOUD_POINT_MAX - 2];
	// The player is below the layer: the underside is drawn over the top.
	EXPECT_EQ(last.x, 256 * 3 + x);
	EXPECT_EQ(last.z, 256 * 5 + z);
	EXPECT_FLOAT_EQ(last.y, 32.f - 46.f / 18.f);
	EXPECT_EQ(last.colour, cloudCB[72] | 200u << 24);
	EXPECT_FLOAT_EQ(first.y, 32.f + 46.f / 9.f);
	EXPECT_EQ(first.colour, cloudCT[72] | 200u << 24);

	// From above, the top comes last.
	cloudsReset();
	me.pos.y = 40.f;
	cloudsDraw(3, 0, 5);
	ASSERT_EQ(points(), 2u);
	EXPECT_FLOAT_EQ(cloudData[CLOUD_POINT_MAX - 1].y, 32.f + 46.f / 9.f);
}

TEST_F(CloudTest, DistanceFadesThePointsOutToNothing) {
	// Texels along +x from the player, at the layer's height difference 20 (256Y - py with Y = 0, py = 20).
	for (int x = 0; x < 256; x++) cloudTex[x][60] = 220;
	setRenderDistance(128);   // cloudMinD = 12288, cloudMaxD = 16384
	cloudsDraw(3, 0, 5);
	std::set<int> seen;
	for (u32 i = part().start; i < CLOUD_POINT_MAX; i++) {
		const cloudPoint &p = cloudData[i];
		const float dx = p.x - 868.f, D = dx * dx + 400.f;
		ASSERT_LE(D, cloudMaxD);
		int want = 220;
		if (D > cloudMinD) want = (int)(((cloudMinD - D) / cloudFadeD + 1.f) * 220.f);
		EXPECT_EQ((int)(p.colour >> 24), want) << "at dx " << dx;
		seen.insert((int)dx);
	}
	// Up to 126 blocks away stay within the range (126^2 + 20^2 <= 16384 < 127^2 + 20^2); the chungus
	// ends 100 blocks toward -x.
	EXPECT_EQ(seen.size(), 100u + 1 + 126);
	EXPECT_EQ(*seen.begin(), -100);
	EXPECT_EQ(*seen.rbegin(), 126);
}

TEST_F(CloudTest, TerrainThatReachesTheLayerHidesTheCloud) {
	cloudTex[10][10] = 250;   // thickness (250 - 154) / 18 = 5.3: the check covers y 26..37 in steps of 2
	cloudTex[20][20] = 250;
	cloudTex[30][30] = 250;
	chungus *c = chungusNew(3, 0, 5);
	world[3][0][5] = c;
	worldSetB(256 * 3 + 10, 30, 256 * 5 + 10, BLOCK_STONE);   // a mountain top inside the cloud
	worldSetB(256 * 3 + 20, 31, 256 * 5 + 20, BLOCK_STONE);   // between two probes: the cloud stays
	worldSetB(256 * 3 + 30, 40, 256 * 5 + 30, BLOCK_STONE);   // above the cloud
	cloudsDraw(3, 0, 5);
	std::set<std::pair<int, int>> at;
	for (u32 i = part().start; i < CLOUD_POINT_MAX; i++) at.insert({(int)cloudData[i].x - 768, (int)cloudData[i].z - 1280});
	EXPECT_EQ(at, (std::set<std::pair<int, int>>{{20, 20}, {30, 30}}));

	// At threshold 255 a texel of 255 is a flat pair at the layer's height, still kept out of terrain.
	cloudsReset();
	cloudDensityMin = 255;
	cloudTex[10][10] = cloudTex[40][40] = 255;
	worldSetB(256 * 3 + 40, 32, 256 * 5 + 40, BLOCK_STONE);
	cloudsDraw(3, 0, 5);
	ASSERT_EQ(points(), 2u);
	EXPECT_EQ(cloudData[CLOUD_POINT_MAX - 1].y, 32.f);
	EXPECT_EQ(cloudData[CLOUD_POINT_MAX - 2].y, 32.f);
	EXPECT_EQ(cloudData[CLOUD_POINT_MAX - 1].x, 256 * 3 + 10);
}

TEST_F(CloudTest, EveryTexelIsVisitedOnceWhereverThePlayerStands) {
	memset(cloudTex, 200, sizeof(noiseMap));
	setRenderDistance(512);   // the whole chungus within the unfaded range
	me.pos.y = 30.f;
	// Inside the chungus, at its corner, beyond either side of it in x, beyond it in z.
	const float spots[][2] = {{868.5f, 1340.5f}, {768.f, 1280.f}, {700.5f, 1300.5f}, {1100.5f, 1300.5f}, {800.5f, 1600.5f}};
	for (const auto &s : spots) {
		cloudsReset();
		me.pos.x = s[0], me.pos.z = s[1];
		cloudsDraw(3, 0, 5);
		ASSERT_EQ(points(), 2u * 65536) << s[0] << "," << s[1];
		std::set<int> texels;
		for (u32 i = part().start; i < CLOUD_POINT_MAX; i += 2) {
			const int x = (int)cloudData[i].x - 768, z = (int)cloudData[i].z - 1280;
			ASSERT_TRUE(x >= 0 && x < 256 && z >= 0 && z < 256);
			texels.insert(x * 256 + z);
		}
		EXPECT_EQ(texels.size(), 65536u);
		// The first texel of the sweep (drawn last) is the one at the player's column, clamped into the chungus.
		const int lx = std::clamp((int)s[0] - 768, 0, 255), lz = std::clamp((int)s[1] - 1280, 0, 255);
		EXPECT_EQ(cloudData[CLOUD_POINT_MAX - 1].x, 768 + lx);
		EXPECT_EQ(cloudData[CLOUD_POINT_MAX - 1].z, 1280 + lz);
	}
}

TEST_F(CloudTest, AFullScratchStopsThePartFilling) {
	memset(cloudTex, 200, sizeof(noiseMap));
	setRenderDistance(512);
	me.pos = {768.5f, 30.f, 1280.5f};
	// Two chunguses clouded everywhere fill the scratch exactly; a third of the same part adds nothing.
	cloudsDraw(3, 0, 5);
	cloudsDraw(2, 0, 5);
	EXPECT_EQ(part().start, 0u);
	const cloudPoint kept = cloudData[0];
	cloudsDraw(3, 0, 4);
	cloudsDraw(2, 0, 4);
	EXPECT_EQ(part().start, 0u);
	EXPECT_EQ(memcmp(&cloudData[0], &kept, sizeof kept), 0);
}

TEST_F(CloudTest, AThresholdBelow128ColoursThinTexelsAsDensity128) {
	cloudDensityMin = 100;   // as a weather message may set it until the next weather step
	cloudsCalcColors();
	cloudTex[100][60] = 110;
	cloudTex[101][60] = 130;
	cloudsDraw(3, 0, 5);
	ASSERT_EQ(points(), 4u);
	for (u32 i = part().start; i < CLOUD_POINT_MAX; i++) {
		const cloudPoint &p = cloudData[i];
		const bool top   = p.y > 32.f;
		const u32 d      = p.x == 868.f ? 110 : 130;
		const u32 colour = (top ? cloudCT : cloudCB)[d == 110 ? 0 : 2];
		EXPECT_EQ(p.colour, colour | d << 24) << p.x << (top ? " top" : " bottom");
	}
}

TEST_F(CloudTest, ThePassUploadsTheCurrentPartAndDrawsEveryPart) {
	fakeGLUniforms = {{"matMVP", 1}, {"sizeMul", 2}};
	shaderInit();
	cloudsInitGfx();
	EXPECT_EQ(fakeGLCallsOf("GenVertexArrays").size(), 32u);
	matIdentity(matView);
	matIdentity(matProjection);
	cloudTex[100][60] = 200;
	me.aimFade = 0.5f, me.zoom = 3.f;
	cloudOff   = {7.5f, 0.f, 0.f};

	// Frame 0: part 0 gets the texel's two points.
	cloudsDraw(3, 0, 5);
	fakeGLCalls.clear();
	cloudsRender();
	EXPECT_EQ(cloudFrame, 1u);
	const auto size = fakeGLCallsOf("Uniform1f");
	ASSERT_EQ(size.size(), 1u);
	EXPECT_FLOAT_EQ((float)size[0].args[1], 2.5f);
	auto uploads = fakeGLCallsOf("BufferData");
	ASSERT_EQ(uploads.size(), 1u);
	ASSERT_EQ(uploads[0].data.size(), 32u);
	EXPECT_EQ(memcmp(uploads[0].data.data(), &cloudData[CLOUD_POINT_MAX - 2], 32), 0);
	auto draws = fakeGLCallsOf("DrawArrays");
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].args[0], GL_POINTS);
	EXPECT_EQ(draws[0].args[2], 2);
	EXPECT_EQ(parts[1].start, CLOUD_POINT_MAX) << "emptied for the next frame";

	// Frame 1: nothing of the walk matched, so part 1 goes up empty; part 0 keeps drawing from its buffer,
	// translated by how far the offset moved since it was made.
	cloudOff.x = 9.25f;
	fakeGLCalls.clear();
	cloudsRender();
	uploads = fakeGLCallsOf("BufferData");
	ASSERT_EQ(uploads.size(), 1u);
	EXPECT_EQ(uploads[0].args[1], 0);
	draws = fakeGLCallsOf("DrawArrays");
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].args[2], 2);
	const auto mats = fakeGLCallsOf("UniformMatrix4fv");
	ASSERT_EQ(mats.size(), 32u);
	float m[16];
	memcpy(m, mats[0].data.data(), sizeof m);
	EXPECT_FLOAT_EQ(m[12], 9.25f - 7.f);
	EXPECT_FLOAT_EQ(m[13], 0.f);

	// A re-upload that fits the buffer replaces its contents in place when sub-data is on.
	gfxUseSubData = true;
	for (int f = 2; f < 32; f++) cloudsRender();
	cloudsDraw(3, 0, 5);
	fakeGLCalls.clear();
	cloudsRender();
	gfxUseSubData = false;
	EXPECT_EQ(fakeGLCallsOf("BufferData").size(), 0u);
	ASSERT_EQ(fakeGLCallsOf("BufferSubData").size(), 1u);
	EXPECT_EQ(fakeGLCallsOf("BufferSubData")[0].args[2], 32);
	shaderFreeAll();
}

}   // namespace
