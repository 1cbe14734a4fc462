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

#include "client/game/player.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "client/game/world.h"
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
#include "client/render/shader.h"
#include "client/render/shadow.h"
#include "client/render/texture.h"
#include "client/render/worlddraw.h"
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/gamenatives.h"
#include "common/game/item.h"
#include "common/game/noise.h"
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

u32 get16(const std::vector<u8> &f, size_t o) { return f[o] | f[o + 1] << 8; }

// The dumped chungus in the client store, every chunk marked for meshing; returns the highest block's y.
int loadDump(const std::vector<u8> &f, int *cx, int *cy, int *cz) {
	if (f.size() < 18 || memcmp(f.data(), "SKCD", 4) != 0) return -1;
	*cx = (int)get16(f, 6), *cy = (int)get16(f, 8), *cz = (int)get16(f, 10);
	const u32 chunks = get16(f, 14) | get16(f, 16) << 16;
	if (f.size() != 18 + (size_t)chunks * 4102) return -1;
	chungus *c = chungusNew((u8)*cx, (u8)*cy, (u8)*cz);
	world[*cx][*cy][*cz] = c;
	c->requestTime       = 0;
	int highest          = -1;
	for (u32 i = 0; i < chunks; i++) {
		const size_t o = 18 + (size_t)i * 4102;
		const u32 x = get16(f, o), y = get16(f, o + 2), z = get16(f, o + 4);
		chunk *&slot = c->chunks[(x >> 4) & 15][(y >> 4) & 15][(z >> 4) & 15];
		slot         = chunkNew((u16)x, (u16)y, (u16)z);
		memcpy(&slot->blocks[0][0][0], &f[o + 6], 4096);
		slot->flags |= CHUNK_F_DIRTY;
		for (int j = 0; j < 4096; j++)
			if (f[o + 6 + j] && (int)(y + (j >> 4 & 15)) > highest) highest = (int)(y + (j >> 4 & 15));
	}
	return highest;
}

u16 itemId(const char *name) {
	for (u32 i = 0; i < ITEM_TYPE_MAX; i++)
		if (strcmp(itemTypes[i].name, name) == 0) return (u16)(ITEM_ID_FIRST + i);
	ADD_FAILURE() << "no item type " << name;
	return 0;
}

class SceneGLTest : public testing::Test {
  protected:
	static glWindow gw;
	std::unique_ptr<tempWorkDir> dir;
	character *me = nullptr;

	static void SetUpTestSuite() {
		gw = glWindowOpen("scene test", W, H);
		ASSERT_NE(gw.context, nullptr) << SDL_GetError();
	}
	static void TearDownTestSuite() { glWindowClose(gw); }

	// The renderer's part of the client's start-up, with the embedded art and the game library's item types.
	void SetUp() override {
		ASSERT_NE(gw.context, nullptr);
		lInit();
		gameNativesInstall(GAME_CLIENT);
		clRoot      = lispCommonRoot();
		glFrameStart(gw.window, W, H, 384);
		generateNoise(0x84407db3, cloudTex);
		cloudOff        = {17.3f, 0.f, 201.6f};
		cloudDensityMin = 154;
		std::array<blockTiles, BLOCK_TYPE_MAX> rows{};
		std::array<mesh *, BLOCK_TYPE_MAX> cubes{};
		for (u32 i = 0; i < BLOCK_TYPE_MAX; i++) {
			rows[i].name = blocks[i].name;
			memcpy(rows[i].tex, blocks[i].tex, sizeof rows[i].tex);
		}
		blockTypeGenMeshes(rows, cubes);
		for (u32 i = 0; i < BLOCK_TYPE_MAX; i++) blocks[i].mesh = cubes[i];
		initMeshobjs();
		itemTypeInit();
		for (lVal *forms = lRead("(event-fire \"on-init\")"); lIsPair(forms); forms = lCdr(forms))
			if (lCar(forms)) lEval(clRoot, lCar(forms));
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
		renderWindow      = nullptr;
		frameRenderUI     = nullptr;
		player            = nullptr;
		optionThirdPerson = 0;
		gameRunning       = 0;
		connectionState   = 0;
		cloudDensityMin   = 0;
		cloudOff          = vecZero();
		characterListReset();
		cloudsReset();
		for (u32 i = 0; i < BLOCK_TYPE_MAX; i++) blocks[i].mesh = nullptr;
		glFrameStop();
	}

	void settle() { settleFrames(); }
	static picture shot() { return shotFrame(W, H); }
};
glWindow SceneGLTest::gw;

TEST_F(SceneGLTest, SpawnIslandUnderTheNoonClouds) {
	int cx = 0, cy = 0, cz = 0;
	const int highest = loadDump(readBytes(SKYVARA_CHUNKDUMP_FILE), &cx, &cy, &cz);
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

}   // namespace
