// Crafting from an inventory: how often a recipe can be made with its substitutes, what making it takes and
// in which order, and that the products that do not fit are dropped, never lost. Also the pick-up rule the
// crafting uses until the character's own pick-up takes its place.
#include "common/game/recipe.h"

#include "common/game/blockid.h"
#include "common/game/character.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// Item types sit in itemTypes at id - 256, as SetUp shows: AXE 259 is entry 3 and BULLET 265 entry
// 9. Ids below 256 are blocks.
constexpr u16 PEAR = 258, AXE = 259, BULLET = 265;

// Kept at namespace scope so that the drop hook set in SetUp can reach it without a capture. It
// outlives a single test, hence the clear before each one.
std::vector<item> dropped;

struct Slot {
	u32 slot;
	item it;
};

struct Crafting : ::testing::Test {
	character c{};
	// Order matters: itemTypeInit resets the types, so the two stack sizes must be set after it.
	// One stands for things that don't stack, 999 for bullets; the other ids keep the default of
	// 99. recipeInit also rebuilds the substitute chains the tests rely on.
	void SetUp() override {
		itemTypeInit();
		itemTypes[AXE - 256].stackSize    = 1;
		itemTypes[BULLET - 256].stackSize = 999;
		recipeInit();
		dropped.clear();
		itemDropNewC = [](character *, item i) { dropped.push_back(i); };
	}
	// The hook and the item types are globals shared with the other tests of the program, so both
	// are put back.
	void TearDown() override {
		itemDropNewC = nullptr;
		itemTypeInit();
	}
	// Replaces the whole inventory: slots that are not listed end up empty. The slot index isn't
	// checked, so it has to stay below CHAR_INVENTORY_SLOTS.
	void fill(std::initializer_list<Slot> slots) {
		for (item &s : c.inventory) s = {0, 0};
		for (const Slot &s : slots) c.inventory[s.slot] = s.it;
	}
	i64 count(u16 id) const {
		i64 n = 0;
		for (const item &s : c.inventory)
			if (s.ID == id) n += s.amount;
		return n;
	}
	// Fills the ingredient places from 0 upwards and leaves the rest alone. Giving a recipe fewer
	// ingredients than before therefore needs a recipeInit first, as the loop over the cases below
	// does.
	static void define(u32 r, item result, std::initializer_list<item> ingreds) {
		recipeSetResult(r, result);
		u32 i = 0;
		for (const item &in : ingreds) recipeSetIngredient(r, i++, in);
	}
};

TEST_F(Crafting, OakLogAcceptsSpruceThenBirchInThatOrder) {
	const substitute *s = substitutes[BLOCK_OAK_LOG];
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->ID, BLOCK_OAK_LOG);
	EXPECT_EQ(s->substitute, BLOCK_SPRUCE_LOG);
	ASSERT_NE(s->next, nullptr);
	EXPECT_EQ(s->next->substitute, BLOCK_BIRCH_LOG);
	EXPECT_EQ(s->next->next, nullptr);
	// One pool entry for each substitute: spruce and birch.
	EXPECT_EQ(substitutePoolUsed, 2u);
	// A chain hangs on the id the recipe asks for, so spruce and birch have none of their own.
	// That is why an oak log can't stand in for spruce in the next test.
	for (u32 id = 0; id < ITEM_ID_END; id++)
		if (id != BLOCK_OAK_LOG) {
			EXPECT_EQ(substitutes[id], nullptr) << id;
		}
	EXPECT_EQ(recipeCount, 0u);
}

// The expected number is the smallest of amount held divided by amount needed, rounded down, over
// the ingredients. For the scarcest ingredient: 9 pears / 1 = 9, 7 stones / 3 = 2, so 2. Amounts
// are summed over slots first: 3 + 3 + 2 = 8 pears make 2 at 4 each, although no single slot holds
// 4.
TEST_F(Crafting, HowOftenARecipeCanBeMade) {
	struct Case {
		const char *what;
		std::initializer_list<item> ingreds;
		std::initializer_list<Slot> inventory;
		int times;
	};
	const Case cases[] = {
		{"4 of 9", {{PEAR, 4}}, {{0, {PEAR, 9}}}, 2},
		{"spread over slots", {{PEAR, 4}}, {{0, {PEAR, 3}}, {7, {PEAR, 3}}, {39, {PEAR, 2}}}, 2},
		{"substitutes count", {{BLOCK_OAK_LOG, 2}}, {{0, {BLOCK_OAK_LOG, 1}}, {1, {BLOCK_SPRUCE_LOG, 3}}}, 2},
		{"both substitutes", {{BLOCK_OAK_LOG, 1}}, {{0, {BLOCK_BIRCH_LOG, 2}}, {1, {BLOCK_SPRUCE_LOG, 3}}}, 5},
		{"no reverse substitute", {{BLOCK_SPRUCE_LOG, 1}}, {{0, {BLOCK_OAK_LOG, 5}}}, 0},
		{"the scarcest ingredient", {{PEAR, 1}, {BLOCK_STONE, 3}}, {{0, {PEAR, 9}}, {1, {BLOCK_STONE, 7}}}, 2},
		{"one missing", {{PEAR, 1}, {BLOCK_STONE, 3}}, {{0, {PEAR, 9}}}, 0},
		{"ids above 511", {{600, 1}}, {{0, {600, 50}}}, 0},
		{"9999 or more counts as none", {{BLOCK_DIRT, 1}}, {{0, {BLOCK_DIRT, 9999}}}, 0},
		{"9998", {{BLOCK_DIRT, 1}}, {{0, {BLOCK_DIRT, 9998}}}, 9998},
		{"no ingredients", {}, {{0, {PEAR, 9}}}, 0},
	};
	for (const Case &k : cases) {
		recipeInit();
		define(0, {BLOCK_BOARDS, 1}, k.ingreds);
		fill(k.inventory);
		EXPECT_EQ(recipeCanCraft(&c, 0), k.times) << k.what;
	}
	recipeInit();
	recipeSetIngredient(1, 0, {PEAR, 1});   // ingredients but no result: nothing to make
	fill({{0, {PEAR, 9}}});
	EXPECT_EQ(recipeCanCraft(&c, 1), 0);
	// Recipe 0 was not set again after recipeInit, yet it counts, because recipeCount follows the
	// highest index in use.
	EXPECT_EQ(recipeCount, 2u);
}

// Making it twice needs 4 logs. The one oak log in slot 5 goes first, then 2 spruce from slot 0
// and 1 from slot 6, which leaves the birch untouched. All 8 logs together would allow 8 / 2 = 4.
TEST_F(Crafting, TakesTheIdItselfFirstThenTheSubstitutesInSlotOrder) {
	define(0, {BLOCK_BOARDS, 2}, {{BLOCK_OAK_LOG, 2}});
	fill({{0, {BLOCK_SPRUCE_LOG, 2}}, {5, {BLOCK_OAK_LOG, 1}}, {6, {BLOCK_SPRUCE_LOG, 1}}, {7, {BLOCK_BIRCH_LOG, 4}}});
	ASSERT_EQ(recipeCanCraft(&c, 0), 4);
	// The result is that of the pick-up: 0 when all products fitted, a positive count when only
	// that many did, -1 when none did.
	EXPECT_EQ(recipeDoCraft(&c, 0, 2), 0);
	EXPECT_EQ(count(BLOCK_OAK_LOG), 0);
	EXPECT_EQ(count(BLOCK_SPRUCE_LOG), 0);
	EXPECT_EQ(count(BLOCK_BIRCH_LOG), 4);   // spruce comes before birch in the chain
	EXPECT_EQ(count(BLOCK_BOARDS), 4);
	EXPECT_EQ(c.inventory[0].ID, BLOCK_BOARDS);   // the first slot emptied takes the products
	EXPECT_EQ(c.inventory[5].ID, 0);
	EXPECT_EQ(c.inventory[7].amount, 4);
	EXPECT_TRUE(dropped.empty());
}

TEST_F(Crafting, MakesAtMostWhatTheInventoryAllows) {
	define(0, {PEAR, 1}, {{BLOCK_DIRT, 4}});
	fill({{3, {BLOCK_DIRT, 9}}});
	// Ten are asked for, but 9 / 4 allows 2: 8 dirt are taken and 1 stays.
	EXPECT_EQ(recipeDoCraft(&c, 0, 10), 0);
	EXPECT_EQ(count(BLOCK_DIRT), 1);
	EXPECT_EQ(count(PEAR), 2);
	EXPECT_EQ(recipeDoCraft(&c, 0, 1), 0);   // nothing left to make: nothing changes
	EXPECT_EQ(count(BLOCK_DIRT), 1);
	EXPECT_EQ(count(PEAR), 2);
	EXPECT_EQ(recipeDoCraft(&c, 0, 0), 0);
}

TEST_F(Crafting, AStackSizeOneIngredientGoesWhole) {
	define(0, {BLOCK_BOARDS, 1}, {{AXE, 1}});
	fill({{0, {AXE, 5}}, {1, {AXE, 1}}});   // a gun's amount counts its rounds
	// Counting adds up amounts even for a type that doesn't stack: 5 + 1 = 6.
	EXPECT_EQ(recipeCanCraft(&c, 0), 6);
	EXPECT_EQ(recipeDoCraft(&c, 0, 1), 0);
	// One craft needs one axe, which slot 0 covers, so the axe in slot 1 must not be touched.
	EXPECT_EQ(c.inventory[1].ID, AXE);
	EXPECT_EQ(count(BLOCK_BOARDS), 1);
}

TEST_F(Crafting, WhatDoesNotFitIsDroppedNeverLost) {
	// A full inventory: everything made goes to the ground, in stacks an item drop can hold.
	define(0, {BULLET, 600}, {{BLOCK_DIRT, 1}});
	// Stacks of 99 stones are full, so bullets can neither join them nor find an empty slot.
	for (u32 i = 0; i < CHAR_INVENTORY_SLOTS; i++) c.inventory[i] = {BLOCK_STONE, 99};
	c.inventory[0] = {BLOCK_DIRT, 3};
	// Two crafts make 1200 bullets but use only 2 of the 3 dirt, so slot 0 isn't freed. The drops
	// are split by the stack size: 999 + 201.
	EXPECT_EQ(recipeDoCraft(&c, 0, 2), -1);
	EXPECT_EQ(count(BLOCK_DIRT), 1);
	ASSERT_EQ(dropped.size(), 2u);
	EXPECT_EQ(dropped[0].ID, BULLET);
	EXPECT_EQ(dropped[0].amount, 999);
	EXPECT_EQ(dropped[1].amount, 201);

	// Part fits: the slot freed by the ingredient takes a stack, the rest is dropped.
	dropped.clear();
	for (u32 i = 0; i < CHAR_INVENTORY_SLOTS; i++) c.inventory[i] = {BLOCK_STONE, 99};
	c.inventory[4] = {BLOCK_DIRT, 3};
	c.inventory[9] = {BULLET, 990};
	// Three crafts make 1800 bullets and use up the dirt. 1008 fit, and the other 792 are below
	// 999, so they fall as one stack.
	EXPECT_EQ(recipeDoCraft(&c, 0, 3), 1008);   // 9 top up the bullets, 999 fill the dirt's slot
	EXPECT_EQ(count(BULLET), 990 + 1008);
	ASSERT_EQ(dropped.size(), 1u);
	EXPECT_EQ(dropped[0].amount, 1800 - 1008);

	// Without anything to drop with yet, the products still go where they fit.
	itemDropNewC = nullptr;
	// Slot 4 held bullets from the step before. Overwriting it and emptying slot 9 leaves no
	// bullets, so the count below is just the 600 made here.
	c.inventory[4] = {BLOCK_DIRT, 1};
	c.inventory[9] = {0, 0};
	EXPECT_EQ(recipeDoCraft(&c, 0, 1), 0);
	EXPECT_EQ(count(BULLET), 600);
}

TEST_F(Crafting, StackSizeOneProductsTakeASlotEach) {
	define(0, {AXE, 1}, {{BLOCK_STONE, 1}});
	fill({{0, {BLOCK_STONE, 3}}, {1, {PEAR, 1}}});
	// Stops one short of the end, which keeps slot 39 empty. Half-filled pear stacks are enough to
	// block axes, as an axe needs a slot to itself.
	for (u32 i = 2; i < CHAR_INVENTORY_SLOTS - 1; i++) c.inventory[i] = {PEAR, 1};
	// Three axes, two free slots (the stone's and the last): two fit, one is dropped.
	EXPECT_EQ(recipeDoCraft(&c, 0, 3), 2);
	EXPECT_EQ(c.inventory[0].ID, AXE);
	EXPECT_EQ(c.inventory[0].amount, 1);
	EXPECT_EQ(c.inventory[39].ID, AXE);
	EXPECT_EQ(c.inventory[39].amount, 1);
	ASSERT_EQ(dropped.size(), 1u);
	EXPECT_EQ(dropped[0].ID, AXE);
	EXPECT_EQ(dropped[0].amount, 1);
}

TEST_F(Crafting, ThePickUpCanBeReplaced) {
	// Static because the lambda has no captures; reset by hand since it keeps its value if the
	// test is repeated.
	static int calls;
	calls            = 0;
	const auto saved = recipePickupItem;
	// Called once with the products of all crafts together, 2 * 3 = 6. What it returns becomes the
	// result of recipeDoCraft, and the difference, 6 - 4 = 2, is dropped.
	recipePickupItem = [](character *, u16 id, i32 amount) {
		calls++;
		EXPECT_EQ(id, PEAR);
		EXPECT_EQ(amount, 6);
		return 4;   // took four of six
	};
	define(0, {PEAR, 3}, {{BLOCK_DIRT, 1}});
	fill({{0, {BLOCK_DIRT, 2}}});
	EXPECT_EQ(recipeDoCraft(&c, 0, 2), 4);
	EXPECT_EQ(calls, 1);
	ASSERT_EQ(dropped.size(), 1u);
	EXPECT_EQ(dropped[0].amount, 2);
	// TearDown resets only the drop hook, so this one is restored here.
	recipePickupItem = saved;
}

// There is room for 256 recipes of 4 ingredients each. Index 256 and ingredient place 4 are one
// too far and change nothing, not even recipeCount.
TEST_F(Crafting, SettersKeepToTheTable) {
	recipeSetResult(256, {PEAR, 1});
	recipeSetIngredient(3, 4, {PEAR, 1});
	EXPECT_EQ(recipeCount, 0u);
	recipeSetIngredient(3, 3, {PEAR, 1});
	EXPECT_EQ(recipeCount, 4u);
	recipeSetResult(255, {PEAR, 1});
	EXPECT_EQ(recipeCount, 256u);
	recipeSetResult(2, {PEAR, 1});
	EXPECT_EQ(recipeCount, 256u);   // one more than the highest index ever set
}

TEST_F(Crafting, SubstitutePoolHasRoomFor64) {
	// recipeInit has already taken two entries for the oak log, so 62 more fit. That is also the
	// length of the pear's chain checked at the end.
	for (u32 i = substitutePoolUsed; i < SUBSTITUTE_MAX; i++) EXPECT_TRUE(recipeSubstituteAdd(PEAR, (u16)(i + 1)));
	testing::internal::CaptureStderr();
	EXPECT_FALSE(recipeSubstituteAdd(PEAR, 1));
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "substitutePool overflow\n");
	EXPECT_FALSE(recipeSubstituteAdd(512, 1));
	u32 n = 0;
	for (const substitute *s = substitutes[PEAR]; s; s = s->next) n++;
	EXPECT_EQ(n, SUBSTITUTE_MAX - 2);
}

// Runs without the fixture, so it sets up and resets the item types itself. Existing stacks are
// topped up first, then empty slots are filled from the lowest: of 20 dirt, 9 raise slot 5 from 90
// to 99 and 11 land in slot 0.
TEST(ItemPickup, TheRuleOfPickingUp) {
	itemTypeInit();
	itemTypes[AXE - 256].stackSize = 1;
	struct Case {
		const char *what;
		std::initializer_list<Slot> before;
		u16 id;
		i32 amount;
		i32 result;
		std::initializer_list<Slot> after;
	};
	const Case cases[] = {
		{"150 dirt into nothing", {}, BLOCK_DIRT, 150, 0, {{0, {BLOCK_DIRT, 99}}, {1, {BLOCK_DIRT, 51}}}},
		{"tops up before it fills", {{5, {BLOCK_DIRT, 90}}}, BLOCK_DIRT, 20, 0, {{0, {BLOCK_DIRT, 11}}, {5, {BLOCK_DIRT, 99}}}},
		{"an axe goes whole", {}, AXE, 31, 0, {{0, {AXE, 31}}}},
		{"axes never stack", {{0, {AXE, 1}}}, AXE, 1, 0, {{0, {AXE, 1}}, {1, {AXE, 1}}}},
		{"nothing to take", {}, BLOCK_DIRT, 0, 0, {}},
	};
	// Compares every slot, so an item that strays into an unlisted slot fails the case too.
	for (const Case &k : cases) {
		item inv[CHAR_INVENTORY_SLOTS] = {};
		item want[CHAR_INVENTORY_SLOTS] = {};
		for (const Slot &s : k.before) inv[s.slot] = s.it;
		for (const Slot &s : k.after) want[s.slot] = s.it;
		EXPECT_EQ(itemPickupInto(inv, CHAR_INVENTORY_SLOTS, k.id, k.amount), k.result) << k.what;
		for (u32 i = 0; i < CHAR_INVENTORY_SLOTS; i++) {
			EXPECT_EQ(inv[i].ID, want[i].ID) << k.what << " slot " << i;
			EXPECT_EQ(inv[i].amount, want[i].amount) << k.what << " slot " << i;
		}
	}
	item full[2] = {{BLOCK_STONE, 99}, {BLOCK_DIRT, 95}};
	// Slot 1 goes from 95 to 99, so 4 of the 10 are taken. This fills it, which is why the same
	// call then returns -1.
	EXPECT_EQ(itemPickupInto(full, 2, BLOCK_DIRT, 10), 4);   // part fitted
	EXPECT_EQ(itemPickupInto(full, 2, BLOCK_DIRT, 10), -1);  // nothing fitted
	EXPECT_EQ(itemPickupInto(full, 2, AXE, 1), -1);
	itemTypeInit();
}

} // namespace
