// The heads-up display in a whole frame on a real OpenGL context (Xvfb with Mesa's software rasteriser), with
// the game's own art: hearts, the hot bar with items, the crosshair, the status line, a ping warning, another
// player, the chat and the ammunition counter over a terrain; and the debugging overlay. Each picture is
// compared with the same frame drawn without the interface and saved as a PNG into the build folder.
#include <SDL.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/game/player.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "client/render/asset.h"
#include "client/render/chunkmesh.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/render/mesh.h"
#include "client/render/shader.h"
#include "client/render/textmesh.h"
#include "client/render/texture.h"
#include "client/render/worlddraw.h"
#include "client/ui/hud.h"
#include "client/ui/uipass.h"
#include "client/ui/widget.h"
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/gamenatives.h"
#include "common/game/item.h"
#include "common/game/network.h"
#include "common/game/weather.h"
#include "common/script/eval.h"
#include "common/script/reader.h"
#include "common/script/root.h"
#include "common/script/value.h"
#include "embedded/gfx.h"
#include "tests/support/process.h"

#ifndef SHOT_DIR
#define SHOT_DIR "."
#endif

namespace {

// A grass plain at y 40 with dirt and stone below and a row of stone towers toward -z.
void buildTerrain() {
	chungus *c     = chungusNew(1, 0, 1);
	world[1][0][1] = c;
	c->requestTime = 0;
	for (int x = 256; x < 512; x++)
		for (int z = 256; z < 512; z++) {
			for (int y = 30; y < 40; y++) worldSetB(x, y, z, y < 36 ? BLOCK_STONE : BLOCK_DIRT);
			worldSetB(x, 40, z, BLOCK_GRASS);
		}
	for (int t = 0; t < 6; t++)
		for (int x = 300 + 30 * t; x < 306 + 30 * t; x++)
			for (int z = 300; z < 306; z++)
				for (int y = 41; y < 49; y++) worldSetB(x, y, z, BLOCK_STONE);
}

// The item types come from the game library script, as at the client's start-up.
void loadItemTypes() {
	lInit();
	gameNativesInstall(GAME_CLIENT);
	clRoot = lispCommonRoot();
	itemTypeInit();
	for (lVal *forms = lRead("(event-fire \"on-init\")"); lIsPair(forms); forms = lCdr(forms))
		if (lCar(forms)) lEval(clRoot, lCar(forms));
}

u16 itemId(const char *name) {
	for (u32 i = 0; i < ITEM_TYPE_MAX; i++)
		if (strcmp(itemTypes[i].name, name) == 0) return (u16)(ITEM_ID_FIRST + i);
	ADD_FAILURE() << "no item type " << name;
	return 0;
}

struct picture {
	int w = 0, h = 0;
	std::vector<u8> rgb;   // top row first
	u32 at(int x, int y) const {
		const size_t o = ((size_t)y * w + x) * 3;
		return rgb[o] | rgb[o + 1] << 8 | rgb[o + 2] << 16;
	}
};

picture readShot(int w, int h) {
	const std::vector<u8> f = readBytes("screenshot.tga");
	picture p;
	EXPECT_EQ(f.size(), 18u + 3u * (size_t)w * h);
	if (f.size() != 18u + 3u * (size_t)w * h) return p;
	p.w = w, p.h = h;
	p.rgb.resize((size_t)w * h * 3);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) {
			const size_t s = 18 + ((size_t)(h - 1 - y) * w + x) * 3, d = ((size_t)y * w + x) * 3;
			p.rgb[d] = f[s + 2], p.rgb[d + 1] = f[s + 1], p.rgb[d + 2] = f[s];
		}
	return p;
}

void savePng(const picture &p, const std::string &path) {
	std::vector<u8> rgba((size_t)p.w * p.h * 4);
	for (size_t i = 0; i < (size_t)p.w * p.h; i++) {
		memcpy(&rgba[i * 4], &p.rgb[i * 3], 3);
		rgba[i * 4 + 3] = 255;
	}
	EXPECT_EQ(lodepng_encode32_file(path.c_str(), rgba.data(), (unsigned)p.w, (unsigned)p.h), 0u) << path;
	printf("picture: %s\n", path.c_str());
}

int channel(u32 c, int i) { return (int)((c >> (8 * i)) & 0xff); }
bool same(u32 a, u32 b) {
	for (int i = 0; i < 3; i++)
		if (abs(channel(a, i) - channel(b, i)) > 2) return false;
	return true;
}
// Pixels of the rectangle that the interface changed.
int changed(const picture &with, const picture &without, int x0, int y0, int x1, int y1) {
	int n = 0;
	for (int y = y0; y < y1; y++)
		for (int x = x0; x < x1; x++) n += !same(with.at(x, y), without.at(x, y));
	return n;
}

class HudGLTest : public testing::Test {
  protected:
	static SDL_Window *window;
	static SDL_GLContext context;
	static constexpr int W = 1024, H = 768;
	std::unique_ptr<tempWorkDir> dir;
	character me{}, other{};
	u64 lastPing = 0, latency = 42;
	bool goodbye = false;
	u8 debug     = 0;
	char chat[HUD_CHAT_LINES][256]{};
	char names[32][32]{};
	widget *panel = nullptr;

	static void SetUpTestSuite() {
		ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
		SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
		window = SDL_CreateWindow("hud test", 0, 0, W, H, SDL_WINDOW_OPENGL);
		ASSERT_NE(window, nullptr) << SDL_GetError();
		context = SDL_GL_CreateContext(window);
		ASSERT_NE(context, nullptr) << SDL_GetError();
	}
	static void TearDownTestSuite() {
		if (context) SDL_GL_DeleteContext(context);
		if (window) SDL_DestroyWindow(window);
		SDL_Quit();
	}

	void SetUp() override {
		ASSERT_NE(context, nullptr);
		screenWidth = W, screenHeight = H;
		screenRefreshRate = 0;
		renderDistance    = 384;
		initGL();
		renderWindow = window;
		assetSetFiles(gfx_files, gfx_file_count);
		textureFreeAll();
		textureInit();
		shaderInit();
		meshReset();
		sunMesh = nullptr;
		tSun    = nullptr;
		initSky();
		frameReset();
		worldInit();
		blockTypeInit();
		std::array<blockTiles, BLOCK_TYPE_MAX> rows{};
		for (u32 i = 0; i < BLOCK_TYPE_MAX; i++) {
			rows[i].name = blocks[i].name;
			memcpy(rows[i].tex, blocks[i].tex, sizeof rows[i].tex);
		}
		textureBuildBlockIcons(rows);
		loadItemTypes();

		guim          = textMeshNew(65536);
		cursorMesh    = textMeshNew(8);
		crosshairMesh = textMeshNew(16);
		ASSERT_TRUE(guim && cursorMesh && crosshairMesh);
		cursorMesh->tex    = tCursor;
		crosshairMesh->tex = tCrosshair;
		widgetReset();
		hudReset();
		initUI();
		resizeUI();

		dir = std::make_unique<tempWorkDir>("hudgltest");
		ASSERT_TRUE(dir->entered());
	}
	void TearDown() override {
		if (dir) {
			EXPECT_TRUE(dir->leave());
		}
		widgetReset();
		hudReset();
		textMeshFree(guim);
		textMeshFree(cursorMesh);
		textMeshFree(crosshairMesh);
		guim = cursorMesh = crosshairMesh = nullptr;
		renderWindow = nullptr;
		player       = nullptr;
		playerListReset();
		gameRunning     = 0;
		connectionState = 0;
		meshFreeAll();
		textureFreeAll();
		shaderFreeAll();
		assetSetFiles(nullptr, 0);
	}

	// A player in a joined game: 13 health, a hot bar of tools, blocks and food with the blaster in hand,
	// another player in view, a few chat lines.
	void joinGame() {
		buildTerrain();
		me.pos  = {400.5f, 52.f, 420.5f};
		me.rot  = {0, 25, 0};
		me.hp   = 13, me.maxHp = 20, me.zoom = 1.f;
		me.inaccuracy = 4.f;
		const item bar[10] = {
			{itemId("Stone Pickaxe"), 1}, {itemId("Blaster"), 21}, {BLOCK_DIRT, 64}, {BLOCK_STONE, 12},
			{BLOCK_GRASS, 99}, {itemId("Pear"), 5}, {itemId("Crystal Bullet"), 120}, {BLOCK_OAK_LOG, 7},
			{}, {BLOCK_MARBLE_BLOCK, 3},
		};
		for (int i = 0; i < 10; i++) me.inventory[i] = bar[i];
		me.inventory[23] = {itemId("Crystal Bullet"), 30};
		me.activeItem    = 1;
		player           = &me;
		playerID         = 0;
		playerList[0]    = &me;
		other.hp         = 17;
		other.drawPoint  = {30.f, 10.f, 110.f};
		playerList[1]    = &other;
		strcpy(names[0], "Player");
		strcpy(names[1], "Ulla");
		strcpy(chat[9], "Ulla joined the game");
		strcpy(chat[10], "\x1b[1;33m[Ulla]\x1b[0m over here, by the towers!");
		strcpy(chat[11], "\x1b[1;32m[Player]\x1b[0m coming");
		hudSources.lastPing    = &lastPing;
		hudSources.lastLatency = &latency;
		hudSources.goodbyeSent = &goodbye;
		hudSources.debugInfo   = &debug;
		hudSources.chatLog     = chat;
		hudSources.playerNames = names;
		gameRunning             = 1;
		connectionState         = 2;
		recvBytesCurrentSession = 123456;
		gameTime                = 524288;
		cloudDensityMin         = 154;

		// The hot-bar view of the inventory panel: two tabs over the first row of slots, bottom right.
		const int s = uiSlotSize(W);
		panel       = widgetNew(WT_PANEL);
		panel->x = panel->y = -1;
		panel->w = 10 * s, panel->h = s + 32;
		widgetChild(rootMenu, panel);
		widget *space = widgetNew(WT_CONTAINER);
		space->x = -1, space->w = 10 * s, space->h = -1;
		widgetChild(panel, space);
		for (int c = 0; c < 10; c++) {
			widget *slot = widgetNewItemSlot(space, c * s, 32, &me.inventory[c]);
			ASSERT_NE(slot, nullptr);
		}
		widget *inv = widgetNewCPLH(panel, 0, 0, 5 * s, "Inventory", nullptr);
		inv->type   = WT_RADIO;
		inv->flags |= WF_ACTIVE;
		widget *craft = widgetNewCPLH(panel, 5 * s, 0, 5 * s, "Crafting", nullptr);
		craft->type   = WT_RADIO;
		hudSources.inventoryPanel = panel;
		widgetFocus(widgetGameScreen);
	}

	// Frames until every chunk in view is meshed and faded in; then the picture with and without the interface.
	void shots(picture *with, picture *without) {
		for (int f = 0; f < 2000; f++) {
			renderFrame();
			bool dirty = false;
			for (u32 i = 0; i < drawQueueLen; i++) dirty |= (((chunk *)drawQueue[i].target)->flags & CHUNK_F_DIRTY) != 0;
			if (!dirty && drawQueueLen) break;
		}
		for (int i = 0; i < 50; i++) renderFrame();
		lastPing        = uiClockMs() - 5000;   // five seconds without an answer
		curFPS          = 59.f;                 // the frames of a test come faster than a counting second
		queueScreenshot = 1;
		renderFrame();
		*with                  = readShot(W, H);
		void (*pass)()         = frameRenderUI;
		frameRenderUI          = nullptr;
		queueScreenshot        = 1;
		renderFrame();
		*without      = readShot(W, H);
		frameRenderUI = pass;
	}
};
SDL_Window *HudGLTest::window     = nullptr;
SDL_GLContext HudGLTest::context = nullptr;

TEST_F(HudGLTest, HeadsUpDisplayOverTheWorld) {
	joinGame();
	playerChunkActive = 0;   // the own chungus is still on its way: "Loading World..."
	picture with, without;
	shots(&with, &without);
	ASSERT_EQ(with.w, W);
	ASSERT_EQ(without.w, W);
	savePng(with, SHOT_DIR "/hud.png");
	const int s = 64, at = 16, t = 32;   // screen class 1: slots of 64, hearts of 32 from (16, 16)
	// Hearts in the top left corner: the first full one is red.
	const u32 heart = with.at(at + t / 2, at + t / 2);
	EXPECT_GT(channel(heart, 0), channel(heart, 1) + 60) << std::hex << heart;
	EXPECT_GT(changed(with, without, at, at - 8, at + 6 * t, at + t + 8), 5 * t * t / 2) << "hearts";
	// The hot bar: ten slots along the bottom right.
	EXPECT_GT(changed(with, without, W - 10 * s, H - s, W, H), 10 * s * s / 2) << "hot bar";
	EXPECT_GT(changed(with, without, W - 10 * s, H - s - 32, W, H - s), 10 * s * 32 / 2) << "tabs";
	// The crosshair's four arrows around the centre.
	EXPECT_GT(changed(with, without, W / 2 - 24, H / 2 - 24, W / 2 + 24, H / 2 + 24), 40) << "crosshair";
	// The status line below the centre, the warning above it.
	EXPECT_GT(changed(with, without, W / 2 - 128, H / 2 + 32, W / 2 + 128, H / 2 + 48), 100) << "status line";
	EXPECT_GT(changed(with, without, W / 2 - 80, H / 2 - H / 4, W / 2 + 80, H / 2 - H / 4 + 16), 100) << "ping";
	// Left of the middle nothing is drawn over the world.
	EXPECT_EQ(changed(with, without, 40, 250, 300, 320), 0) << "open view";
}

TEST_F(HudGLTest, DebugOverlay) {
	joinGame();
	playerChunkActive = 1;
	debug             = 1;
	picture with, without;
	shots(&with, &without);
	ASSERT_EQ(with.w, W);
	savePng(with, SHOT_DIR "/hud-debug.png");
	// The time of day and the lines under it along the left edge, below the hearts.
	EXPECT_GT(changed(with, without, 4, 64, 4 + 5 * 32, 64 + 32), 300) << "time of day";
	EXPECT_GT(changed(with, without, 4, 104, 4 + 20 * 16, 104 + 10 * 20), 2000) << "debug lines";
}

}   // namespace
