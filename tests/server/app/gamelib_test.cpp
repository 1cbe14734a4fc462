// The game library as the server starts it: the root with the shared natives in their server form and
// svlib, the item-type defaults and "on-init". Items keep no meshes, recipes stay the client's, and a
// connection's remote console sees the library.
#include "common/game/gamenatives.h"
#include "common/game/recipe.h"
#include "common/game/weather.h"
#include "common/script/gc.h"
#include "server/app/serverlisp.h"
#include "tests/common/script/lumil_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int broadcasts;

struct ServerGameLibrary : ::testing::Test {
	void SetUp() override {
		gameNativeServices                  = {};
		gameNativeServices.weatherBroadcast = [] { broadcasts++; };
		broadcasts                          = 0;
		weatherReset();
		recipeInit();
		lInit();
		gameNativesInstall(GAME_SERVER);
		clRoot = lispCommonRoot();
		ASSERT_NE(clRoot, nullptr);
		itemTypeInit();
		EXPECT_EQ(evalWrite("(event-fire \"on-init\")"), "#t");
		lGCCollect();
	}
	void TearDown() override {
		gameNativeServices = {};
		weatherReset();
		msPerTick = 4;
	}
};

TEST_F(ServerGameLibrary, ItemsWithoutMeshes) {
	struct Row {
		const char *sym;
		u16 id, stack, ammo;
	};
	const Row rows[] = {
		{"i-grenade", 256, 99, 256}, {"i-pear", 258, 99, 258}, {"i-blaster", 261, 1, 265},
		{"i-crystalbulle", 265, 999, 0}, {"i-flamebullet", 284, 999, 0}, {"i-straw", 293, 99, 0},
	};
	for (const Row &r : rows) {
		EXPECT_EQ(evalWrite(r.sym), std::to_string(r.id)) << r.sym;
		EXPECT_EQ(itemTypes[r.id - 256].stackSize, r.stack) << r.sym;
		EXPECT_EQ(itemTypes[r.id - 256].ammunition, r.ammo) << r.sym;
	}
	for (const itemType &t : itemTypes) EXPECT_EQ(t.mesh, nullptr);
	EXPECT_EQ(evalWrite("(it-mesh i-pear 5)"), "0");
	// The recipe natives are the client's: the library's recipes leave the table alone here.
	EXPECT_EQ(recipeCount, 0u);
	EXPECT_EQ(evalWrite("(arr-length recipes)"), "256");
}

TEST_F(ServerGameLibrary, AConnectionsConsoleSeesTheLibrary) {
	lClosure *c = serverClosureNew(3);
	ASSERT_NE(c, nullptr);
	struct Case {
		const char *text, *result;
	};
	const Case cases[] = {
		{"(it-stack-size i-crystalbulle)", "999"},
		{"(it-name i-masterblaster)", "\"Master Blaster\""},
		{"(item-drop-cb (vec 1 2 3) i-poop 1)", "-1"},
		{"(item-sync-all)", "#t"},   // runs within the budget of remote text
		{"i-straw", "293"},
		{"(mst! 0)", "4"},
		{"(mst! 16)", "16"},
		{"(rain-set 3)", "3"},
		{"(cloud-thresh! 180)", "180"},
		{"(wind-velocity (vec 0.01 0 0))", "(vec 0.0 0.0 0.0)"},
		{"(rain-set)", "3"},
	};
	for (const Case &k : cases) EXPECT_EQ(writeStr(lEvalTextBudget(c, k.text)), k.result) << k.text;
	EXPECT_EQ(broadcasts, 3);   // each weather change is sent on, a read is not
	EXPECT_EQ(windGVel.x, 0.01f);
	EXPECT_EQ(msPerTick, 16);
	serverClosureRelease(c);
}

} // namespace
