// Whole frames with the game's own art on a real OpenGL context (Xvfb with Mesa's software rasteriser): the
// spawn island of the server's generation under the noon clouds; another player seen in the third-person
// view with an item in hand, both casting shadows; the held item and the opened glider in first person.
// Each picture is checked against the same frame without the thing it shows and saved as a PNG (into the
// build folder, or SKYVARA_SHOT_DIR).
#include <SDL.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/game/particle.h"
#include "client/game/player.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "client/render/animaldraw.h"
#include "client/render/asset.h"
#include "client/render/blockmesh.h"
#include "client/render/chardraw.h"
#include "client/render/chunkmesh.h"
#include "client/render/cloud.h"
#include "client/render/distance.h"
#include "client/render/fpsitem.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/render/mesh.h"
#include "client/render/meshobj.h"
#include "client/render/firedraw.h"
#include "client/render/particledraw.h"
#include "client/render/miningdraw.h"
#include "client/render/ropedraw.h"
#include "client/render/shader.h"
#include "client/render/shadow.h"
#include "client/render/texture.h"
#include "client/render/worlddraw.h"
#include "common/game/animal.h"
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/gamenatives.h"
#include "common/game/item.h"
#include "common/game/noise.h"
#include "common/game/projectile.h"
#include "common/game/rng.h"
#include "common/game/rope.h"
#include "common/game/weather.h"
#include "common/script/eval.h"
#include "common/script/reader.h"
#include "common/script/root.h"
#include "common/script/value.h"
#include "embedded/gfx.h"
#include "tests/client/render/glframe.h"
#include "tests/client/render/glwindow.h"
#include "tests/support/process.h"

namespace {

constexpr int W = 800, H = 600;

class SceneGLTest : public glWindowTest<W, H> {
  protected:
	std::unique_ptr<tempWorkDir> dir;
	character *me = nullptr;

	// The renderer's part of the client's start-up, with the embedded art and the game library's item types.
	void SetUp() override {
		ASSERT_NE(gw.context, nullptr);
		glFrameLispStart();
		glFrameStart(gw.window, W, H, 384);
		generateNoise(0x84407db3, cloudTex);
		cloudOff        = {17.3f, 0.f, 201.6f};
		cloudDensityMin = 154;
		blockMiningProgressMesh = nullptr;
		blockMiningInit();
		ropeMesh = nullptr;
		ropeInit();
		std::array<mesh *, BLOCK_TYPE_MAX> cubes{};
		blockTypeGenMeshes(blockTileRows(), cubes);
		for (u32 i = 0; i < BLOCK_TYPE_MAX; i++) blocks[i].mesh = cubes[i];
		initMeshobjs();
		glFrameItemTypesLoad();
		cloudsReset();
		cloudsInitGfx();
		characterListReset();
		characterDrawReset();
		fpsItemReset();
		me = &characterList[characterCount++];
		characterInitBody(me);
		me->mesh = meshPear;
		me->flags = 0;
		player          = me;
		gameRunning     = 1;
		connectionState = 2;
		gameTime        = 524288;   // noon
		optionThirdPerson = 0;

		dir = std::make_unique<tempWorkDir>("scenegltest");
		ASSERT_TRUE(dir->entered());
	}
	void TearDown() override {
		if (dir) {
			EXPECT_TRUE(dir->leave());
		}
		frameRenderUI     = nullptr;
		optionThirdPerson = 0;
		cloudDensityMin   = 0;
		cloudOff          = vecZero();
		characterListReset();
		animalListReset();
		ropeListReset();
		blockMiningCount = 0;
		cloudsReset();
		for (u32 i = 0; i < BLOCK_TYPE_MAX; i++) blocks[i].mesh = nullptr;
		glFrameStop();
	}

	void settle() { settleFrames(); }
	static picture shot() { return shotFrame(W, H); }
};

TEST_F(SceneGLTest, SpawnIslandUnderTheNoonClouds) {
	chunkDump d;
	ASSERT_TRUE(chunkDumpLoad(readBytes(SKYVARA_CHUNKDUMP_FILE), &d));
	const int cx = d.cx, cy = d.cy, cz = d.cz, highest = chunkDumpHighest(d);
	ASSERT_GT(highest, cy * 256);
	// Above the island near its +z edge, looking across it toward -z and a little up, at the clouds of the
	// layer above.
	me->pos = {cx * 256 + 128.5f, highest + 4.5f, cz * 256 + 250.5f};
	me->rot = {0, -12, 0};
	settle();
	const picture with = shot();
	savePng(with, "spawn-island-clouds.png");

	// The clouds: pale grey-white over the blue sky in the upper part of the view; without them it is sky.
	cloudDensityMin = 255;
	for (int i = 0; i < 33; i++) renderFrame();
	const picture without = shot();
	savePng(without, "spawn-island-no-clouds.png");
	int cloudy = 0, whitish = 0;
	for (int y = 0; y < H / 3; y++)
		for (int x = 0; x < W; x++) {
			if (same(with.at(x, y), without.at(x, y))) continue;
			cloudy++;
			const u32 p = with.at(x, y);
			whitish += abs(channel(p, 0) - channel(p, 1)) < 24 && channel(p, 2) < 240 && channel(p, 0) > 140;
		}
	EXPECT_GT(cloudy, W * H / 3 / 10) << "clouds cover a good part of the sky";
	EXPECT_GT(whitish, cloudy / 2) << "and look like clouds";
	// The island fills the lower part in both.
	EXPECT_LT(changed(with, without, 0, H - 60, W, H), W * 60 / 20);
}

TEST_F(SceneGLTest, AnotherPlayerInThirdPersonWithAnItemInHand) {
	memset(cloudTex, 0, sizeof(noiseMap));   // a clear sky: only the players change the picture
	buildMeadow();
	me->pos           = {400.5f, 41.99f, 400.5f};   // standing on the meadow
	me->rot           = {0, 12, 0};
	me->inventory[0]  = {BLOCK_STONE, 5};
	optionThirdPerson = 1;
	character *other  = &characterList[characterCount++];
	characterInitBody(other);
	other->mesh         = meshPear;
	other->pos          = {402.1f, 41.99f, 398.3f};
	other->rot          = {200, 0, 0};   // turned toward the camera
	other->inventory[0] = {itemId("Iron Pickaxe"), 1};
	settle();
	const picture both = shot();
	savePng(both, "third-person-other-player.png");

	other->inventory[0] = {};
	for (int i = 0; i < 2; i++) renderFrame();
	const picture emptyHanded = shot();
	other->mesh = nullptr;
	for (int i = 0; i < 2; i++) renderFrame();
	const picture alone = shot();
	savePng(alone, "third-person-alone.png");
	// The other player's body, shades and shadow right of the centre, its pickaxe beside it.
	EXPECT_GT(changed(both, alone, W / 2, H / 6, W, 5 * H / 6), 3500);
	EXPECT_GT(changed(both, emptyHanded, 0, 0, W, H), 100);
	// The own character in front of the camera, in the lower half, in every picture.
	EXPECT_LT(changed(emptyHanded, alone, 0, 5 * H / 6, W, H), W * H / 6 / 4);
}

TEST_F(SceneGLTest, HeldItemAndGliderInFirstPerson) {
	memset(cloudTex, 0, sizeof(noiseMap));
	buildMeadow();
	me->pos          = {400.5f, 41.99f, 400.5f};
	me->rot          = {0, 20, 0};
	me->inventory[0] = {itemId("Iron Pickaxe"), 1};
	me->flags        = CHAR_F_AIRBORNE;   // no breathing sway: the item keeps still between the pictures
	frameRenderUI    = fpsItemDraw;   // the first step of the interface pass
	settle();
	const picture held = shot();
	savePng(held, "first-person-item.png");
	me->gliderFade = 1.f;
	me->flags |= CHAR_F_GLIDING;
	const picture glider = shot();
	savePng(glider, "first-person-glider.png");
	frameRenderUI = nullptr;
	me->gliderFade = 0.f;
	const picture bare = shot();
	// The pickaxe at the lower right; the glider's wing and bar at the top of the view, over the player.
	EXPECT_GT(changed(held, bare, W / 2, H / 2, W, H), W * H / 4 / 20);
	EXPECT_LT(changed(held, bare, 0, 0, W / 3, H / 3), 50);
	EXPECT_GT(changed(glider, held, W / 4, 0, 3 * W / 4, H / 10), 2000);
	EXPECT_LT(changed(glider, held, 0, H / 2, W, H), 50);
}

TEST_F(SceneGLTest, BunniesOnTheSpawnIslandInDaylight) {
	memset(cloudTex, 0, sizeof(noiseMap));
	chunkDump d;
	ASSERT_TRUE(chunkDumpLoad(readBytes(SKYVARA_CHUNKDUMP_FILE), &d));
	const int cx = d.cx, cy = d.cy, cz = d.cz;
	ASSERT_GT(chunkDumpHighest(d), cy * 256);
	// The ground of a column of the island: the top of its highest block.
	auto ground = [&](int x, int z) {
		for (int y = cy * 256 + 255; y >= cy * 256; y--)
			if (worldGetB(x, y, z)) return y + 1;
		return -1;
	};
	// A flat patch of 4 x 6 columns near the island's middle.
	int x = -1, z = -1, g = -1;
	for (int i = 0; i < 64 * 64 && x < 0; i++) {
		const int px = cx * 256 + 96 + i % 64, pz = cz * 256 + 96 + i / 64, pg = ground(px, pz);
		bool flat = pg > 0;
		for (int k = 0; k < 24 && flat; k++) flat = ground(px + k % 4 - 1, pz - k / 4) == pg;
		if (flat) x = px, z = pz, g = pg;
	}
	ASSERT_GT(g, 0) << "the island has a flat patch";
	// A grown bunny and a newborn a few blocks ahead of the camera, which looks toward -z and down a little.
	animalListReset();
	animal *grown = &animalList[animalCount++];
	grown->type = ANIMAL_BUNNY, grown->age = 100, grown->health = 8;
	grown->pos = {x + 0.5f, ground(x, z - 4) + 1.f, z - 3.5f};
	grown->rot = {30, 0, 0};
	animal *young = &animalList[animalCount++];
	young->type = ANIMAL_BUNNY, young->age = 0, young->health = 8;
	young->pos = {x + 2.f, ground(x + 1, z - 3) + 1.f, z - 2.5f};
	young->rot = {-40, 0, 0};
	me->pos = {x + 1.f, g + 2.f, z + 0.f};
	me->rot = {0, 20, 0};
	settle();
	const picture with = shot();
	savePng(with, "spawn-island-bunnies.png");
	const u32 count = animalCount;
	animalCount     = 0;
	const picture without = shot();
	animalCount = count;
	savePng(without, "spawn-island-no-bunnies.png");
	// Both bunnies and their shadows in the middle of the view, the grown one bigger, the rest the same.
	const int drawn = changed(with, without, W / 4, H / 4, 3 * W / 4, H);
	EXPECT_GT(drawn, 4000);
	EXPECT_LT(changed(with, without, 0, 0, W, H) - drawn, 50) << "nothing outside the middle changes";
	EXPECT_NE(grown->drawPoint.x, -1.f);
	EXPECT_GT(grown->drawPoint.y, young->drawPoint.y - 1.f);
}

TEST_F(SceneGLTest, MiningCracksAndARopeOnTheMeadow) {
	memset(cloudTex, 0, sizeof(noiseMap));
	buildMeadow();
	// The stone wall of the meadow at x 392..395, y 41..43, z 392, seen from its +z side.
	me->pos = {394.f, 41.99f, 396.5f};
	me->rot = {0, 8, 0};
	// A rope from a bunny on the meadow up to one on top of the wall.
	animalListReset();
	for (vec p : {vec{397.5f, 42.f, 394.5f}, vec{392.5f, 45.f, 392.5f}}) {
		animal &a = animalList[animalCount++];
		a.type = ANIMAL_BUNNY, a.age = 100, a.health = 8, a.pos = p;
	}
	settle();
	const picture bare = shot();
	// Two stones of the wall being mined, one nearly broken; the rope tied by a hook owner with the hook.
	blockMiningList[0] = {393, 42, 392, 100, 0, BLOCK_STONE};
	blockMiningList[1] = {394, 42, 392, 0, 0, BLOCK_STONE};
	blockMiningList[1].damage = blocks[BLOCK_STONE].health * 7 / 8;
	blockMiningCount   = 2;
	ropeList[0]        = {beingNew(BEING_ANIMAL, 0), beingNew(BEING_ANIMAL, 1), 6.f, ROPE_F_STEEL};
	const picture marked = shot();
	savePng(marked, "mining-cracks-and-rope.png");
	// The cracks darken parts of the two stones in the middle of the view; the rope crosses the right half.
	EXPECT_GT(changed(marked, bare, W / 4, H / 6, 3 * W / 4, 5 * H / 6), 500);
	EXPECT_GT(changed(marked, bare, W / 2, 0, W, H), 200);
	EXPECT_EQ(blockMiningList[0].lastDamage, 100);
}

TEST_F(SceneGLTest, AFireOnTheMeadow) {
	memset(cloudTex, 0, sizeof(noiseMap));
	buildMeadow();
	particleReset();
	particleInit();
	fireListReset();
	fireDrawReset();
	RNGValue = 4242;
	static u64 clock = 10000;
	u64 (*savedClock)() = renderClockMs;
	renderClockMs       = [] { return clock; };
	me->pos = {400.5f, 41.99f, 400.5f};
	me->rot = {0, 8, 0};   // toward -z, a little down
	settle();
	const picture before = shot();
	// A strong fire on the grass six blocks ahead, burning for a second of simulation time: every tick steps
	// the particles, every fourth a frame is drawn and emits for the ticks since the last one.
	fireList[0] = {400, 41, 394, 300, 0, 0, nullptr};
	fireCount   = 1;
	for (int f = 0; f < 64; f++) {
		for (int t = 0; t < 4; t++) particleUpdate();
		clock += 16;
		renderFrame();
	}
	const picture burning = shot();
	savePng(burning, "fire-on-the-meadow.png");
	fireListReset();
	particleReset();
	renderClockMs = savedClock;
	// Flames and smoke rise from the middle of the view; the edges stay the meadow and the sky.
	int flames = 0, warm = 0;
	for (int y = H / 8; y < 7 * H / 8; y++)
		for (int x = W / 4; x < 3 * W / 4; x++) {
			if (same(burning.at(x, y), before.at(x, y))) continue;
			const u32 p = burning.at(x, y);
			flames++;
			warm += channel(p, 0) > channel(p, 2) + 40 && channel(p, 0) > 120;
		}
	EXPECT_GT(flames, 2000);
	EXPECT_GT(warm, flames / 3) << "in fire colours";
	EXPECT_LT(changed(burning, before, 0, 0, W / 16, H), 20);
}

}   // namespace
