// The shared game natives in a real root: their registration (names, order, argument descriptions and
// documentation), the settings, the weather, explosions and item drops through their hooks, the item-type
// setters, and the two profiler reports line by line.
#include "common/game/gamenatives.h"

#include "common/game/profiler.h"
#include "common/game/weather.h"
#include "common/platform/cpu.h"
#include "tests/common/script/lumil_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One expected native. The args field is Lisp source that the test reads and writes back before
// comparing, while doc is the bare text without the list and quotes that cl-text puts around it.
struct NativeRow {
	const char *name, *args, *doc;
};

// As the console's help shows them, in registration order.
const NativeRow nativeRows[] = {
	{"mst!", "(a)", "Set ms per tick to s"},
	{"prof", "()", "Return profiler info"},
	{"prof-reset!", "()", "Reset performance counters"},
	{"nprof", "()", "Return network profiler info"},
	{"nprof-reset!", "()", "Reset network counters"},
	{"asm-switch!", "(a)", "Switch asm/simd routines"},
	{"cloud-thresh!", "(&thresh)", "Set cloud threshold to &THRESH"},
	{"wind-velocity", "(&vel)", "Set wind velocity to vector &VEL"},
	{"rain-set", "(&intensity)", "Set rain rate to a"},
	{"explode", "(pos &strength &style)", "Create an explosion at POS with &STRENGTH=4.0 and &STYLE=0"},
	{"item-drop-new", "(pos id amount)", "Create a new item at POS for AMOUNT ID."},
	{"it-name", "(id &n)", "Set name of itemType ID to &n if passed"},
	{"it-mesh", "(id &m)", "Set mesh of itemType ID to &m if passed"},
	{"it-ammunition", "(id &a)", "Set ammunition of itemType ID to &a if passed"},
	{"it-stack-size", "(id &s)", "Set stackSize of itemType ID to &d if passed"},
	{"it-mag-size", "(id &s)", "Set Magazine Size of itemType ID to &d if passed"},
	{"it-damage", "(id cat &d)", "Set damage to cat blocks of itemType ID to &d if passed"},
	{"it-fire-damage", "(id &d)", "Set fire damage of itemType ID to &d if passed"},
	{"it-fire-health", "(id &h)", "Set fire health of itemType ID to &h if passed"},
	{"it-inaccuracy", "(id &a)", "Set fire inaccuracy of itemType ID to &a if passed"},
	{"it-item-drop-cb", "(id &chance)", "Set chance mask for the itemDrop callback to execute"},
	{"it-sprite-id", "(id i &sprite)", "Set sprite id I of ID to &SPRITE"},
	{"it-sprite-color", "(id i &color)", "Set sprite color of ID to &COLOR"},
};

struct Explosion {
	vec pos;
	float strength;
	int style;
};
// The hooks capture nothing, so they record their calls in these file-wide variables, which
// start() empties.
std::vector<Explosion> explosions;
std::vector<std::pair<vec, item>> drops;
int broadcasts;

// Runs the natives in a real Lisp root with recording hooks. SetUp starts as the client, and a
// test may call start() again for the server. The services, tick length, routine choice and
// weather are globals shared with other tests, so TearDown puts them back.
struct GameNatives : ::testing::Test {
	void SetUp() override { start(GAME_CLIENT); }
	void TearDown() override {
		gameNativeServices = {};
		msPerTick          = 4;
		asmRoutineSupport  = 0;
		weatherReset();
	}
	static void start(gameProgram program) {
		gameNativeServices                  = {};
		gameNativeServices.explode          = [](vec p, float s, int st) { explosions.push_back({p, s, st}); };
		gameNativeServices.itemDropNewP     = [](vec p, item i) { drops.push_back({p, i}); };
		gameNativeServices.weatherBroadcast = [] { broadcasts++; };
		explosions.clear();
		drops.clear();
		broadcasts = 0;
		msPerTick  = 4;
		weatherReset();
		lInit();
		// The natives are installed for one program, after lInit and before the root is taken from
		// lispCommonRoot, because the tests look them up in that root. The program matters:
		// it-mesh behaves differently on the server.
		gameNativesInstall(program);
		clRoot = lispCommonRoot();
		ASSERT_NE(clRoot, nullptr);
		itemTypeInit();
	}
};

// The binding's position in the root's list, -1 when it is not there.
int rootPosition(const char *name) {
	int i = 0;
	for (lVal *n = clRoot->data; lIsPair(n); n = n->vList.cdr, i++) {
		lVal *b = n->vList.car;
		// The longest names looked up here, such as it-sprite-color, have 15 characters, which
		// with the terminator just fill this buffer.
		char sym[16];
		lSymName(sym, name);
		if (lIsPair(b) && lIsSym(b->vList.car) && lSymEq(b->vList.car, sym)) return i;
	}
	return -1;
}

TEST_F(GameNatives, RegisteredInOrderWithTheirDescriptionsAndDocumentation) {
	// Counting starts from the last core native, so the first row must already stand behind the
	// whole core.
	int last = rootPosition("random-seed");   // the last core native
	ASSERT_GE(last, 0);
	for (const NativeRow &r : nativeRows) {
		SCOPED_TRACE(r.name);
		const int pos = rootPosition(r.name);
		// Each position has to exceed the one before, which proves the order yet allows other
		// bindings in between. A missing name gives -1 and fails as well.
		EXPECT_GT(pos, last);
		last = pos;
		const std::string sym = r.name;
		EXPECT_EQ(evalWrite(("(native? " + sym + ")").c_str()), "#t");
		// The expected text is read and written again so that both sides have the writer's own
		// spacing.
		EXPECT_EQ(evalWrite(("(cl-data " + sym + ")").c_str()), writeStr(lRead(r.args)));
		EXPECT_EQ(evalWrite(("(cl-text " + sym + ")").c_str()), "(\"" + std::string(r.doc) + "\")");
	}
	// The game library comes after them.
	EXPECT_GT(rootPosition("on-init"), last);
}

TEST_F(GameNatives, MsPerTickTakesOneToAThousand) {
	struct Case {
		const char *text;
		int result;
	};
	// The rows share one msPerTick, so a refused value shows the result of an earlier row: 0
	// leaves the 4 set by the fixture, while -3 and #f leave 1000. The fraction 4.5 is cut to 4.
	const Case cases[] = {
		{"(mst!)", 4},       {"(mst! 0)", 4},  {"(mst! 8)", 8},      {"(mst! 1)", 1},   {"(mst! 16)", 16},
		{"(mst! 64)", 64},   {"(mst! 4)", 4},  {"(mst! 1000)", 1000}, {"(mst! 1001)", 1000},
		{"(mst! -3)", 1000}, {"(mst! 2000000000)", 1000}, {"(mst! #f)", 1000}, {"(mst! 4.5)", 4},
	};
	for (const Case &c : cases) {
		// The returned number and the variable are both checked, since a refused call must report
		// the value still in force.
		EXPECT_EQ(evalWrite(c.text), std::to_string(c.result)) << c.text;
		EXPECT_EQ(msPerTick, c.result) << c.text;
	}
}

// This is a plain function of its arguments, so the test needs no Lisp root and covers processors
// other than the one it runs on.
TEST(GameNativesAsm, NeverARoutineTheProcessorLacks) {
	struct Case {
		int want;
		bool sse, avx;
		int got;
	};
	// Routine 3 needs both features and 2 needs SSE; what cannot run drops to the next one that
	// can. AVX without SSE does not help, so a wish for 2 becomes 1. Wishes outside the range end
	// at its limits: 7 counts as 3 and -1 as 0.
	const Case cases[] = {
		{0, true, true, 0},    {1, true, true, 1},   {2, true, true, 2},   {3, true, true, 3},
		{3, true, false, 2},   {3, false, false, 1}, {2, false, false, 1}, {2, false, true, 1},
		{7, true, true, 3},    {7, true, false, 2},  {-1, true, true, 0},  {1, false, false, 1},
	};
	for (const Case &c : cases) EXPECT_EQ(gameNativesAsmFit(c.want, c.sse, c.avx), c.got) << c.want << c.sse << c.avx;
}

TEST_F(GameNatives, AsmSwitchStoresOnlyWhatThisMachineHas) {
	// The expected value comes from the same processor queries, so the test holds on any machine.
	const int best = platformCpuHasAVX() ? 3 : platformCpuHasSSE() ? 2 : 1;
	EXPECT_EQ(evalWrite("(asm-switch! 3)"), std::to_string(best));
	EXPECT_EQ(asmRoutineSupport, best);
	EXPECT_EQ(evalWrite("(asm-switch! 1)"), "1");
	// The native takes a negative number as a mere query and keeps 1, although gameNativesAsmFit
	// itself would turn -1 into 0.
	EXPECT_EQ(evalWrite("(asm-switch! -1)"), "1");
	EXPECT_EQ(evalWrite("(asm-switch!)"), "1");
	EXPECT_EQ(evalWrite("(asm-switch! 0)"), "0");   // detect again on first use
}

TEST_F(GameNatives, WeatherSettersAndTheirBroadcast) {
	struct Case {
		const char *text, *result;
		int broadcasts;
	};
	// The broadcasts column is a running total, so a row that repeats the number of the row before
	// sent nothing: bare calls and negative values only read. 300 is cut to a byte, 300 - 256 =
	// 44, and is still broadcast.
	const Case cases[] = {
		{"(cloud-thresh!)", "0", 0},      {"(cloud-thresh! 200)", "200", 1}, {"(cloud-thresh! -1)", "200", 1},
		{"(cloud-thresh! 300)", "44", 2}, {"(rain-set 5)", "5", 3},          {"(rain-set -2)", "5", 3},
		{"(rain-set)", "5", 3},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(evalWrite(c.text), c.result) << c.text;
		EXPECT_EQ(broadcasts, c.broadcasts) << c.text;
	}
	EXPECT_EQ(cloudGDensityMin, 44);
	EXPECT_EQ(cloudDensityMin, 0);   // the current threshold follows the goal by itself
	// The current wind is given values unlike the new goal, so the next check can tell which of
	// the two the native returns.
	windVel = {0.5f, 0.f, -0.25f};
	EXPECT_EQ(evalWrite("(wind-velocity 0.1)"), "(vec 0.5 0.0 -0.25)");   // the current wind, not the goal
	// A single number is spread over all three axes.
	EXPECT_EQ(windGVel.x, 0.1f);
	EXPECT_EQ(windGVel.y, 0.1f);
	EXPECT_EQ(windGVel.z, 0.1f);
	EXPECT_EQ(broadcasts, 4);
	evalText("(wind-velocity (vec 1 2 3))");
	EXPECT_EQ(windGVel.y, 2.f);
	// An argument that is neither a vector nor a number sets the goal to zero wind rather than
	// being refused.
	evalText("(wind-velocity \"calm\")");
	EXPECT_EQ(windGVel.x, 0.f);
	EXPECT_EQ(windGVel.z, 0.f);
	evalText("(wind-velocity)");
	// The vector and the string raised the total from 4 to 6; the bare call added nothing.
	EXPECT_EQ(broadcasts, 6);
}

TEST_F(GameNatives, ExplodeOnlyInsideTheWorldAndStrongEnough) {
	struct Case {
		const char *text;
		bool fires;
		float strength;
		int style;
	};
	// A strength of 0.1 is still enough while 0.05 is not. Missing strength and style become 4.0
	// and 0, and a symbol in place of the strength also gives 4.0. Without a position nothing
	// fires.
	const Case cases[] = {
		{"(explode (vec 10 -1 10))", false, 0, 0},    {"(explode (vec 10 10 10) 0.05)", false, 0, 0},
		{"(explode)", false, 0, 0},                  {"(explode (vec 10 10 10))", true, 4.f, 0},
		{"(explode (vec 1 2 3) 6 1)", true, 6.f, 1}, {"(explode 5 'strong)", true, 4.f, 0},
		{"(explode (vec 1 2 3) 0.1)", true, 0.1f, 0},
	};
	for (const Case &c : cases) {
		explosions.clear();
		// The native returns nothing whether it fires or not, so only the recorded calls tell the
		// cases apart.
		EXPECT_EQ(evalText(c.text), nullptr) << c.text;
		// This has to be an ASSERT, since the checks below read the first record, which does not
		// exist if the hook was not called.
		ASSERT_EQ(explosions.size(), c.fires ? 1u : 0u) << c.text;
		if (c.fires) {
			EXPECT_EQ(explosions[0].strength, c.strength) << c.text;
			EXPECT_EQ(explosions[0].style, c.style) << c.text;
		}
	}
	gameNativeServices.explode = nullptr;
	EXPECT_EQ(evalText("(explode (vec 10 10 10))"), nullptr);   // nothing to run it yet: nothing happens
}

TEST_F(GameNatives, ItemDropNewCapsAtTheStackLimit) {
	// The event runs before the drops, so that the cases meet the item types as on-init leaves
	// them.
	evalText("(event-fire \"on-init\")");
	struct Case {
		const char *text;
		bool drops;
		u16 id;
		i16 amount;
	};
	// Amounts are cut to the limit of the item: 99 for item 3, 999 for 265 and 1 for 259, while 7
	// of item 600 pass unchanged. An id of 70000 does not fit 16 bits and is refused; wrapped
	// around, it would have dropped item 4464. A missing amount counts as none.
	const Case cases[] = {
		{"(item-drop-new (vec 1 2 3) 3 150)", true, 3, 99},     {"(item-drop-new (vec 1 2 3) 265 5000)", true, 265, 999},
		{"(item-drop-new (vec 1 2 3) 259 3)", true, 259, 1},    {"(item-drop-new (vec 1 2 3) 600 7)", true, 600, 7},
		{"(item-drop-new (vec 1 -2 3) 3 1)", false, 0, 0},      {"(item-drop-new (vec 1 2 3) 0 1)", false, 0, 0},
		{"(item-drop-new (vec 1 2 3) 3 0)", false, 0, 0},       {"(item-drop-new (vec 1 2 3) 3)", false, 0, 0},
		{"(item-drop-new (vec 1 2 3) 70000 1)", false, 0, 0},
	};
	for (const Case &c : cases) {
		drops.clear();
		evalText(c.text);
		ASSERT_EQ(drops.size(), c.drops ? 1u : 0u) << c.text;
		if (!c.drops) continue;
		EXPECT_EQ(drops[0].second.ID, c.id) << c.text;
		EXPECT_EQ(drops[0].second.amount, c.amount) << c.text;
		EXPECT_EQ(drops[0].first.y, 2.f);
	}
}

TEST_F(GameNatives, ItemTypeSettersReadSetAndRefuse) {
	struct Case {
		const char *text, *result;
	};
	// The rows run in order on the same item, so a call without a value, or with a negative one,
	// shows what an earlier row stored. Ids 99, 100 and 512 lie outside the item types, which
	// start at 256, and give an empty result. So do damage category 5 and sprite slot 4. A stack
	// size of 70000 stops at 65535.
	const Case cases[] = {
		{"(it-stack-size 300)", "99"},          {"(it-stack-size 300 12)", "12"},   {"(it-stack-size 300 -1)", "12"},
		{"(it-stack-size 100)", ""},        {"(it-stack-size 512 4)", ""},  {"(it-stack-size 300 70000)", "65535"},
		{"(it-mag-size 300 30)", "30"},         {"(it-ammunition 300 265)", "265"}, {"(it-fire-damage 300)", "1"},
		{"(it-fire-health 300)", "256"},        {"(it-fire-health 300 48)", "48"},  {"(it-item-drop-cb 300 4095)", "4095"},
		{"(it-item-drop-cb 300 -5)", "4095"},   {"(it-inaccuracy 300)", "8.0"},     {"(it-inaccuracy 300 2.5)", "2.5"},
		{"(it-inaccuracy 300 -1)", "2.5"},      {"(it-damage 300 3)", "1"},         {"(it-damage 300 3 7)", "7"},
		{"(it-damage 300 5 7)", ""},        {"(it-damage 300)", ""},        {"(it-sprite-id 300 2)", "-1"},
		{"(it-sprite-id 300 2 291)", "291"},    {"(it-sprite-id 300 4 291)", ""}, {"(it-sprite-color 300 0 7)", ""},
		{"(it-name 300)", "\"\""},              {"(it-name 300 \"Thing\")", "\"Thing\""}, {"(it-name 300 5)", "\"Thing\""},
		{"(it-name 300 \"A name that is far too long for the table\")", "\"A name that is far too long for\""},
		{"(it-name 99 \"Block\")", ""},
	};
	for (const Case &c : cases) EXPECT_EQ(evalWrite(c.text), c.result) << c.text;
	// Item ids start at 256, so item 300 is row 44 of the table.
	const itemType &t = itemTypes[300 - 256];
	// These read the table directly, because it-sprite-color returns nothing even when it has
	// stored the colour.
	EXPECT_EQ(t.damage[3], 7);
	EXPECT_EQ(t.spriteIndex[2], 291);
	EXPECT_EQ(t.spriteColor[0], 7u);
	evalText("(it-sprite-color 256 0)");   // no colour: white
	EXPECT_EQ(itemTypes[0].spriteColor[0], 0xFFFFFFFFu);
	evalText("(it-sprite-color 256 1 #xFF5f32d6)");
	EXPECT_EQ(itemTypes[0].spriteColor[1], 0xFF5F32D6u);
	// The overlong name was cut to 31 characters, and the later call with the number 5 or for item
	// 99 could not have replaced it.
	EXPECT_EQ(strlen(t.name), 31u);
}

// This address is never read through; it is only the base from which the hooks below count.
mesh *fakeMeshes = reinterpret_cast<mesh *>(0x1000);

TEST_F(GameNatives, ItMeshIndexesTheClientsPoolWithSlotZeroForNone) {
	// The two hooks are inverses that step in bytes, not in whole meshes: index 7 becomes address
	// 0x1007 and comes back as 7. That way the size of a mesh plays no part.
	gameNativeServices.meshAt    = [](int i) { return reinterpret_cast<mesh *>(reinterpret_cast<char *>(fakeMeshes) + i); };
	gameNativeServices.meshIndex = [](const mesh *m) { return (int)(reinterpret_cast<const char *>(m) - reinterpret_cast<const char *>(fakeMeshes)); };
	struct Case {
		const char *text, *result;
		bool hasMesh;
	};
	// Index 0, an index from 1024 up and an unknown symbol all leave the item without a mesh,
	// whereas -1 only reads. The call for 12 is refused, and its last column still describes item
	// 258, cleared by the row before.
	const Case cases[] = {
		{"(it-mesh 258)", "0", false},       {"(it-mesh 258 7)", "7", true},     {"(it-mesh 258 -1)", "7", true},
		{"(it-mesh 258 1023)", "1023", true}, {"(it-mesh 258 1024)", "0", false}, {"(it-mesh 258 7)", "7", true},
		{"(it-mesh 258 0)", "0", false},      {"(it-mesh 258 'm-nothing)", "0", false}, {"(it-mesh 12 3)", "", false},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(evalWrite(c.text), c.result) << c.text;
		// Item 258 is row 2 of the table, since ids start at 256.
		EXPECT_EQ(itemTypes[2].mesh != nullptr, c.hasMesh) << c.text;
	}
}

TEST_F(GameNatives, OnTheServerItMeshOnlyClears) {
	start(GAME_SERVER);
	// The hook is supplied on purpose: if the server's native used it, a mesh would be stored and
	// the null check below would fail.
	gameNativeServices.meshAt = [](int) { return fakeMeshes; };
	// The item is given a mesh first, as otherwise the clearing could not be seen.
	itemTypes[2].mesh         = fakeMeshes;
	EXPECT_EQ(evalWrite("(it-mesh 258 7)"), "0");
	EXPECT_EQ(itemTypes[2].mesh, nullptr);
	EXPECT_EQ(evalWrite("(it-mesh 258)"), "0");
	EXPECT_EQ(evalWrite("(it-mesh 99 1)"), "");
	EXPECT_EQ(evalWrite("(cl-text it-mesh)"), "(\"Set mesh of itemType ID to &m if passed\")");
}

TEST_F(GameNatives, ProfilerReportLines) {
	memset(profEntryList, 0, sizeof profEntryList);
	// Times are in nanoseconds: 3000000 over 2 counts average 1.5 ms, and they are 75 percent of
	// the 4000000 spent in all.
	profEntryList[1] = {"alpha", 3000000, 0, 2, 2000000};
	profEntryList[2] = {"beta", 1000000, 0, 4, 500000};
	profEntryList[3] = {"idle", 0, 0, 0, 0};   // never counted: no line
	EXPECT_EQ(displayStr(evalText("(prof)")),
	          "\033[0;32mProfiling Report\033[0m\n"
	          "75.00% alpha                    Avg.:  1.5000ms Count:      2 WorstCase:   2.0000ms\n"
	          "25.00% beta                     Avg.:  0.2500ms Count:      4 WorstCase:   0.5000ms\n");
	EXPECT_EQ(evalWrite("(prof-reset!)"), "#t");
	EXPECT_EQ(profEntryList[1].count, 0u);
	// The reset clears the counters but must keep the name, which the entry needs when it is
	// counted again.
	EXPECT_STREQ(profEntryList[1].name, "alpha");
	EXPECT_EQ(displayStr(evalText("(prof)")), "\033[0;32mProfiling Report\033[0m\n");

	nprofReset();
	// These entries carry no name; the report finds one by index, which it prints in hexadecimal,
	// so entry 18 appears as 12 and is called chunkData. Index 255 has no known name.
	nprofEntryList[1]   = {nullptr, 2048, 0, 2, 0};
	nprofEntryList[18]  = {nullptr, 3u << 20, 0, 7, 0};
	nprofEntryList[40]  = {nullptr, 100, 0, 0, 0};   // bytes without a message count: no line
	nprofEntryList[255] = {nullptr, 512, 0, 1, 0};
	// The expected shares agree with counting in whole K: 2 of 3074 is 0.07 percent, 3072 of 3074
	// is 99.93, and 512 bytes count as 0.
	EXPECT_EQ(displayStr(evalText("(nprof)")),
	          "\033[0;34mNetwork Profiling Report\033[0m\n"
	          "[01]  0.07% playerPos                Count:        2 Total: \033[1;37m2K\033[0m\n"
	          "[12] 99.93% chunkData                Count:        7 Total: \033[0;33m3M\033[0m\n"
	          "[FF]  0.00% Unknown                  Count:        1 Total: \033[1;30m512\033[0m\n");
	// The size picks both the unit and the colour of a total; this adds the G step to the plain, K
	// and M ones above.
	nprofEntryList[2] = {nullptr, 3ull << 30, 0, 1, 0};
	EXPECT_NE(std::string(nprofGetReport()).find("Total: \033[0;31m3G\033[0m\n"), std::string::npos);
	EXPECT_EQ(evalWrite("(nprof-reset!)"), "#t");
	EXPECT_EQ(nprofEntryList[18].count, 0u);
	EXPECT_EQ(displayStr(evalText("(nprof)")), "\033[0;34mNetwork Profiling Report\033[0m\n");
	memset(profEntryList, 0, sizeof profEntryList);
}

TEST_F(GameNatives, ProfilerReportOfAFullTableFitsItsBuffer) {
	const u32 saved = profEntryCount;
	// The entries keep pointers to these names rather than copies, so the array is static to
	// outlive them.
	static char names[PROF_ENTRY_MAX][32];
	// Entry 0 stays unused, and each count is at least 1 because an entry without a count gets no
	// line.
	for (u32 i = 1; i < PROF_ENTRY_MAX; i++) {
		snprintf(names[i], sizeof names[i], "pass%02u", i);
		profEntryList[i] = {names[i], 1000000ull * i, 0, i, 1000000};
	}
	for (u32 t = 1; t < 256; t++) nprofEntryList[t] = {nullptr, 1000ull * t, 0, t, 0};
	const std::string prof = profGetReport();
	// That is the heading and one line for each of the 63 entries filled above.
	EXPECT_EQ(std::count(prof.begin(), prof.end(), '\n'), 64);
	const std::string nprof = nprofGetReport();
	// Again one heading, here with 255 message types.
	EXPECT_EQ(std::count(nprof.begin(), nprof.end(), '\n'), 256);
	EXPECT_LT(nprof.size(), 65536u);
	// The table is shared by the whole test program, so the made-up entries are wiped and the
	// saved entry count is put back.
	memset(profEntryList, 0, sizeof profEntryList);
	nprofReset();
	profEntryCount = saved;
}

} // namespace
