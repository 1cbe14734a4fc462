// The inventory screens on the recording GL: the click table between slots and the held stack, the views'
// sizes and their toggling (a press during the slide keeps the view open), crafting by clicks through the
// widget walk, the substitutes an ingredient shows in turn, the held stack dragged over the world, and the
// equipment labels in every screen class.
#include "client/ui/inventory.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>

#include "client/game/controls.h"
#include "client/game/focus.h"
#include "client/game/player.h"
#include "client/game/session.h"
#include "client/render/gfx.h"
#include "client/render/textmesh.h"
#include "client/ui/widget.h"
#include "client/ui/widgetdraw.h"
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/item.h"
#include "common/game/recipe.h"
#include "tests/client/render/fakegl.h"

namespace {

u64 now;
int sounds;
std::vector<item> dropped;

constexpr u16 PICKAXE = 300;   // an item type of its own (stack size 1)
constexpr u16 GUN     = 301;   // stack size 1 with a magazine: its amount counts loaded rounds + 1

struct InventoryTest : ::testing::Test {
	character me{};
	textMesh *m = nullptr;
	void SetUp() override {
		fakeGLInstall();
		widgetReset();
		inventoryReset();
		controlsReset();
		screenWidth = 1280, screenHeight = 720;
		now       = 10000;
		uiClockMs = [] { return now; };
		sounds    = 0;
		dropped.clear();
		inventoryServices.sfxPlay = [](u32 e) { sounds += e == INVENTORY_SFX_POCK; };
		itemDropNewC              = [](character *, item i) { dropped.push_back(i); };
		blockTypeInit();
		itemTypeInit();
		itemTypes[PICKAXE - ITEM_ID_FIRST].stackSize = 1;
		itemTypes[GUN - ITEM_ID_FIRST].stackSize     = 1;
		itemTypes[GUN - ITEM_ID_FIRST].magazineSize  = 30;
		recipeInit();
		me.hp = 20, me.zoom = 1.f;
		player = &me;
		m      = textMeshNew(65536);
		initUI();
	}
	void TearDown() override {
		textMeshFree(m);
		player       = nullptr;
		gameRunning  = 0;
		itemDropNewC = nullptr;
		recipeInit();
		inventoryReset();
		widgetReset();
		controlsReset();
	}
	// Frames of the widget walk until every slide of the panel has ended.
	void settle() {
		for (int i = 0; i < 400; i++) {
			textMeshEmpty(m);
			widgetDraw(rootMenu, m, 0, 0, screenWidth, screenHeight);
		}
	}
	void game() {
		gameRunning = 1;
		initInventory();
		widgetFocus(widgetGameScreen);
		settle();
	}
};

TEST_F(InventoryTest, ClickTable) {
	enum button { LEFT, RIGHT, MIDDLE };
	struct row {
		const char *what;
		button b;
		item slot, held, slotAfter, heldAfter;
		bool sound;
	};
	const item none{};
	const row rows[] = {
		{"left: 30 dirt onto 90 dirt tops it up", LEFT, {BLOCK_DIRT, 90}, {BLOCK_DIRT, 30}, {BLOCK_DIRT, 99}, {BLOCK_DIRT, 21}, true},
		{"left: 30 dirt onto nothing swaps", LEFT, none, {BLOCK_DIRT, 30}, {BLOCK_DIRT, 30}, none, true},
		{"left: a different id swaps", LEFT, {BLOCK_STONE, 3}, {BLOCK_DIRT, 5}, {BLOCK_DIRT, 5}, {BLOCK_STONE, 3}, true},
		{"left: picks up the stack", LEFT, {BLOCK_STONE, 5}, none, none, {BLOCK_STONE, 5}, true},
		{"left: nothing on nothing", LEFT, none, none, none, none, false},
		{"right: takes the bigger half", RIGHT, {BLOCK_DIRT, 5}, none, {BLOCK_DIRT, 2}, {BLOCK_DIRT, 3}, true},
		{"right: a single one leaves the id", RIGHT, {BLOCK_DIRT, 1}, none, {BLOCK_DIRT, 0}, {BLOCK_DIRT, 1}, true},
		{"right: one of 10 onto nothing", RIGHT, none, {BLOCK_DIRT, 10}, {BLOCK_DIRT, 1}, {BLOCK_DIRT, 9}, true},
		{"right: onto a full stack", RIGHT, {BLOCK_DIRT, 99}, {BLOCK_DIRT, 10}, {BLOCK_DIRT, 99}, {BLOCK_DIRT, 10}, false},
		{"right: onto another id", RIGHT, {BLOCK_STONE, 4}, {BLOCK_DIRT, 10}, {BLOCK_STONE, 4}, {BLOCK_DIRT, 10}, false},
		{"right: onto an item of its own", RIGHT, {PICKAXE, 1}, {BLOCK_DIRT, 10}, {PICKAXE, 1}, {BLOCK_DIRT, 10}, false},
		{"right: an item of its own moves whole", RIGHT, none, {PICKAXE, 1}, {PICKAXE, 1}, none, true},
		{"right: a loaded gun keeps its rounds", RIGHT, none, {GUN, 21}, {GUN, 21}, none, true},
		{"middle: nothing to drop", MIDDLE, none, none, none, none, false},
	};
	widget *slot = widgetNewItemSlot(rootMenu, 0, 0, &me.inventory[3]);
	ASSERT_NE(slot, nullptr);
	for (const row &r : rows) {
		SCOPED_TRACE(r.what);
		me.inventory[3]        = r.slot;
		inventoryCurrentPickup = r.held;
		sounds                 = 0;
		if (r.b == LEFT) handlerInventoryItemClick(slot);
		if (r.b == RIGHT) handlerInventoryItemAltClick(slot);
		if (r.b == MIDDLE) handlerInventoryItemMidClick(slot);
		EXPECT_EQ(me.inventory[3].ID, r.slotAfter.ID);
		EXPECT_EQ(me.inventory[3].amount, r.slotAfter.amount);
		EXPECT_EQ(inventoryCurrentPickup.ID, r.heldAfter.ID);
		EXPECT_EQ(inventoryCurrentPickup.amount, r.heldAfter.amount);
		EXPECT_EQ(sounds, r.sound ? 1 : 0);
	}
	EXPECT_TRUE(dropped.empty());
}

TEST_F(InventoryTest, MiddleClickDropsAnInventoryStackButKeepsEquipment) {
	widget *bag  = widgetNewItemSlot(rootMenu, 0, 0, &me.inventory[12]);
	widget *pack = widgetNewItemSlot(rootMenu, 0, 0, &me.equipment[2]);
	me.inventory[12] = {BLOCK_STONE, 7};
	me.equipment[2]  = {ITEM_JETPACK, 1};
	me.flags |= CHAR_F_AIMING | CHAR_F_THROW_AIM;
	me.zoom = 4.f;
	handlerInventoryItemMidClick(bag);
	ASSERT_EQ(dropped.size(), 1u);
	EXPECT_EQ(dropped[0].ID, BLOCK_STONE);
	EXPECT_EQ(dropped[0].amount, 7);
	EXPECT_TRUE(itemIsEmpty(me.inventory[12]));
	EXPECT_EQ(me.flags & (CHAR_F_AIMING | CHAR_F_THROW_AIM), 0u);
	EXPECT_EQ(me.zoom, 1.f);
	handlerInventoryItemMidClick(pack);
	EXPECT_EQ(me.equipment[2].ID, ITEM_JETPACK);
	EXPECT_EQ(sounds, 2);
	// Without item drops in the world nothing can leave, and the stack stays rather than vanish.
	itemDropNewC     = nullptr;
	me.inventory[12] = {BLOCK_DIRT, 4};
	handlerInventoryItemMidClick(bag);
	EXPECT_EQ(me.inventory[12].amount, 4);
}

TEST_F(InventoryTest, ViewSizesAt1280WithTwentyFiveRecipes) {
	for (u32 r = 0; r < 25; r++) recipeSetResult(r, {BLOCK_STONE, 1});
	game();
	ASSERT_NE(inventoryPanel, nullptr);
	EXPECT_EQ(inventoryPanel->h, 96) << "hot bar";
	EXPECT_EQ(inventoryPanel->w, 640);
	std::vector<int> rowsY;
	int slots = 0;
	for (widget *c = craftingSpace->firstChild; c; c = c->next)
		if (c->type == WT_RECIPE_SLOT) {
			slots++;
			if (rowsY.empty() || rowsY.back() != c->y) rowsY.push_back(c->y);
		}
	EXPECT_EQ(slots, 25);
	EXPECT_EQ(rowsY, (std::vector<int>{224, 288, 352}));
	showInventory();
	settle();
	EXPECT_EQ(inventoryPanel->h, 480);
	EXPECT_EQ(inventoryOpen, 1);
	EXPECT_EQ(inventorySpace->y, 192);
	EXPECT_EQ(equipmentSpace->w, 640);
	showCrafting();
	settle();
	EXPECT_EQ(inventoryPanel->h, 416);
	EXPECT_EQ(inventoryOpen, 2);
	EXPECT_TRUE(craftingRadio->flags & WF_ACTIVE);
	EXPECT_FALSE(inventoryRadio->flags & WF_ACTIVE);

	// A 45th recipe gets no slot, but its row counts.
	recipeSetResult(44, {BLOCK_STONE, 1});
	initInventory();   // reopens the crafting view
	settle();
	slots = 0;
	for (widget *c = craftingSpace->firstChild; c; c = c->next) slots += c->type == WT_RECIPE_SLOT;
	EXPECT_EQ(slots, 40);
	EXPECT_EQ(inventoryOpen, 2);
	EXPECT_EQ(inventoryPanel->h, 3 * 64 + 32 + 5 * 64);
}

// Each equipment label drawn on its own: in no screen class does one run into the next; in the smallest the
// text stays within one slot, and the larger classes keep their 16-pixel glyphs.
TEST_F(InventoryTest, EquipmentLabelsStayApartInEveryScreenClass) {
	struct row {
		int width, slot, glyph;
	};
	const row rows[] = {{800, 48, 8}, {1023, 48, 8}, {1024, 64, 16}, {1600, 80, 16}, {2400, 96, 16}};
	for (const row &r : rows) {
		SCOPED_TRACE(r.width);
		screenWidth = r.width;
		initInventory();
		ASSERT_NE(equipmentSpace, nullptr);
		int labels = 0, prevRight = 0;
		for (widget *l = equipmentSpace->firstChild; l; l = l->next) {
			if (l->type != WT_LABEL) continue;
			SCOPED_TRACE(l->label);
			labels++;
			textMeshEmpty(m);
			widgetDraw(l, m, 0, 0, 10 * r.slot, 3 * r.slot);
			ASSERT_GT(m->dataCount, 0u);
			int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
			for (u32 i = 0; i < m->dataCount; i++) {
				const textMeshVertex &v = m->dataBuffer[i];
				left = std::min(left, (int)v.x), right = std::max(right, (int)v.x);
				top = std::min(top, (int)v.y), bottom = std::max(bottom, (int)v.y);
			}
			EXPECT_EQ(bottom - top, r.glyph);
			EXPECT_LE(prevRight, left) << "runs into the label before it";
			if (r.slot == 48) {
				EXPECT_LE(right - left, r.slot);
			}
			prevRight = right;
		}
		EXPECT_EQ(labels, 3);
	}
}

TEST_F(InventoryTest, ASecondPressDuringTheSlideKeepsItOpenOnceOpenItCloses) {
	game();
	inventoryCurrentPickup = {BLOCK_DIRT, 12};
	showInventory();
	EXPECT_EQ(widgetFocused, nullptr);
	textMeshEmpty(m);
	widgetDraw(rootMenu, m, 0, 0, screenWidth, screenHeight);   // one frame: still sliding open
	ASSERT_LT(inventoryPanel->h, 480);
	showInventory();
	EXPECT_EQ(inventoryOpen, 1);
	EXPECT_EQ(inventoryPanel->gh, 480);
	settle();
	showInventory();
	EXPECT_EQ(inventoryOpen, 0);
	EXPECT_EQ(inventoryPanel->gh, 96);
	EXPECT_EQ(widgetFocused, widgetGameScreen);
	ASSERT_EQ(dropped.size(), 1u);
	EXPECT_EQ(dropped[0].amount, 12);
	EXPECT_TRUE(itemIsEmpty(inventoryCurrentPickup));

	// The tab of the view that is fully open closes the panel the same way.
	showCrafting();
	settle();
	widgetEmit(craftingRadio, "click");
	EXPECT_EQ(inventoryOpen, 0);
	// Nothing opens without a game.
	gameRunning = 0;
	showInventory();
	EXPECT_EQ(inventoryOpen, 0);
}

TEST_F(InventoryTest, RecipeSlotsCraftByClicksThroughTheWidgetWalk) {
	recipeSetResult(0, {BLOCK_STONE, 1});
	recipeSetIngredient(0, 0, {BLOCK_DIRT, 2});
	recipeSetResult(1, {BLOCK_GRASS, 1});
	recipeSetIngredient(1, 0, {BLOCK_MARBLE_BLOCK, 1});
	me.inventory[0] = {BLOCK_DIRT, 8};
	game();
	showCrafting();
	settle();
	// Recipe slot 0 lies at (0, 3 s + 32) of the panel in the bottom right corner.
	const int s = 64, px = screenWidth - 640, py = screenHeight - inventoryPanel->h;
	mousex = px + s / 2, mousey = py + 3 * s + 32 + s / 2;
	const auto click = [&](int button) {
		mouseClicked[button] = 1;
		settle();
		mouseClicked[button] = 0;
		settle();
	};
	click(0);
	EXPECT_EQ(me.inventory[0].amount, 6) << "left click crafts one";
	EXPECT_EQ(craftingInfo->vali, 0) << "the pointer's recipe is shown";
	click(2);
	EXPECT_EQ(me.inventory[0].amount, 0) << "right click crafts all three left";
	int stone = 0;
	for (const item &i : me.inventory) stone += i.ID == BLOCK_STONE ? i.amount : 0;
	EXPECT_EQ(stone, 4);
	mousex += s;   // the marble recipe, which cannot be made
	click(0);
	click(2);
	int grass = 0;
	for (const item &i : me.inventory) grass += i.ID == BLOCK_GRASS ? i.amount : 0;
	EXPECT_EQ(grass, 0);
	mousex = mousey = 0;   // leaving the slot clears the info
	settle();
	EXPECT_EQ(craftingInfo->vali, -1);
}

// The picture of an ingredient: the first primitive the recipe info draws.
TEST_F(InventoryTest, AnOakLogIngredientShowsEachSubstituteFor1536ms) {
	recipeSetResult(0, {BLOCK_OAK_LOG, 4});
	recipeSetIngredient(0, 0, {BLOCK_OAK_LOG, 1});
	widget info{};
	info.type = WT_RECIPE_INFO;
	info.vali = 0;
	const auto shownAt = [&](u64 t) {
		now = t;
		textMeshEmpty(m);
		inventoryDrawRecipeInfo(m, &info, 100, 100, 640, 64);
		for (u16 id : {BLOCK_SPRUCE_LOG, BLOCK_BIRCH_LOG, BLOCK_OAK_LOG}) {
			textMesh *ref = textMeshNew(64);
			const item it{id, 1};
			textMeshItem(ref, 100, 100, 64, 3, &it);
			const bool same = m->dataCount >= 6 && memcmp(ref->dataBuffer, m->dataBuffer, 6 * sizeof(textMeshVertex)) == 0;
			textMeshFree(ref);
			if (same) return (int)id;
		}
		return -1;
	};
	EXPECT_EQ(shownAt(0), BLOCK_SPRUCE_LOG);
	EXPECT_EQ(shownAt(1535), BLOCK_SPRUCE_LOG);
	EXPECT_EQ(shownAt(1536), BLOCK_BIRCH_LOG);
	EXPECT_EQ(shownAt(3071), BLOCK_BIRCH_LOG);
	EXPECT_EQ(shownAt(3072), BLOCK_OAK_LOG);
	EXPECT_EQ(shownAt(4608), BLOCK_SPRUCE_LOG);
	// -1 and indices past the recipes draw nothing.
	info.vali = -1;
	textMeshEmpty(m);
	inventoryDrawRecipeInfo(m, &info, 100, 100, 640, 64);
	EXPECT_EQ(m->dataCount, 0u);
}

TEST_F(InventoryTest, HeldStackOverTheWorldDropsWholeOrOnePer50ms) {
	game();
	showInventory();
	settle();
	mousex = 20, mousey = 20;   // far from the panel in the bottom right corner
	inventoryCurrentPickup = {BLOCK_DIRT, 5};
	mouseClicked[2]        = 1;
	for (u64 t : {1000, 1020, 1049, 1050, 1100, 1110, 1150, 1200, 1250, 1300}) {
		now = t;
		textMeshEmpty(m);
		inventoryDrawHeld(m);
	}
	EXPECT_EQ(dropped.size(), 5u);
	EXPECT_TRUE(itemIsEmpty(inventoryCurrentPickup));
	mouseClicked[2]        = 0;
	inventoryCurrentPickup = {BLOCK_STONE, 30};
	mousex = screenWidth - 10, mousey = screenHeight - 10;   // over the panel nothing leaves
	mouseClicked[0] = 1;
	inventoryDrawHeld(m);
	EXPECT_EQ(inventoryCurrentPickup.amount, 30);
	mousex = mousey = 20;
	inventoryDrawHeld(m);
	ASSERT_EQ(dropped.size(), 6u);
	EXPECT_EQ(dropped[5].amount, 30);
	EXPECT_TRUE(itemIsEmpty(inventoryCurrentPickup));
}

}   // namespace
