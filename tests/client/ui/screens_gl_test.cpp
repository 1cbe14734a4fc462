// The inventory, crafting, chat and console screens in whole frames on a real OpenGL context (Xvfb with
// Mesa's software rasteriser) with the game's own art, each saved as a PNG for a person to look at and
// checked where the screen must have drawn over the sky.
#include <SDL.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "client/game/controls.h"
#include "client/game/focus.h"
#include "client/game/player.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "client/render/asset.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/render/mesh.h"
#include "client/render/shader.h"
#include "client/render/textmesh.h"
#include "client/render/texture.h"
#include "client/ui/chat.h"
#include "client/ui/console.h"
#include "client/ui/hud.h"
#include "client/ui/inventory.h"
#include "client/ui/textinput.h"
#include "client/ui/uipass.h"
#include "client/ui/widget.h"
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/gamenatives.h"
#include "common/game/item.h"
#include "common/game/network.h"
#include "common/game/recipe.h"
#include "common/script/eval.h"
#include "common/script/reader.h"
#include "common/script/root.h"
#include "embedded/gfx.h"
#include "tests/support/process.h"

namespace {

int W = 1024, H = 768;   // the window of the suite that runs
const char *const SHOTS = SHOT_DIR;   // the build folder of these tests

u16 itemId(const char *name) {
	for (u32 i = 0; i < ITEM_TYPE_MAX; i++)
		if (strcmp(itemTypes[i].name, name) == 0) return (u16)(ITEM_ID_FIRST + i);
	ADD_FAILURE() << "no item type " << name;
	return 0;
}

// The frame as RGB rows, top row first, from the game's own screenshot file.
std::vector<u8> shot() {
	queueScreenshot = 1;
	renderFrame();
	const std::vector<u8> f = readBytes("screenshot.tga");
	std::vector<u8> rgb((size_t)W * H * 3);
	EXPECT_EQ(f.size(), 18u + rgb.size());
	if (f.size() != 18u + rgb.size()) return {};
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++) {
			const size_t s = 18 + ((size_t)(H - 1 - y) * W + x) * 3, d = ((size_t)y * W + x) * 3;
			rgb[d] = f[s + 2], rgb[d + 1] = f[s + 1], rgb[d + 2] = f[s];
		}
	return rgb;
}

void save(const std::vector<u8> &rgb, const char *name) {
	mkdir(SHOTS, 0755);
	std::vector<u8> rgba((size_t)W * H * 4, 255);
	for (size_t i = 0; i < (size_t)W * H && !rgb.empty(); i++) memcpy(&rgba[i * 4], &rgb[i * 3], 3);
	const std::string path = std::string(SHOTS) + "/" + name;
	EXPECT_EQ(lodepng_encode32_file(path.c_str(), rgba.data(), W, H), 0u) << path;
	printf("picture: %s\n", path.c_str());
}

// Pixels of the rectangle that differ from the plain frame.
int changed(const std::vector<u8> &a, const std::vector<u8> &b, int x0, int y0, int x1, int y1) {
	if (a.empty() || b.empty()) return 0;
	int n = 0;
	for (int y = y0; y < y1; y++)
		for (int x = x0; x < x1; x++) {
			const size_t o = ((size_t)y * W + x) * 3;
			n += abs(a[o] - b[o]) + abs(a[o + 1] - b[o + 1]) + abs(a[o + 2] - b[o + 2]) > 6;
		}
	return n;
}

class ScreensGLTest : public testing::Test {
  protected:
	static SDL_Window *window;
	static SDL_GLContext context;
	std::unique_ptr<tempWorkDir> dir;
	character me{};
	char chat[HUD_CHAT_LINES][256]{};
	std::vector<u8> plain;

	static void SetUpTestSuite() {
		ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
		SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
		window = SDL_CreateWindow("screens test", 0, 0, W, H, SDL_WINDOW_OPENGL);
		ASSERT_NE(window, nullptr) << SDL_GetError();
		context = SDL_GL_CreateContext(window);
		ASSERT_NE(context, nullptr) << SDL_GetError();
	}
	static void TearDownTestSuite() {
		if (context) SDL_GL_DeleteContext(context);
		if (window) SDL_DestroyWindow(window);
		context = nullptr, window = nullptr;
		SDL_Quit();
	}

	void SetUp() override {
		ASSERT_NE(context, nullptr);
		screenWidth = W, screenHeight = H;
		renderDistance = 128;
		initGL();
		renderWindow = window;
		assetSetFiles(gfx_files, gfx_file_count);
		textureFreeAll();
		textureInit();
		shaderInit();
		meshReset();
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
		lInit();
		gameNativesInstall(GAME_CLIENT);
		clRoot = lispCommonRoot();
		lAddNativeFunc(clRoot, "s", "(...body)", "Evaluates ...body on the serverside", lispPanelSEval);
		itemTypeInit();
		for (lVal *f = lRead("(event-fire \"on-init\")"); lIsPair(f); f = lCdr(f)) lEval(clRoot, lCar(f));
		recipeInit();

		guim          = textMeshNew(65536);
		cursorMesh    = textMeshNew(8);
		crosshairMesh = textMeshNew(16);
		ASSERT_TRUE(guim && cursorMesh && crosshairMesh);
		guim->tex          = tGui;
		cursorMesh->tex    = tCursor;
		crosshairMesh->tex = tCrosshair;
		widgetReset();
		hudReset();
		inventoryReset();
		chatReset();
		lispPanelReset();
		controlsReset();
		initUI();
		chatInit();
		lispPanelInit();
		dir = std::make_unique<tempWorkDir>("screensgltest");
		ASSERT_TRUE(dir->entered());

		me.pos = {400.5f, 52.f, 420.5f};
		me.rot = {0, 25, 0};
		me.hp = 20, me.maxHp = 20, me.zoom = 1.f;
		const item bag[] = {
			{itemId("Stone Pickaxe"), 1}, {itemId("Blaster"), 21}, {BLOCK_DIRT, 64}, {BLOCK_STONE, 12},
			{BLOCK_GRASS, 99}, {itemId("Pear"), 5}, {itemId("Crystal Bullet"), 120}, {BLOCK_OAK_LOG, 7},
			{}, {BLOCK_MARBLE_BLOCK, 3}, {BLOCK_SPRUCE_LOG, 9}, {}, {BLOCK_BIRCH_LOG, 40}, {BLOCK_DIRT, 99},
		};
		for (size_t i = 0; i < sizeof bag / sizeof bag[0]; i++) me.inventory[i] = bag[i];
		me.inventory[25] = {itemId("Iron Bar"), 6};
		me.equipment[0]  = {ITEM_GLIDER, 1};
		me.equipment[1]  = {ITEM_HOOK, 1};
		player           = &me;
		playerID         = 0;
		gameRunning      = 1;
		connectionState  = 2;
		recvBytesCurrentSession = 1;
		playerChunkActive       = 1;
		strcpy(chat[10], "\x1b[1;33m[Ulla]\x1b[0m anyone got a spare pickaxe?");
		strcpy(chat[11], "\x1b[1;32m[Player]\x1b[0m crafting one now");
		hudSources.chatLog = chat;

		// Crafting: planks from any log (oak shown with its substitutes), a pickaxe from two ingredients.
		recipeSetResult(0, {BLOCK_SPRUCE_LOG, 1});
		recipeSetIngredient(0, 0, {BLOCK_OAK_LOG, 1});
		recipeSetResult(1, {itemId("Stone Pickaxe"), 1});
		recipeSetIngredient(1, 0, {BLOCK_STONE, 4});
		recipeSetIngredient(1, 1, {BLOCK_OAK_LOG, 2});
		recipeSetResult(2, {BLOCK_MARBLE_BLOCK, 2});
		recipeSetIngredient(2, 0, {BLOCK_STONE, 30});
		for (u32 r = 3; r < 12; r++) recipeSetResult(r, {(u16)(BLOCK_DIRT + r), 1});
		resizeUI();
		widgetFocus(widgetGameScreen);
		for (int i = 0; i < 3; i++) renderFrame();
		void (*pass)() = frameRenderUI;
		frameRenderUI  = nullptr;
		plain          = shot();
		frameRenderUI  = pass;
	}
	void TearDown() override {
		if (dir) {
			EXPECT_TRUE(dir->leave());
		}
		widgetReset();
		hudReset();
		inventoryReset();
		chatReset();
		lispPanelReset();
		textMeshFree(guim);
		textMeshFree(cursorMesh);
		textMeshFree(crosshairMesh);
		guim = cursorMesh = crosshairMesh = nullptr;
		renderWindow = nullptr;
		player       = nullptr;
		gameRunning  = 0;
		inventoryOpen = 0;
		connectionState = 0;
		recipeInit();
		meshFreeAll();
		textureFreeAll();
		shaderFreeAll();
		assetSetFiles(nullptr, 0);
	}
	void frames(int n) {
		for (int i = 0; i < n; i++) renderFrame();
	}
};
SDL_Window *ScreensGLTest::window     = nullptr;
SDL_GLContext ScreensGLTest::context = nullptr;

TEST_F(ScreensGLTest, InventoryWithEquipmentAndAHeldStack) {
	showInventory();
	mousex = W - 290, mousey = H - 200;   // over a slot of the bag
	frames(80);
	inventoryCurrentPickup = {BLOCK_GRASS, 17};
	mousex -= 16;
	frames(2);
	const std::vector<u8> s = shot();
	save(s, "inventory.png");
	const int side = 10 * 64, height = 7 * 64 + 32;   // a window 1024 wide has slots of 64
	EXPECT_GT(changed(s, plain, W - side, H - height, W, H), side * height / 2) << "the panel";
	EXPECT_EQ(changed(s, plain, 40, 300, W - side - 8, 500), 0) << "the view beside it";
}

// The smallest screen class: slots of 48 and the equipment labels in the small font.
class ScreensGLSmallTest : public ScreensGLTest {
  protected:
	static void SetUpTestSuite() {
		W = 800, H = 600;
		ScreensGLTest::SetUpTestSuite();
	}
	static void TearDownTestSuite() {
		ScreensGLTest::TearDownTestSuite();
		W = 1024, H = 768;
	}
};

TEST_F(ScreensGLSmallTest, InventoryAt800x600) {
	showInventory();
	frames(80);
	const std::vector<u8> s = shot();
	save(s, "inventory-800.png");
	const int side = 10 * 48, height = 7 * 48 + 32;
	EXPECT_GT(changed(s, plain, W - side, H - height, W, H), side * height / 2) << "the panel";
	EXPECT_EQ(changed(s, plain, 40, 200, W - side - 8, 400), 0) << "the view beside it";
	// The labels' pixels are what changes when their texts go: "Glider" ends before "Hook" begins at 13 s / 2.
	for (widget *l = equipmentSpace->firstChild; l; l = l->next)
		if (l->type == WT_LABEL) l->label = "";
	frames(1);
	const std::vector<u8> bare = shot();
	const int row = H - height + 48 / 2 + 32, hook = W - side + 13 * 48 / 2;
	EXPECT_GT(changed(s, bare, hook - 84, row, hook - 8, row + 8), 6 * 8) << "\"Glider\"";
	EXPECT_EQ(changed(s, bare, hook - 8, row, hook, row + 8), 0) << "the gap before \"Hook\"";
	EXPECT_GT(changed(s, bare, hook, row, hook + 32, row + 8), 4 * 8) << "\"Hook\"";
}

TEST_F(ScreensGLTest, CraftingWithTheRecipeUnderThePointer) {
	showCrafting();
	frames(80);
	const int s = 64, top = H - (3 * s + 32 + 2 * s);
	mousex = W - 10 * s + s + s / 2, mousey = top + 3 * s + 32 + s / 2;   // the pickaxe recipe
	frames(3);
	const std::vector<u8> p = shot();
	save(p, "crafting.png");
	EXPECT_GT(changed(p, plain, W - 10 * s, top + 3 * s + 32, W, H), 10 * s * 2 * s / 2) << "recipe slots";
	EXPECT_GT(changed(p, plain, W - 10 * s + s / 2, top + 32 + s / 2, W - 10 * s + 5 * s, top + 32 + 3 * s / 2), 800)
		<< "the recipe's ingredients";
}

TEST_F(ScreensGLTest, ChatLineOpenOverTheChatLog) {
	chatOpen();
	textInputAppend("on my way to the towers");
	frames(80);
	const std::vector<u8> p = shot();
	save(p, "chat.png");
	EXPECT_GT(changed(p, plain, 16, H - 48, 16 + 300, H - 16), 300 * 32 / 2) << "the chat line";
}

TEST_F(ScreensGLTest, ConsoleWithEvaluationsAndCompletion) {
	lispPanelOpen();
	for (const char *form : {"(+ 1 2)", "(cat \"Sky\" \"vara\")", "(def answer (* 6 7))", "(s (player-pos))"}) {
		textInputAppend(form);
		widgetEmit(lispInput, "submit");
	}
	lispPanelShowReply("SEv001", "[vec 400.5 52.0 420.5]");
	textInputAppend("(let ((a 1)) (ans");
	lispPanelAutocompleteTrigger();
	frames(80);
	const std::vector<u8> p = shot();
	save(p, "console.png");
	EXPECT_GT(changed(p, plain, 64, 0, W - 64, H - 156), (W - 128) * (H - 156) / 2) << "the console panel";
}

}   // namespace
