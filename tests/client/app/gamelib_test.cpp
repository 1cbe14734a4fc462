// The game library as the client starts it: the root with the shared natives and svlib, the recipe natives,
// the block types, the models (over a recording GL) with their "m-" constants, the item-type defaults, the
// recipe substitutes and "on-init". Checks the items' meshes, every recipe, and crafting from them.
#include "client/app/recipenatives.h"
#include "client/render/asset.h"
#include "client/render/mesh.h"
#include "client/render/meshobj.h"
#include "client/render/texture.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/gamenatives.h"
#include "common/game/recipe.h"
#include "embedded/gfx.h"
#include "tests/client/render/fakegl.h"
#include "tests/common/script/lumil_fixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The order of the client's start-up, from the root to "on-init".
void clientGameStart() {
	lInit();
	gameNativesInstall(GAME_CLIENT);
	clRoot = lispCommonRoot();
	// A fatal assertion only leaves this function, but it also makes the framework skip the test
	// body, so no test runs without a root.
	ASSERT_NE(clRoot, nullptr);
	recipeNativesAdd(clRoot);
	blockTypeInit();
	fakeGLInstall();
	meshReset();
	textureFreeAll();
	// The embedded files have to be registered before the textures and models that are looked up
	// in them.
	assetSetFiles(gfx_files, gfx_file_count);
	textureInit();
	// The models come before the item types, whose default meshes are looked up through the "m-"
	// constants.
	initMeshobjs();
	itemTypeInit();
	recipeInit();
	// Fired last, so handlers find the block types, models, item types and recipe table already
	// set up.
	evalText("(event-fire \"on-init\")");
}

struct ClientGameLibrary : ::testing::Test {
	void SetUp() override { clientGameStart(); }
	// Meshes, textures, assets and services are shared by the whole process. The invalid-item mesh
	// is cleared too, because it would otherwise keep pointing at a model from before the reset.
	void TearDown() override {
		meshReset();
		textureFreeAll();
		assetSetFiles(nullptr, 0);
		gameNativeServices = {};
		itemMeshInvalid    = nullptr;
	}
};

TEST_F(ClientGameLibrary, ModelsHaveTheirConstantsAndItemsTheirMeshes) {
	// The names here are at most 15 characters long: "m-assaultblaster" would have 16 and loses
	// its last letter, while "m-crystalbullet" has exactly 15 and stays whole. The mesh is held by
	// the address of its global pointer, so the value is read when it is compared.
	struct Constant {
		const char *name;
		mesh *const *m;
	};
	const Constant constants[] = {
		{"m-assaultblaste", &meshAssaultblaster}, {"m-bunny", &meshBunny},          {"m-crystalbullet", &meshCrystalbullet},
		{"m-crystalpickax", &meshCrystalpickaxe}, {"m-shotgunblaste", &meshShotgunblaster}, {"m-pear", &meshPear},
		{"m-werebunny", &meshWerebunny},
	};
	for (const Constant &c : constants) {
		ASSERT_NE(*c.m, nullptr) << c.name;
		// A constant evaluates to the model's index in the mesh table, not to a pointer.
		EXPECT_EQ(evalWrite(c.name), std::to_string(meshIndex(*c.m))) << c.name;
	}
	struct Row {
		u16 id;
		mesh *const *m;   // nullptr: the item draws no mesh
	};
	const Row rows[] = {
		{256, &meshGrenade},        {258, &meshPear},          {263, &meshAssaultblaster}, {264, &meshShotgunblaster},
		{271, &meshCrystalpickaxe}, {273, &meshBomb},          {287, &meshFlintandsteel},  {293, &meshStraw},
		{265, nullptr},   // "m-crystalbulle" names no model
		{276, nullptr},   // there is no jetpack model
	};
	for (const Row &r : rows) {
		// Item types are numbered from 256, so id 258 is row 2 of itemTypes. The same mesh must
		// come out of the table and out of itemGetMesh.
		EXPECT_EQ(itemTypes[r.id - 256].mesh, r.m ? *r.m : nullptr) << r.id;
		EXPECT_EQ(itemGetMesh({r.id, 1}), r.m ? *r.m : nullptr) << r.id;
	}
	EXPECT_EQ(evalWrite("(it-mesh 258)"), std::to_string(meshIndex(meshPear)));
	// The item's symbol is one letter shorter than the model's, so a mesh name formed in the same
	// way, "m-crystalbulle", misses the constant "m-crystalbullet". The item is left with index 0,
	// no mesh.
	EXPECT_EQ(evalWrite("(it-mesh i-crystalbulle)"), "0");
	EXPECT_EQ(evalWrite("m-crystalbulle"), "m-crystalbulle");   // unbound: evaluates to itself
	// Invalid ids show the bunny; empty and block slots keep their own meshes.
	EXPECT_EQ(itemGetMesh({512, 1}), meshBunny);
	EXPECT_EQ(itemGetMesh({600, 1}), meshBunny);
	EXPECT_EQ(itemGetMesh({0, 0}), nullptr);
	EXPECT_EQ(evalWrite("i-pear"), "258");
	EXPECT_EQ(evalWrite("i-crystalbulle"), "265");
	EXPECT_EQ(itemGetStackSize(265), 999);
	EXPECT_EQ(itemGetAmmunition(261), 265);
}

// The ingredient lists only refer to their arrays. Because the table below is initialised with
// nested braces at namespace scope, those arrays live as long as the table does.
struct RecipeRow {
	item result;
	std::initializer_list<item> ingreds;
};

constexpr u16 BOARDS = BLOCK_BOARDS, OAK = BLOCK_OAK_LOG, STONE = BLOCK_STONE, COAL = BLOCK_COAL, CRYSTALS = BLOCK_CRYSTALS;
// These are item ids, from 256 up; the constants above are block ids, and both kinds share one
// number space in a recipe.
constexpr u16 PLANT = 292, FUR = 280, STRAW = 293, IRONBAR = 266, CRYSTALBAR = 269, FLAMEB = 284, BULLET = 265;

// A row's position is its recipe id, which the crafting test uses directly: rows 6 and 7 are the
// two ways to make item 274. Some results feed later rows, such as 259 into 267 and that into 270.
const RecipeRow recipeRows[] = {
	{{BOARDS, 2}, {{OAK, 1}}},
	{{COAL, 1}, {{OAK, 4}}},
	{{259, 1}, {{BOARDS, 2}, {STONE, 3}, {PLANT, 2}}},
	{{260, 1}, {{BOARDS, 2}, {STONE, 4}, {PLANT, 2}}},
	{{289, 1}, {{BOARDS, 4}, {STONE, 2}, {PLANT, 2}}},
	{{287, 1}, {{BOARDS, 2}, {STONE, 1}, {PLANT, 8}}},
	{{274, 1}, {{BOARDS, 16}, {FUR, 8}}},
	{{274, 1}, {{BOARDS, 16}, {STRAW, 32}}},
	{{285, 1}, {{BLOCK_HEMATITE_ORE, 1}}},
	{{282, 1}, {{IRONBAR, 1}, {STONE, 2}}},
	{{275, 1}, {{IRONBAR, 8}, {COAL, 2}}},
	{{267, 1}, {{259, 1}, {IRONBAR, 4}, {COAL, 2}}},
	{{268, 1}, {{260, 1}, {IRONBAR, 4}, {COAL, 2}}},
	{{290, 1}, {{289, 1}, {IRONBAR, 4}, {COAL, 2}}},
	{{286, 1}, {{CRYSTALS, 1}}},
	{{270, 1}, {{267, 1}, {CRYSTALBAR, 4}}},
	{{271, 1}, {{268, 1}, {CRYSTALBAR, 4}}},
	{{291, 1}, {{290, 1}, {CRYSTALBAR, 4}}},
	{{256, 4}, {{IRONBAR, 2}, {COAL, 6}, {CRYSTALS, 1}}},
	{{257, 1}, {{IRONBAR, 1}, {COAL, 4}, {CRYSTALS, 3}}},
	{{273, 1}, {{IRONBAR, 4}, {COAL, 16}, {CRYSTALS, 8}}},
	{{FLAMEB, 30}, {{IRONBAR, 2}, {COAL, 4}}},
	{{263, 1}, {{CRYSTALBAR, 8}, {IRONBAR, 6}, {FLAMEB, 24}}},
	{{264, 1}, {{CRYSTALBAR, 12}, {IRONBAR, 16}, {BULLET, 60}}},
	{{288, 1}, {{CRYSTALBAR, 4}, {IRONBAR, 16}, {FLAMEB, 12}}},
	{{283, 1}, {{CRYSTALBAR, 8}, {IRONBAR, 8}, {FLAMEB, 16}}},
	{{BULLET, 30}, {{CRYSTALS, 1}, {IRONBAR, 2}, {COAL, 4}}},
	{{261, 1}, {{CRYSTALBAR, 3}, {IRONBAR, 6}, {BULLET, 12}}},
	{{262, 1}, {{CRYSTALBAR, 16}, {IRONBAR, 24}, {BULLET, 90}}},
	{{276, 1}, {{CRYSTALBAR, 16}, {IRONBAR, 16}, {COAL, 32}}},
	{{BLOCK_MARBLE_PILLAR, 1}, {{BLOCK_MARBLE_BLOCK, 1}}},
	{{BLOCK_MARBLE_BLOCKS, 1}, {{BLOCK_MARBLE_BLOCK, 1}}},
};
// Ties the literal 32 used in the loop below to the real length of the table, so the loop cannot
// run past it.
static_assert(std::size(recipeRows) == 32);

TEST_F(ClientGameLibrary, EveryRecipeWithItsIngredients) {
	ASSERT_EQ(recipeCount, 32u);
	for (u32 r = 0; r < 32; r++) {
		SCOPED_TRACE("recipe " + std::to_string(r));
		const RecipeRow &want = recipeRows[r];
		EXPECT_EQ(recipes[r].result.ID, want.result.ID);
		EXPECT_EQ(recipes[r].result.amount, want.result.amount);
		u32 i = 0;
		for (const item &in : want.ingreds) {
			EXPECT_EQ(recipes[r].ingredients[i].ID, in.ID) << "ingredient " << i;
			EXPECT_EQ(recipes[r].ingredients[i].amount, in.amount) << "ingredient " << i;
			i++;
		}
		// The ingredients beyond those listed must be empty. With four places per recipe, a row
		// with one ingredient has the places 1 to 3 checked here.
		for (; i < RECIPE_INGREDS; i++) EXPECT_TRUE(itemIsEmpty(recipes[r].ingredients[i])) << "ingredient " << i;
	}
	// The table is longer than the count, so the first unused row can be read and must still be
	// blank.
	EXPECT_TRUE(itemIsEmpty(recipes[32].result));
	// The substitutes of the client's start-up: Oak Log accepts Spruce Log, then Birch Log.
	ASSERT_NE(substitutes[OAK], nullptr);
	// Substitutes form a linked list, and its order is checked as well as its content.
	EXPECT_EQ(substitutes[OAK]->substitute, BLOCK_SPRUCE_LOG);
	ASSERT_NE(substitutes[OAK]->next, nullptr);
	EXPECT_EQ(substitutes[OAK]->next->substitute, BLOCK_BIRCH_LOG);
}

TEST_F(ClientGameLibrary, CraftingFromTheLibrarysRecipes) {
	character c{};
	// Boards from any log: one oak log and three spruce logs make four times two boards.
	c.inventory[0] = {OAK, 1};
	c.inventory[1] = {BLOCK_SPRUCE_LOG, 3};
	// The result is how many times the recipe can be made: 1 oak and 3 spruce logs are 4 logs, at
	// one log each.
	EXPECT_EQ(recipeCanCraft(&c, 0), 4);
	// Asking for 99 makes only the 4 that are possible. They give 8 boards, which land in slot 0
	// because the oak log there has been used up.
	EXPECT_EQ(recipeDoCraft(&c, 0, 99), 0);
	EXPECT_EQ(c.inventory[0].ID, BOARDS);
	EXPECT_EQ(c.inventory[0].amount, 8);
	EXPECT_TRUE(itemIsEmpty(c.inventory[1]));
	// A glider from boards and straw when no fur is at hand.
	c.inventory[0] = {BOARDS, 16};
	c.inventory[1] = {STRAW, 40};
	// Recipe 6 needs fur, so it cannot be made even though there are enough boards.
	EXPECT_EQ(recipeCanCraft(&c, 6), 0);
	// The scarcest ingredient decides: 16 boards are enough for one and 40 straw also for only
	// one, since two would need 64. Crafting then leaves 40 - 32 = 8 straw.
	EXPECT_EQ(recipeCanCraft(&c, 7), 1);
	EXPECT_EQ(recipeDoCraft(&c, 7, 1), 0);
	EXPECT_EQ(c.inventory[0].ID, 274);
	EXPECT_EQ(c.inventory[0].amount, 1);
	EXPECT_EQ(c.inventory[1].amount, 8);
}

TEST_F(ClientGameLibrary, RecipeNativesKeepToTheTable) {
	struct Case {
		const char *text;
		u32 count;
	};
	// The accepted calls come last because they change the count the refused ones are checked
	// against. The count is the highest id in use plus one: id 40 makes it 41, 255 makes it 256,
	// and a later write to 50 does not lower it. Valid ids end at 255 and ingredient places at 3.
	const Case cases[] = {
		{"(r-result 256 1 1)", 32},      {"(r-result -1 1 1)", 32},       {"(r-result 40 0 1)", 32},
		{"(r-result 40 1 0)", 32},       {"(r-result 40 1)", 32},         {"(r-result 40 70000 1)", 32},
		{"(r-result 40 1 40000)", 32},   {"(r-ingred 40 4 1 1)", 32},     {"(r-ingred 40 -1 1 1)", 32},
		{"(r-ingred 300 0 1 1)", 32},    {"(r-ingred 40 0 1)", 32},       {"(r-ingred 40 0 1 -3)", 32},
		{"(r-ingred 40 3 7 2)", 41},     {"(r-result 255 3 5)", 256},     {"(r-result 50 3 5)", 256},
	};
	for (const Case &c : cases) {
		// Accepted and refused calls both return nothing, so only the count and the table tell
		// them apart.
		EXPECT_EQ(evalText(c.text), nullptr) << c.text;
		EXPECT_EQ(recipeCount, c.count) << c.text;
	}
	EXPECT_EQ(recipes[40].ingredients[3].ID, 7);
	EXPECT_EQ(recipes[40].ingredients[3].amount, 2);
	// Setting an ingredient alone is enough to raise the count, but the recipe still has no
	// result.
	EXPECT_TRUE(itemIsEmpty(recipes[40].result));
	EXPECT_EQ(recipes[255].result.ID, 3);
	EXPECT_EQ(evalWrite("(cl-text r-result)"), "(\"Set the result of recipe ID to AMT times RESULT.\")");
	// The expected list is read and written back by the same code, so the comparison does not
	// depend on spacing.
	EXPECT_EQ(evalWrite("(cl-data r-result)"), writeStr(lRead("(id result amt)")));
	EXPECT_EQ(evalWrite("(cl-text r-ingred)"), "(\"Set the ingredient I of recipe ID to AMT times INGRED.\")");
	EXPECT_EQ(evalWrite("(cl-data r-ingred)"), writeStr(lRead("(id i ingred amt)")));
}

TEST_F(ClientGameLibrary, TheTickLengthsOfTheClientScript) {
	for (const char *ms : {"1", "4", "8", "16", "64"}) EXPECT_EQ(evalWrite((std::string("(mst! ") + ms + ")").c_str()), ms);
	// A length of 0 is not taken over; the call answers with 64, the last value set in the loop.
	EXPECT_EQ(evalWrite("(mst! 0)"), "64");
	evalText("(mst! 4)");
}

} // namespace
