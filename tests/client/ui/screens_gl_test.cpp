// The inventory, crafting, chat and console screens in whole frames on a real OpenGL context (Xvfb with
// Mesa's software rasteriser) with the game's own art, each saved as a PNG for a person to look at and
// checked where the screen must have drawn over the sky.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/game/controls.h"
#include "client/game/focus.h"
#include "client/game/player.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "client/render/frame.h"
#include "client/render/textmesh.h"
#include "client/render/texture.h"
#include "client/ui/chat.h"
#include "client/ui/console.h"
#include "client/ui/hud.h"
#include "client/ui/inventory.h"
#include "client/ui/textinput.h"
#include "client/ui/uipass.h"
#include "client/ui/widget.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/item.h"
#include "common/game/network.h"
#include "common/game/recipe.h"
#include "common/script/eval.h"
#include "common/script/root.h"
#include "tests/client/render/glframe.h"
#include "tests/support/process.h"

namespace {



// Pixels of the rectangle that differ from the plain frame by more than 6 over the three channels.
int changedSum(const picture &a, const picture &b, int x0, int y0, int x1, int y1) {
	// A pixel off by 2 in each channel sums to 6 and still counts as the same; 3, 2 and 2 make 7
	// and count as changed.
	return countDiffering(a, b, x0, y0, x1, y1, [](u32 p, u32 q) {
		return abs(channel(p, 0) - channel(q, 0)) + abs(channel(p, 1) - channel(q, 1)) + abs(channel(p, 2) - channel(q, 2)) > 6;
	});
}

// One window size per suite: the default class of slots (1024 wide) and the smallest (800 × 600).
template <int SW, int SH> class ScreensGL : public glWindowTest<SW, SH> {
  protected:
	static constexpr int W = SW, H = SH;
	picture shot() { return shotFrame(W, H); }
	std::unique_ptr<tempWorkDir> dir;
	// player and hudSources.chatLog are pointed at me and chat, so both are fixture members that
	// outlast the frames a test draws.
	character me{};
	char chat[HUD_CHAT_LINES][256]{};
	// The view without any UI, taken at the end of SetUp; the tests compare their shots with it.
	picture plain;

	void SetUp() override {
		// gw belongs to a base class that depends on the template arguments, so it is only found
		// through this->.
		ASSERT_NE(this->gw.context, nullptr);
		glFrameStart(this->gw.window, W, H, 128);
		textureBuildBlockIcons(blockTileRows());
		glFrameLispStart();
		// The console test evaluates a form that calls s, so the name has to be bound before the
		// panel is used.
		lAddNativeFunc(clRoot, "s", "(...body)", "Evaluates ...body on the serverside", lispPanelSEval);
		// The bag and the recipes below look items up by name, which needs the item types loaded
		// first.
		glFrameItemTypesLoad();
		recipeInit();

		ASSERT_TRUE(glFrameUiMeshesNew());
		guim->tex = tGui;
		// The screens keep their state in globals, so all are reset before initUI, chatInit and
		// lispPanelInit set them up again.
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
		// Fourteen entries for slots 0 to 13; the empty braces leave 8 and 11 free, so the picture
		// also shows gaps between full slots.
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
		// Results without ingredients, only to bring the list to twelve recipes.
		for (u32 r = 3; r < 12; r++) recipeSetResult(r, {(u16)(BLOCK_DIRT + r), 1});
		resizeUI();
		widgetFocus(widgetGameScreen);
		for (int i = 0; i < 3; i++) renderFrame();
		// With the UI pass unhooked for one shot, the baseline holds the world alone; the pass
		// must be back before a test draws its own frames.
		void (*pass)() = frameRenderUI;
		frameRenderUI  = nullptr;
		plain          = shot();
		frameRenderUI  = pass;
	}
	void TearDown() override {
		// TearDown also runs when an assertion stopped SetUp early, and then there may be no
		// folder to leave.
		if (dir) {
			EXPECT_TRUE(dir->leave());
		}
		widgetReset();
		hudReset();
		inventoryReset();
		chatReset();
		lispPanelReset();
		glFrameUiMeshesFree();
		// A global that outlives the fixture: a test that ends with the inventory up must not hand
		// that on to the next.
		inventoryOpen = 0;
		recipeInit();
		glFrameStop();
	}
	void frames(int n) {
		for (int i = 0; i < n; i++) renderFrame();
	}
};
using ScreensGLTest      = ScreensGL<1024, 768>;
using ScreensGLSmallTest = ScreensGL<800, 600>;

TEST_F(ScreensGLTest, InventoryWithEquipmentAndAHeldStack) {
	showInventory();
	mousex = W - 290, mousey = H - 200;   // over a slot of the bag
	frames(80);
	// The held stack is set directly instead of being picked up by a click, so no slot of the bag
	// is emptied for it.
	inventoryCurrentPickup = {BLOCK_GRASS, 17};
	mousex -= 16;
	frames(2);
	const picture s = shot();
	savePng(s, "inventory.png");
	// 640 by 480 pixels, so the panel covers x from 384 and y from 288 to the window's corner.
	const int side = 10 * 64, height = 7 * 64 + 32;   // a window 1024 wide has slots of 64
	EXPECT_GT(changedSum(s, plain, W - side, H - height, W, H), side * height / 2) << "the panel";
	// Not one pixel may differ here, which needs a view that stays still between the baseline and
	// this shot. The rectangle stops 8 pixels short of the panel.
	EXPECT_EQ(changedSum(s, plain, 40, 300, W - side - 8, 500), 0) << "the view beside it";
}

TEST_F(ScreensGLSmallTest, InventoryAt800x600) {
	showInventory();
	frames(80);
	const picture s = shot();
	savePng(s, "inventory-800.png");
	// Slots are 48 pixels here: the panel is 480 by 368 and starts at x 320, y 232.
	const int side = 10 * 48, height = 7 * 48 + 32;
	EXPECT_GT(changedSum(s, plain, W - side, H - height, W, H), side * height / 2) << "the panel";
	EXPECT_EQ(changedSum(s, plain, 40, 200, W - side - 8, 400), 0) << "the view beside it";
	// The labels' pixels are what changes when their texts go: "Glider" ends before "Hook" begins at 13 s / 2.
	for (widget *l = equipmentSpace->firstChild; l; l = l->next)
		if (l->type == WT_LABEL) l->label = "";
	frames(1);
	// The same inventory without its labels; comparing with this instead of the plain view leaves
	// the panel's art out of the count.
	const picture bare = shot();
	// row is 600 - 368 + 24 + 32 = 288 and hook is 320 + 312 = 632. The gap checked is x 624 to
	// 632, and the bounds on either side ask for eight changed pixels per letter.
	const int row = H - height + 48 / 2 + 32, hook = W - side + 13 * 48 / 2;
	EXPECT_GT(changedSum(s, bare, hook - 84, row, hook - 8, row + 8), 6 * 8) << "\"Glider\"";
	EXPECT_EQ(changedSum(s, bare, hook - 8, row, hook, row + 8), 0) << "the gap before \"Hook\"";
	EXPECT_GT(changedSum(s, bare, hook, row, hook + 32, row + 8), 4 * 8) << "\"Hook\"";
}

TEST_F(ScreensGLTest, CraftingWithTheRecipeUnderThePointer) {
	showCrafting();
	frames(80);
	// top is 768 - 352 = 416. The pointer lands at x 480, y 672, the middle of the second recipe
	// slot, which is recipe 1.
	const int s = 64, top = H - (3 * s + 32 + 2 * s);
	mousex = W - 10 * s + s + s / 2, mousey = top + 3 * s + 32 + s / 2;   // the pickaxe recipe
	frames(3);
	const picture p = shot();
	savePng(p, "crafting.png");
	EXPECT_GT(changedSum(p, plain, W - 10 * s, top + 3 * s + 32, W, H), 10 * s * 2 * s / 2) << "recipe slots";
	// Two ingredients fill little of this strip of 288 by 64 pixels, so 800 changed pixels are
	// enough, where the slots above must change by half.
	EXPECT_GT(changedSum(p, plain, W - 10 * s + s / 2, top + 32 + s / 2, W - 10 * s + 5 * s, top + 32 + 3 * s / 2), 800)
		<< "the recipe's ingredients";
}

TEST_F(ScreensGLTest, ChatLineOpenOverTheChatLog) {
	// Appended text goes to the focused field, so the chat line has to be open first.
	chatOpen();
	textInputAppend("on my way to the towers");
	frames(80);
	const picture p = shot();
	savePng(p, "chat.png");
	EXPECT_GT(changedSum(p, plain, 16, H - 48, 16 + 300, H - 16), 300 * 32 / 2) << "the chat line";
}

TEST_F(ScreensGLTest, ConsoleWithEvaluationsAndCompletion) {
	lispPanelOpen();
	// The submit event stands for Enter. The def has to run here, as the completion below relies
	// on the name it binds.
	for (const char *form : {"(+ 1 2)", "(cat \"Sky\" \"vara\")", "(def answer (* 6 7))", "(s (player-pos))"}) {
		textInputAppend(form);
		widgetEmit(lispInput, "submit");
	}
	// No server answers in this test, so the reply to the s form is handed to the panel directly.
	lispPanelShowReply("SEv001", "[vec 400.5 52.0 420.5]");
	// The form is left unclosed on purpose: "ans" is the start of answer, defined above, which
	// gives the completion something to find.
	textInputAppend("(let ((a 1)) (ans");
	lispPanelAutocompleteTrigger();
	frames(80);
	const picture p = shot();
	savePng(p, "console.png");
	// The area is 896 by 612 pixels, and more than half of it, 274176, must differ from the plain
	// view.
	EXPECT_GT(changedSum(p, plain, 64, 0, W - 64, H - 156), (W - 128) * (H - 156) / 2) << "the console panel";
}

}   // namespace
