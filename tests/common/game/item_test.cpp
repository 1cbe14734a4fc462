// The block table, the item-type defaults, itemNew's caps and the accessors' id ranges.
#include "common/game/block.h"
#include "common/game/item.h"
#include "common/script/eval.h"
#include "common/script/reader.h"
#include "common/script/root.h"
#include "common/script/value.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Checks the global block and item-type tables against literal values, then the functions that
// read them by id. Several tests write straight into `blocks` and `itemTypes`, so both
// initialisers run again before each test and the expected defaults hold in whatever order the
// tests run. `clRoot` and `itemMeshInvalid` are not touched in SetUp, so the tests that set them
// put them back to null themselves.
struct BlockTable : testing::Test {
	void SetUp() override {
		blockTypeInit();
		itemTypeInit();
	}
};

TEST_F(BlockTable, RowsNamesTilesAndValues) {
	struct Row {
		u16 id;
		const char *name;
		u8 tex[6];
		u32 c0, c1;
		i32 health, fireHealth, category;
	} rows[] = {
		{1, "Dirt", {1, 1, 1, 1, 1, 1}, 0xFF0A234F, 0xFF051B45, 200, 2000, 1},
		{2, "Grass", {16, 16, 0, 1, 16, 16}, 0xFF004227, 0xFF051B45, 240, 400, 1},
		{3, "Stone", {2, 2, 2, 2, 2, 2}, 0xFF5E5E5E, 0xFF484848, 1000, 4000, 2},
		{6, "Spruce Leafes", {5, 5, 5, 5, 5, 5}, 0xFF012C12, 0xFF01250F, 110, 400, 4},
		{7, "Roots", {7, 7, 7, 7, 7, 7}, 0xFF14323E, 0xFF0D2029, 480, 480, 3},
		{8, "Dry Grass", {22, 22, 6, 1, 22, 22}, 0xFF11644B, 0xFF007552, 240, 1000, 4},
		{13, "Hematite Ore", {11, 11, 11, 11, 11, 11}, 0xFF5B5B72, 0xFF5E5E5E, 1100, 4000, 2},
		{14, "Marble Pillar", {13, 13, 12, 12, 13, 13}, 0xFFF0F0F0, 0xFFEBEBEB, 1600, 8000, 2},
		{16, "Acacia Leafes", {24, 24, 24, 24, 24, 24}, 0xFF000230, 0xFF1C638F, 110, 600, 4},
		{18, "Crystals", {18, 18, 18, 18, 18, 18}, 0xFF997CE8, 0xFF4D25B5, 2500, 8000, 2},
		{20, "Birch Log", {20, 20, 20, 20, 20, 20}, 0xFF525255, 0xFF525555, 500, 800, 3},
		{22, "Date Bush", {23, 23, 23, 23, 23, 23}, 0xFF00334F, 0xFF128394, 120, 840, 4},
	};
	// Each row is checked in full, but a null name ends the whole test at once, because the string
	// comparison after it would read through the pointer.
	for (const Row &r : rows) {
		const blockType &b = blocks[r.id];
		ASSERT_NE(b.name, nullptr) << r.id;
		EXPECT_STREQ(b.name, r.name);
		for (int f = 0; f < 6; f++) {
			EXPECT_EQ(b.tex[f], r.tex[f]) << r.name << " face " << f;
			// A tile number splits into a column and a row of a sheet 16 tiles wide. Dry Grass has
			// tile 22 on face 0, which gives x 6 and y 1.
			EXPECT_EQ(b.texX[f], r.tex[f] % 16) << r.name << " face " << f;
			EXPECT_EQ(b.texY[f], r.tex[f] / 16) << r.name << " face " << f;
			EXPECT_EQ(itemGetTexX(r.id, f), b.texX[f]);
			EXPECT_EQ(itemGetTexY(r.id, f), b.texY[f]);
		}
		EXPECT_EQ(b.colour[0], r.c0) << r.name;
		EXPECT_EQ(b.colour[1], r.c1) << r.name;
		EXPECT_EQ(b.health, r.health) << r.name;
		EXPECT_EQ(b.fireHealth, r.fireHealth) << r.name;
		EXPECT_EQ(b.category, r.category) << r.name;
		EXPECT_EQ(b.mesh, nullptr);
	}
}

TEST_F(BlockTable, ExactlyRowsOneToTwentyTwoNamedAndFacesFourAndFiveAlike) {
	std::set<std::string> names;
	// The loop covers the whole table, so a stray name in a row above 22 fails as well as a gap
	// below it.
	for (u32 id = 0; id < BLOCK_TYPE_MAX; id++) {
		const bool used = id >= 1 && id <= 22;
		EXPECT_EQ(blocks[id].name != nullptr, used) << id;
		if (!used) continue;
		names.insert(blocks[id].name);
		EXPECT_EQ(blocks[id].tex[4], blocks[id].tex[5]) << id;   // the mesher swaps the two x faces
		EXPECT_GE(blocks[id].category, BLOCK_CAT_DIRT);
		EXPECT_LE(blocks[id].category, BLOCK_CAT_LEAVES);
	}
	// The set drops repeats, so a size of 22 means that no two blocks share a display name.
	EXPECT_EQ(names.size(), 22u);
	EXPECT_EQ(blocks[0].health, 0);
}

TEST_F(BlockTable, ScriptIdentifierNames) {
	struct Case {
		u16 id;
		const char *want;
	} cases[] = {
		{1, "i-dirt"},          {5, "i-spruce-log"},    {6, "i-spruce-leafes"}, {12, "i-marble-block"},
		{14, "i-marble-pillar"}, {15, "i-marble-blocks"}, {21, "i-flower-bush"},  {22, "i-date-bush"},
	};
	// Room for 15 characters and the NUL. "i-marble-blocks" fills it exactly, and its last letter
	// is all that tells block 15 from block 12, "i-marble-block", so a limit one shorter would
	// merge the two.
	char out[16];
	for (const Case &c : cases) {
		EXPECT_EQ(blockTypeIdentifierName("i-", blocks[c.id].name, out), strlen(c.want));
		EXPECT_STREQ(out, c.want);
	}
	// Every row's identifier is distinct, so no block shadows another.
	std::set<std::string> ids;
	for (u16 id = 1; id <= 22; id++) {
		blockTypeIdentifierName("i-", blocks[id].name, out);
		ids.insert(out);
	}
	EXPECT_EQ(ids.size(), 22u);
	// Longer names are cut to 15 characters; tabs count as blanks.
	EXPECT_EQ(blockTypeIdentifierName("i-", "Very Long Block Name", out), 15u);
	// The prefix counts towards the limit: 2 characters of "i-" and 13 of the name. The length
	// returned above is that of the cut text, not of the full name.
	EXPECT_STREQ(out, "i-very-long-blo");
	blockTypeIdentifierName("m-", "A\tB", out);
	EXPECT_STREQ(out, "m-a-b");
}

TEST_F(BlockTable, IdentifiersAreBoundInTheScriptRoot) {
	lInit();
	// The root has to be in `clRoot` before the block table is initialised again, since the run in
	// SetUp came before this root existed and could not bind names in it.
	clRoot = lispCommonRoot();
	blockTypeInit();
	struct Case {
		const char *text;
		int id;
	} cases[] = {{"i-dirt", 1}, {"i-spruce-log", 5}, {"i-marble-blocks", 15}, {"i-date-bush", 22}};
	for (const Case &c : cases) {
		// `lRead` gives a list of the forms in the text, so `lCar` takes the single symbol out
		// before it is evaluated.
		lVal *v = lEval(clRoot, lCar(lRead(c.text)));
		ASSERT_NE(v, nullptr) << c.text;
		EXPECT_EQ(v->type, LV_INT) << c.text;
		EXPECT_EQ(v->vInt, c.id) << c.text;
	}
	// Later tests run `blockTypeInit` in SetUp and should not find this test's root there.
	clRoot = nullptr;
}

TEST_F(BlockTable, ItemTypeDefaults) {
	for (u32 i = 0; i < ITEM_TYPE_MAX; i++) {
		const itemType &t = itemTypes[i];
		EXPECT_STREQ(t.name, "");
		EXPECT_EQ(t.mesh, nullptr);
		for (i16 d : t.damage) EXPECT_EQ(d, 1);
		EXPECT_EQ(t.ammunition, 0);
		EXPECT_EQ(t.stackSize, 99);
		EXPECT_EQ(t.magazineSize, 0);
		EXPECT_EQ(t.fireDamage, 1);
		EXPECT_EQ(t.fireHealth, 256);
		EXPECT_EQ(t.itemDropChance, 0);
		EXPECT_EQ(t.inaccuracy, 8.f);
		for (int s = 0; s < 4; s++) {
			EXPECT_EQ(t.spriteIndex[s], -1);
			EXPECT_EQ(t.spriteColor[s], 0xFFFFFFFFu);
		}
	}
}

TEST_F(BlockTable, ItemNewCapsAtTheStackLimit) {
	// Ids from 256 up index `itemTypes` after subtracting 256, so this entry is the one that caps
	// id 258.
	itemTypes[258 - 256].stackSize = 24;   // as the game library script sets the pear
	itemTypes[300 - 256].stackSize = 1;
	struct Case {
		u16 id;
		i16 amount;
		item want;
	} cases[] = {
		{3, 150, {3, 99}},   {3, 99, {3, 99}},     {3, 5, {3, 5}},       {258, 150, {258, 24}},
		{300, 2, {300, 1}},  {299, 150, {299, 99}}, {511, 100, {511, 99}}, {600, 5, {600, 5}},
		{600, 150, {600, 99}}, {0, 150, {0, 99}},  {3, -4, {3, -4}},
	};
	// Only the upper end is capped: 150 of id 258 becomes 24, while -4 passes unchanged. Id 299
	// keeps the default 99 although its neighbour 300 is set to 1, and id 600, beyond the item
	// types, is also held to 99.
	for (const Case &c : cases) {
		const item it = itemNew(c.id, c.amount);
		EXPECT_EQ(it.ID, c.want.ID);
		EXPECT_EQ(it.amount, c.want.amount) << c.id << " x " << c.amount;
	}
	// Read as an i16, 40000 would be -25536, and an amount of 150 would be cut down to that.
	itemTypes[2].stackSize = 40000;   // a script may set any u16; the cap must stay positive
	EXPECT_EQ(itemNew(258, 150).amount, 150);
}

TEST_F(BlockTable, AccessorsByIdRange) {
	// Id 260 is entry 4. The values set here differ from the defaults, so an accessor that
	// returned a default for this id would be caught.
	itemType &t      = itemTypes[260 - 256];
	strcpy(t.name, "Pickaxe");
	t.damage[BLOCK_CAT_STONE] = 6;
	t.magazineSize  = 10;
	t.ammunition    = 270;
	t.inaccuracy    = 2.5f;
	t.fireHealth    = 300;
	t.fireDamage    = 7;
	t.itemDropChance = 15;

	EXPECT_STREQ(itemGetName(3), "Stone");
	EXPECT_STREQ(itemGetName(0), "");
	// Row 200 has a null name in the table, yet the accessor gives an empty string, so callers can
	// print the result without a null check.
	EXPECT_STREQ(itemGetName(200), "");
	EXPECT_STREQ(itemGetName(260), "Pickaxe");
	EXPECT_STREQ(itemGetName(512), "");

	EXPECT_EQ(itemGetCategory(5), BLOCK_CAT_WOOD);
	EXPECT_EQ(itemGetCategory(260), BLOCK_CAT_NONE);
	EXPECT_EQ(itemGetHealth(9), 2000);
	EXPECT_EQ(itemGetFireHealth(9), 8000);
	EXPECT_EQ(itemGetFireHealth(260), 300);
	EXPECT_EQ(itemGetFireHealth(700), 256);
	EXPECT_EQ(itemGetFireDamage(260), 7);
	EXPECT_EQ(itemGetFireDamage(3), 1);
	EXPECT_EQ(itemGetDamage(260, BLOCK_CAT_STONE), 6);
	// Damage is kept per block category: only the stone entry was raised to 6, so dirt still gives
	// 1, and so does the category number 9.
	EXPECT_EQ(itemGetDamage(260, BLOCK_CAT_DIRT), 1);
	EXPECT_EQ(itemGetDamage(3, BLOCK_CAT_STONE), 1);
	EXPECT_EQ(itemGetDamage(260, 9), 1);
	EXPECT_EQ(itemGetMagazineSize(260), 10);
	EXPECT_EQ(itemGetAmmunition(260), 270);
	EXPECT_EQ(itemGetAmmunition(3), 0);
	EXPECT_EQ(itemGetStackSize(260), 99);
	EXPECT_EQ(itemGetStackSize(1000), 99);
	EXPECT_EQ(itemGetInaccuracy(260), 2.5f);
	EXPECT_EQ(itemGetInaccuracy(3), 8.f);
	EXPECT_EQ(itemGetInaccuracy(512), 8.f);
	EXPECT_EQ(itemGetItemDropChance(260), 15);
	EXPECT_EQ(itemGetColour(1, 1), 0xFF051B45u);
	// Item types have no block colours, so the result is 0 for them.
	EXPECT_EQ(itemGetColour(260, 0), 0u);
}

TEST_F(BlockTable, MeshesByIdRange) {
	// The meshes are only compared by address and not read, so the addresses of three array slots
	// can stand for them.
	struct mesh *fake[3];
	blocks[4].mesh     = (struct mesh *)&fake[0];
	itemTypes[1].mesh  = (struct mesh *)&fake[1];
	itemMeshInvalid    = (struct mesh *)&fake[2];
	EXPECT_EQ(itemGetMesh({0, 0}), nullptr);   // air has no mesh
	EXPECT_EQ(itemGetMesh({4, 1}), (struct mesh *)&fake[0]);
	EXPECT_EQ(itemGetMesh({257, 1}), (struct mesh *)&fake[1]);
	EXPECT_EQ(itemGetMesh({512, 1}), (struct mesh *)&fake[2]);
	// The pointer leads into this test's stack, so it must not outlive the test.
	itemMeshInvalid = nullptr;
}

}   // namespace
