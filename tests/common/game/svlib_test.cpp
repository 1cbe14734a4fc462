// The game library script in a real root: every item type as "on-init" leaves it, the symbols and their
// ids, the helpers and their documentation, and the item callbacks over stand-ins for the client's natives.
#include "common/game/gamenatives.h"
#include "common/game/svlib.h"

#include "tests/common/script/lumil_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

std::vector<std::pair<vec, float>> blasts;
std::vector<item> drops;

// Builds a fresh root for each test with the library already loaded, but doesn't fire "on-init".
// Tests that need the finished item types call onInit themselves, so that the state before it can
// be checked as well.
struct GameLibrary : ::testing::Test {
	void SetUp() override {
		gameNativeServices         = {};
		gameNativeServices.explode = [](vec p, float s, int) { blasts.push_back({p, s}); };
		gameNativeServices.itemDropNewP = [](vec, item i) { drops.push_back(i); };
		blasts.clear();
		drops.clear();
		// The interpreter has to be up before the natives are installed, and the natives have to
		// be in place before the root is made, since the library's code is evaluated there and
		// refers to them.
		lInit();
		gameNativesInstall(GAME_CLIENT);
		clRoot = lispCommonRoot();
		ASSERT_NE(clRoot, nullptr);
	}
	void TearDown() override { gameNativeServices = {}; }
	static void onInit() {
		// Wipes what loading the library wrote to itemTypes, so that whatever the tests find
		// afterwards was put there by the "on-init" handlers.
		itemTypeInit();
		EXPECT_EQ(evalWrite("(event-fire \"on-init\")"), "#t");
	}
};

// One expected item type. ammo is an item id, with 0 for none; some items, such as the grenade,
// name themselves. damage is indexed by the block categories checked further down: 0 none, 1 dirt,
// 2 stone, 3 wood, 4 leaves. The stone axe's {4, 1, 1, 3, 1} thus means 4 without a category and 3
// on wood.
struct ItemRow {
	u16 id;
	// Symbols here have at most 15 characters, so a longer one is cut: "i-assaultblaste" lacks the
	// final r. Write them as the script does, not as the name suggests.
	const char *sym, *name;
	u16 stack, mag, ammo;
	float inaccuracy;
	u16 fireDamage, fireHealth;
	std::array<i16, 5> damage;
	i32 dropChance;
};

// Spelt out in full because a shorter initializer would leave the remaining categories at 0
// instead of 1.
constexpr std::array<i16, 5> ONES = {1, 1, 1, 1, 1};

const ItemRow itemRows[] = {
	{256, "i-grenade", "Grenade", 99, 0, 256, 8, 24, 48, ONES, 0},
	{257, "i-bomb", "Bomb", 99, 0, 257, 8, 16, 48, ONES, 0},
	{258, "i-pear", "Pear", 99, 0, 258, 8, 8, 48, ONES, 0},
	{259, "i-stoneaxe", "Stone Axe", 1, 0, 0, 8, 1, 256, {4, 1, 1, 3, 1}, 0},
	{260, "i-stonepickaxe", "Stone Pickaxe", 1, 0, 0, 8, 1, 256, {4, 2, 3, 1, 1}, 0},
	{261, "i-blaster", "Blaster", 1, 30, 265, 2, 6, 64, ONES, 0},
	{262, "i-masterblaster", "Master Blaster", 1, 90, 265, 4, 6, 64, ONES, 0},
	{263, "i-assaultblaste", "Assault Blaster", 1, 60, 284, 8, 6, 64, ONES, 0},
	{264, "i-shotgun", "Shotgun", 1, 60, 284, 48, 6, 64, ONES, 0},
	{265, "i-crystalbulle", "Crystal Bullet", 999, 0, 0, 8, 8, 64, ONES, 0},
	{266, "i-ironbar", "Iron Bar", 99, 0, 0, 8, 1, 256, ONES, 0},
	{267, "i-ironaxe", "Iron Axe", 1, 0, 0, 8, 1, 256, {6, 1, 1, 5, 1}, 0},
	{268, "i-ironpickaxe", "Iron Pickaxe", 1, 0, 0, 8, 1, 256, {6, 3, 5, 1, 1}, 0},
	{269, "i-crystalbar", "Crystal Bar", 99, 0, 0, 8, 1, 256, ONES, 0},
	{270, "i-crystalaxe", "Crystal Axe", 1, 0, 0, 8, 1, 256, {8, 1, 1, 8, 1}, 0},
	{271, "i-crystalpickax", "Crystal Pickaxe", 1, 0, 0, 8, 1, 256, {8, 8, 8, 1, 1}, 0},
	{272, "i-cherry", "Cherry", 99, 0, 0, 8, 6, 96, ONES, 0},
	{273, "i-clusterbomb", "Cluster Bomb", 99, 0, 0, 8, 12, 96, ONES, 0},
	{274, "i-glider", "Glider", 1, 0, 0, 8, 8, 198, ONES, 0},
	{275, "i-hook", "Hook", 1, 0, 0, 8, 1, 1024, ONES, 0},
	{276, "i-jetpack", "Jetpack", 1, 0, 0, 8, 1, 256, ONES, 0},
	{277, "i-poop", "Poop", 99, 0, 0, 8, 1, 256, ONES, 4095},
	{278, "i-meat", "Meat", 99, 0, 278, 8, 1, 96, ONES, 65535},
	{279, "i-cookedmeat", "Cooked Meat", 99, 0, 279, 8, 1, 48, ONES, 0},
	{280, "i-fur", "Fur", 99, 0, 0, 8, 1, 256, ONES, 65535},
	{281, "i-burntmeat", "Burnt Meat", 99, 0, 0, 8, 1, 256, ONES, 65535},
	{282, "i-flintandsteel", "Flint and Steel", 1, 0, 0, 8, 1, 256, ONES, 0},
	{283, "i-flamethrower", "Flamethrower", 1, 90, 284, 16, 8, 128, ONES, 0},
	{284, "i-flamebullet", "Flamebullet", 999, 0, 0, 8, 8, 64, ONES, 0},
	{285, "i-irondust", "Irondust", 99, 0, 0, 8, 1, 256, ONES, 0},
	{286, "i-crystaldust", "Crystaldust", 99, 0, 0, 8, 1, 512, ONES, 0},
	{287, "i-flamestick", "Flamestick", 1, 0, 0, 8, 1, 256, ONES, 0},
	{288, "i-waterthrower", "Waterthrower", 1, 90, 284, 16, 1, 256, ONES, 0},
	{289, "i-stonespear", "Stone Spear", 1, 0, 0, 8, 1, 256, {6, 1, 1, 1, 1}, 0},
	{290, "i-ironspear", "Iron Spear", 1, 0, 0, 8, 1, 256, {8, 1, 1, 1, 1}, 0},
	{291, "i-crystalspear", "Crystal Spear", 1, 0, 0, 8, 1, 256, {10, 1, 1, 1, 1}, 0},
	{292, "i-plantmatter", "Plantmatter", 99, 0, 0, 8, 2, 255, ONES, 65535},
	{293, "i-straw", "Straw", 99, 0, 0, 8, 8, 256, ONES, 0},
};
// Ids run from 256 to 293 without a gap, 38 in all. A new item in the library needs a row here,
// and the numbers that follow from the count, such as 294 for the next free id, have to move with
// it.
static_assert(std::size(itemRows) == 38);

// Checks each type twice: in the itemTypes table and, for the name, in the script's own object, so
// that a sync that misses one side shows up.
TEST_F(GameLibrary, EveryItemTypeAfterOnInit) {
	onInit();
	for (const ItemRow &r : itemRows) {
		SCOPED_TRACE(r.sym);
		const itemType &t = itemTypes[r.id - 256];
		EXPECT_EQ(evalWrite(r.sym), std::to_string(r.id));
		EXPECT_STREQ(t.name, r.name);
		EXPECT_EQ(t.stackSize, r.stack);
		EXPECT_EQ(t.magazineSize, r.mag);
		EXPECT_EQ(t.ammunition, r.ammo);
		EXPECT_EQ(t.inaccuracy, r.inaccuracy);
		EXPECT_EQ(t.fireDamage, r.fireDamage);
		EXPECT_EQ(t.fireHealth, r.fireHealth);
		for (int k = 0; k < 5; k++) EXPECT_EQ(t.damage[k], r.damage[k]) << "category " << k;
		EXPECT_EQ(t.itemDropChance, r.dropChance);
		EXPECT_EQ(t.mesh, nullptr);   // no models to point at here
		// The script's items array starts at 0 for id 256, like itemTypes. displayStr gives the
		// text without quotes, which makes it comparable with the plain name.
		EXPECT_EQ(displayStr(evalText((std::string("((items ") + std::to_string(r.id - 256) + ") name)").c_str())), r.name);
	}
	EXPECT_STREQ(itemTypes[294 - 256].name, "");   // ids past the library keep the defaults
	EXPECT_EQ(itemTypes[294 - 256].stackSize, 99);
	EXPECT_EQ(itemTypes[294 - 256].inaccuracy, 8.f);
	// Entry 38 would be id 294, the first one the library leaves unused, and it is still empty.
	EXPECT_EQ(evalText("(items 38)"), nullptr);
	EXPECT_EQ(evalWrite("(it-stack-size i-pear)"), "99");
	EXPECT_EQ(evalWrite("(it-stack-size i-crystalbulle)"), "999");
}

// Items are synced once when they are defined and again by "on-init". A number such as the
// magazine size is right the first time, but ammunition is given as a symbol that may be bound
// only later. Until the second sync resolves it, the field is 0.
TEST_F(GameLibrary, TheBlastersAmmunitionIsKnownOnlyAfterOnInit) {
	// At its definition the bullet defined further down had no symbol yet.
	EXPECT_EQ(itemTypes[261 - 256].ammunition, 0);
	EXPECT_EQ(itemTypes[261 - 256].magazineSize, 30);
	EXPECT_EQ(itemTypes[264 - 256].ammunition, 0);
	EXPECT_EQ(itemTypes[256 - 256].ammunition, 0);   // not even its own: bound after the first sync
	onInit();
	EXPECT_EQ(itemTypes[261 - 256].ammunition, 265);
	EXPECT_EQ(itemTypes[264 - 256].ammunition, 284);
	EXPECT_EQ(itemTypes[256 - 256].ammunition, 256);
	// A second "on-init" changes nothing and binds each symbol once.
	onInit();
	EXPECT_EQ(itemTypes[261 - 256].ammunition, 265);
	int bindings = 0;
	char name[16];
	lSymName(name, "i-blaster");
	// The root's data is a list of pairs with the symbol in front. Walking it finds a symbol that
	// was bound twice, which a plain lookup would not show.
	for (lVal *n = clRoot->data; lIsPair(n); n = n->vList.cdr)
		if (lIsPair(n->vList.car) && lSymEq(n->vList.car->vList.car, name)) bindings++;
	EXPECT_EQ(bindings, 1);
}

// Each item has four layers of tile and colour; -1 marks an unused layer and white is the colour
// left where none is given. Tile numbers are not item ids: the crystal bullet 265 is drawn from
// tiles 269 and 270. Items share tiles and differ by colour, like the two bars 266 and 269, both
// made of tiles 265 and 266.
TEST_F(GameLibrary, SpriteLayers) {
	onInit();
	struct Row {
		u16 id;
		std::array<i16, 4> tiles;
		std::array<u32, 4> colours;
	};
	// Expected for unused layers as well, so a stray colour there fails the test.
	constexpr u32 W = 0xFFFFFFFF;
	// An unused layer need not come last: the crystal bar 269 leaves layer 0 empty and starts at
	// layer 1.
	const Row rows[] = {
		{256, {256, -1, -1, -1}, {W, W, W, W}},
		{288, {288, -1, -1, -1}, {W, W, W, W}},
		{259, {291, 259, 260, -1}, {0xFF01232F, 0xFF666666, 0xFFDDDDDD, W}},
		{268, {291, 267, 268, -1}, {0xFF01232F, 0xFFAAAAAA, 0xFFEEEEEE, W}},
		{291, {291, 290, 289, -1}, {0xFF01232F, 0xFF5F32D6, W, W}},
		{265, {269, 270, -1, -1}, {W, 0xFF5F32D6, W, W}},
		{284, {269, 271, -1, -1}, {W, 0xFF2468E0, W, W}},
		{266, {265, 266, -1, -1}, {0xFFAAAAAA, 0xFFEEEEEE, W, W}},
		{269, {-1, 265, 266, -1}, {W, 0xFF5F32D6, W, W}},
		{286, {285, -1, -1, -1}, {0xFF794DEA, W, W, W}},
		{293, {292, -1, -1, -1}, {0xFF48A7D3, W, W, W}},
	};
	for (const Row &r : rows) {
		for (int k = 0; k < 4; k++) {
			EXPECT_EQ(itemTypes[r.id - 256].spriteIndex[k], r.tiles[k]) << r.id << " layer " << k;
			EXPECT_EQ(itemTypes[r.id - 256].spriteColor[k], r.colours[k]) << r.id << " layer " << k;
		}
	}
}

// Runs without firing "on-init", so it sees the library just as loading leaves it. The texts are
// compared letter by letter with what describe returns; whoever rewords a description in the
// script has to change it here too.
TEST_F(GameLibrary, DefinitionsAndTheirDocumentation) {
	struct Row {
		const char *name, *described;
	};
	const Row rows[] = {
		{"player-die", "(player-die &player) - Orders &PLAYER=pid to Die"},
		{"say", "(say ...args) - Sends its arguments as a chat message"},
		{"item-new-id", "(item-new-id) - Returns an unused item ID"},
		{"item-sync", "(item-sync obj) - Syncs the itemType with the ω OBJ"},
		{"item-sync-all", "(item-sync-all i) - Syncs all itemTypes with their respective ω"},
		{"item-primary", "(item-primary id) - Evaluates the primary callback of item ID"},
		{"item-secondary", "(item-secondary id) - Evaluates the secondary callback of item ID"},
		{"item-tertiary", "(item-tertiary id) - Evaluates the tertiary callback of item ID"},
		{"add-inaccuracy", "(add-inaccuracy amt) - Increase players inaccuracy my AMT"},
		{"held-item-id", "(held-item-id) - Returns the itemID that the player currently holds"},
		{"do-eat", "(do-eat hp itemid) - Make the player Eat and restores HP health over time"},
		{"item-burn-up", "(item-burn-up pos id amount) - Calls the specific burn up handler that AMOUNT ID items have burned up at POS"},
		{"item-drop-cb", "(item-drop-cb pos id amount) - Calls the specific drop handler that AMOUNT ID items are dropped at POS, only gets called when the a random value masked by chance equals 0"},
		{"shotgun-shot", "(shotgun-shot i) - Shoots I shots"},
		{"recipe-new-id", "(recipe-new-id) - Returns an unused item ID"},
		{"recipe-sync", "(recipe-sync obj) - Syncs the Recipe with the ω OBJ"},
		{"recipe-sync-all", "(recipe-sync-all i) - Syncs all Recipes with their respective ω"},
		{"recipe-craft", "(recipe-craft id times) - Crafts recipe with ID"},
	};
	for (const Row &r : rows) EXPECT_EQ(displayStr(evalText((std::string("(describe \"") + r.name + "\")").c_str())), r.described);
	struct Value {
		const char *text, *result;
	};
	// Handlers are put in front of the list, so the one added last comes first: recipes before
	// items in on-init. The throw flags are powers of two and can be added up. The recipe and item
	// objects keep symbols rather than numbers, as "i-glider" shows, and it is the sync that turns
	// them into ids.
	const Value values[] = {
		{"on-init", "((λ () (recipe-sync-all) (log (ansi-green \"Recipes initialized\"))) (λ () (item-sync-all) (log (ansi-green \"Items initialized\"))) )"},
		{"on-spawn", "()"},   // the empty list the handlers are put in front of
		{"cat-none", "0"},      {"cat-dirt", "1"},     {"cat-stone", "2"},     {"cat-wood", "3"},        {"cat-leaves", "4"},
		{"throw-spin", "1"},    {"throw-heavy", "2"},  {"throw-pierce", "4"},  {"throw-collect", "8"},  {"throw-burning", "16"},
		{"(arr-length items)", "256"}, {"(arr-length recipes)", "256"},
		{"(item-new-id)", "294"}, {"(recipe-new-id)", "32"},   // the library took 38 item ids and 32 recipes
		{"((recipes 7) result-id)", "i-glider"}, {"((recipes 31) ingred-id-0)", "i-marble-block"},
		{"(recipe-craft 3 1)", "(δ () (say \"I got nothing to do\"))"},
	};
	for (const Value &v : values) EXPECT_EQ(evalWrite(v.text), v.result) << v.text;
}

// The two callbacks differ in what they return without a handler: burning gives #f, dropping gives
// 0. Ids that are no library item, such as block 3 or 700, must take the same way out.
TEST_F(GameLibrary, BurnAndDropHandlers) {
	onInit();
	struct Burn {
		// A null result means the returned value isn't compared, only the effects are.
		const char *text, *result;
		float strength;   // 0: no explosion
		item drop;        // id 0: nothing dropped
	};
	// Burning turns an item into another and keeps the amount: 3 meat become 3 cooked meat, id
	// 279, and cooked meat becomes burnt meat, id 281. The drop handler of plantmatter ignores its
	// amount instead: 4 give a single straw. Poop and meat have handlers that drop nothing here,
	// told from a missing one by -1.
	const Burn cases[] = {
		{"(item-burn-up (vec 1 2 3) i-grenade 2)", nullptr, 6.f, {}},
		{"(item-burn-up (vec 1 2 3) i-bomb 1)", nullptr, 6.f, {}},
		{"(item-burn-up (vec 1 2 3) i-blaster 4)", "", 2.f, {}},
		{"(item-burn-up (vec 1 2 3) i-shotgun 5)", "", 1.f, {}},
		{"(item-burn-up (vec 1 2 3) i-crystalbulle 20)", "", 2.f, {}},
		{"(item-burn-up (vec 1 2 3) i-meat 3)", "", 0, {279, 3}},
		{"(item-burn-up (vec 1 2 3) i-cookedmeat 2)", "", 0, {281, 2}},
		{"(item-burn-up (vec 1 2 3) i-irondust 5)", "", 0, {266, 5}},
		{"(item-burn-up (vec 1 2 3) i-crystaldust 1)", "", 0, {269, 1}},
		{"(item-burn-up (vec 1 2 3) i-stoneaxe 1)", "#f", 0, {}},
		{"(item-burn-up (vec 1 2 3) 3 1)", "#f", 0, {}},
		{"(item-drop-cb (vec 1 2 3) i-poop 1)", "-1", 0, {}},
		{"(item-drop-cb (vec 1 2 3) i-meat 1)", "-1", 0, {}},
		{"(item-drop-cb (vec 1 2 3) i-plantmatter 4)", "-1", 0, {293, 1}},
		{"(item-drop-cb (vec 1 2 3) i-pear 1)", "0", 0, {}},
		{"(item-drop-cb (vec 1 2 3) 700 1)", "0", 0, {}},
	};
	for (const Burn &c : cases) {
		// The lists collect across calls, so they are emptied before each case to make the size
		// checks below hold for that case alone.
		blasts.clear();
		drops.clear();
		lVal *r = evalText(c.text);
		if (c.result) {
			EXPECT_EQ(writeStr(r), c.result) << c.text;
		}
		// Asserted rather than expected, because the next lines read the first element.
		ASSERT_EQ(blasts.size(), c.strength > 0 ? 1u : 0u) << c.text;
		if (c.strength > 0) {
			EXPECT_FLOAT_EQ(blasts[0].second, c.strength) << c.text;
		}
		ASSERT_EQ(drops.size(), c.drop.ID ? 1u : 0u) << c.text;
		if (c.drop.ID) {
			EXPECT_EQ(drops[0].ID, c.drop.ID) << c.text;
			EXPECT_EQ(drops[0].amount, c.drop.amount) << c.text;
		}
	}
}

// The actions are seen through what the replaced natives return: item-reload gives back its time,
// throw-item the list of its arguments, and try-to-throw a fixed symbol. The same calls are run
// outside and inside throw mode.
TEST_F(GameLibrary, ItemActionsOverTheClientsNatives) {
	onInit();
	// Stand-ins: throw mode as a variable, throw-item and item-reload report their arguments.
	evalText("(def throw-mode #f) (def throwing? (λ () throw-mode)) (def throw-item (λ (...a) ...a))"
	         "(def item-reload (λ (ms) ms)) (def try-to-throw (λ () 'throwing))");
	struct Case {
		const char *text, *result;
	};
	// #f tells the client that the item did nothing itself. Only the axe's secondary asks to start
	// throwing, and the guns' tertiary reloads with their own times.
	const Case outside[] = {
		{"(item-primary i-pear)", "#f"},     // no primary of its own: the client mines and hits
		{"(item-primary i-stoneaxe)", "#f"}, {"(item-primary i-stonepickaxe)", "#f"},
		{"(item-secondary i-ironbar)", "#f"}, {"(item-secondary i-ironaxe)", "throwing"},
		{"(item-tertiary i-blaster)", "400"}, {"(item-tertiary i-shotgun)", "256"},
		{"(item-tertiary i-flamethrower)", "128"}, {"(item-tertiary i-pear)", "#f"},
		{"(item-primary 3)", "#f"}, {"(item-primary 600)", "#f"},
	};
	for (const Case &c : outside) EXPECT_EQ(evalWrite(c.text), c.result) << c.text;
	// Changes the variable the replaced throwing? returns, so no function has to be defined again.
	evalText("(set! throw-mode #t)");
	// The first argument is the sum of the throw flags: axes use 5 = spin 1 + pierce 4, spears 6 =
	// heavy 2 + pierce 4. The list "(1)" means that only the flags were passed and the rest was
	// left to the native's defaults.
	const Case throwing[] = {
		{"(item-primary i-pear)", "(0 0.1 1)"},       {"(item-secondary i-ironbar)", "(0 0.025 1)"},
		{"(item-primary i-stoneaxe)", "(5 0.17 3)"},  {"(item-primary i-ironaxe)", "(5 0.2 5)"},
		{"(item-primary i-crystalaxe)", "(5 0.25 8)"}, {"(item-primary i-stonespear)", "(6 0.25 4)"},
		{"(item-primary i-ironspear)", "(6 0.35 8)"},  {"(item-primary i-crystalspear)", "(6 0.4 12)"},
		{"(item-primary i-blaster)", "(1)"},           {"(item-primary i-flamestick)", "(1)"},
	};
	for (const Case &c : throwing) EXPECT_EQ(evalWrite(c.text), c.result) << c.text;
}

TEST_F(GameLibrary, EmbeddedTextIsTheScript) {
	const std::string text = svlibText();
	// With position 0, rfind only looks at the very start, so this is a test for a prefix.
	EXPECT_EQ(text.rfind("; The game library", 0), 0u);
	EXPECT_NE(text.find("(def on-init '())"), std::string::npos);
	// The script names the bullet's model by a constant no model defines; such an item draws no mesh.
	EXPECT_NE(text.find("mesh 'm-crystalbulle\n"), std::string::npos);
}

} // namespace
