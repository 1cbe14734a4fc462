// The heads-up display as a player reads it: hearts, the status line and its dots, ping warnings, the
// overlay fade, other players' markers, the debugging overlay's colours and animal details, the ammunition
// counter and the chat log.
#include "client/ui/hud.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/game/character.h"
#include "client/game/player.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/render/mesh.h"
#include "client/render/textmesh.h"
#include "client/ui/widget.h"
#include "common/game/animal.h"
#include "common/game/character.h"
#include "common/game/item.h"
#include "common/game/network.h"
#include "tests/client/ui/meshread.h"

namespace {

using meshread::prim;

// Each test sets up the state the display reads, draws one or more frames into a text mesh, and
// decodes that mesh into boxes and glyphs whose position, size and colour are compared with
// worked-out pixels. The two clocks here are plain variables behind uiClockMs and tickClock, so
// time moves only when a test changes it. hudSources points at members of the fixture, which lets
// a test alter an input by assigning to the member before it calls draw(). The mesh keeps the last
// frame, so meshread::shows and meshread::lines refer to the latest draw.
u64 now;
u64 tickNow;

// The fixture owns what player and hudSources point to, so TearDown clears player and resets the
// display before these members go away. The mesh is allocated for each test and freed last.
struct HudTest : ::testing::Test {
	textMesh *m = nullptr;
	character me{};
	u64 lastPing = 0, latency = 0;
	bool goodbye = false;
	u8 debug     = 0;
	char chat[HUD_CHAT_LINES][256]{};
	char names[32][32]{};
	void SetUp() override {
		widgetReset();
		hudReset();
		tickReset();
		playerListReset();
		animalListReset();
		screenWidth = 800, screenHeight = 600;
		// The clock starts well above zero because the ping tests subtract up to 40000 from it,
		// and an unsigned time would wrap around below zero.
		now = 100000, tickNow = 0;
		uiClockMs = [] { return now; };
		tickClock = [] { return tickNow; };
		m = textMeshNew(65536);
		ASSERT_NE(m, nullptr);
		me.hp = 20, me.maxHp = 20, me.zoom = 1.f;
		me.pos = {100.5f, 100.f, 100.5f};
		me.rot = {0.f, -90.f, 0.f};   // looking up into the empty sky: no hook target
		player   = &me;
		playerID = 0;
		// An active chunk and a nonzero byte count keep "Loading World" and "Connecting to server"
		// out of the frame; StatusLine sets each to zero to bring its text up.
		playerChunkActive        = 1;
		recvBytesCurrentSession  = 1000;
		curFPS = 60.f, screenRefreshRate = 60;
		hudSources.lastPing    = &lastPing;
		hudSources.lastLatency = &latency;
		hudSources.goodbyeSent = &goodbye;
		hudSources.debugInfo   = &debug;
		hudSources.chatLog     = chat;
		hudSources.playerNames = names;
	}
	void TearDown() override {
		player = nullptr;
		playerListReset();
		animalListReset();
		tickReset();
		hudReset();
		widgetReset();
		textMeshFree(m);
	}
	// Draws one whole frame from a known text state. Font, size, position and colour are set again
	// each time because the previous hudDraw leaves its own behind; the font, for one, ends at 0.
	std::vector<prim> draw() {
		textMeshEmpty(m);
		m->font = 1, m->size = 2;
		m->sx = m->sy = 0;
		m->fgc = TEXT_MESH_WHITE;
		hudDraw(m, screenWidth, screenHeight);
		return meshread::prims(m);
	}
};

// The heart boxes from x on, in drawing order (cell column 27 empty .. 31 full).
struct heartSeen {
	int col, x, y, size;
};
// Hearts are told from other boxes by their texture row and exact colour. The default 0xfffffffe
// differs in its last bit from the pure white of the pulse glow, so the glow is not counted as a
// heart.
std::vector<heartSeen> hearts(const std::vector<prim> &ps, u32 colour = 0xfffffffe) {
	std::vector<heartSeen> r;
	for (const prim &p : ps)
		if (p.k == meshread::BOX && p.v == 124 && p.u >= 27 * 4 && p.colour == colour) r.push_back({p.u / 4, p.x, p.y, p.w});
	return r;
}

TEST_F(HudTest, HealthbarHearts) {
	// Each heart stands for 4 health, and the one holding the last point is enlarged by half. With
	// 13 health, three hearts take 12 and the remaining 1 shows as a quarter in the fourth; with
	// 8, the second heart is exactly full and is the big one. The step after a normal heart is 16
	// + 4 = 20, after the big one 24. Zero and negative health enlarge the first heart, empty.
	const struct {
		int hp;
		std::vector<heartSeen> want;
	} cases[] = {
		// Four full hearts and a fifth enlarged (size 16, gap 4, the big one 24 and 4 higher).
		{20, {{31, 0, 0, 16}, {31, 20, 0, 16}, {31, 40, 0, 16}, {31, 60, 0, 16}, {31, 80, -4, 24}}},
		// Three full, the fourth enlarged in the quarter cell, the fifth empty after the wider step.
		{13, {{31, 0, 0, 16}, {31, 20, 0, 16}, {31, 40, 0, 16}, {28, 60, -4, 24}, {27, 84, 0, 16}}},
		{1, {{28, 0, -4, 24}, {27, 24, 0, 16}, {27, 44, 0, 16}, {27, 64, 0, 16}, {27, 84, 0, 16}}},
		{8, {{31, 0, 0, 16}, {31, 20, -4, 24}, {27, 44, 0, 16}, {27, 64, 0, 16}, {27, 84, 0, 16}}},
		{0, {{27, 0, -4, 24}, {27, 24, 0, 16}, {27, 44, 0, 16}, {27, 64, 0, 16}, {27, 84, 0, 16}}},
		{-7, {{27, 0, -4, 24}, {27, 24, 0, 16}, {27, 44, 0, 16}, {27, 64, 0, 16}, {27, 84, 0, 16}}},
	};
	for (const auto &c : cases) {
		textMeshEmpty(m);
		drawSingleHealthbar(m, c.hp, 0, 0, 16, false);
		const auto got = hearts(meshread::prims(m));
		ASSERT_EQ(got.size(), 5u) << c.hp;
		for (size_t i = 0; i < 5; i++) {
			EXPECT_EQ(got[i].col, c.want[i].col) << "hp " << c.hp << " heart " << i;
			EXPECT_EQ(got[i].x, c.want[i].x) << "hp " << c.hp << " heart " << i;
			EXPECT_EQ(got[i].y, c.want[i].y) << "hp " << c.hp << " heart " << i;
			EXPECT_EQ(got[i].size, c.want[i].size) << "hp " << c.hp << " heart " << i;
		}
	}
}

TEST_F(HudTest, PulseGlowsBehindTheEnlargedHeart) {
	now = 16 * 10;   // t / 16 = 10: alpha (-20) mod 256 = 236, offset 16 - ((-10) mod 128) / 8 = 2
	textMeshEmpty(m);
	drawSingleHealthbar(m, 13, 100, 100, 16, true);
	const auto ps = meshread::prims(m);
	std::vector<prim> glow;
	for (const prim &p : ps)
		if (p.k == meshread::BOX && (p.colour & 0x00ffffff) == 0x00ffffff) glow.push_back(p);
	ASSERT_EQ(glow.size(), 1u);
	EXPECT_EQ(glow[0].colour >> 24, 236u);
	// With 13 health the big heart is the fourth, at 100 + 60 = 160 across and 100 - 4 = 96 down.
	// The glow reaches 2 pixels past it on every side, hence 24 + 4 wide.
	EXPECT_EQ(glow[0].x, 160 - 2);
	EXPECT_EQ(glow[0].y, 96 - 2);
	EXPECT_EQ(glow[0].w, 24 + 4);
	EXPECT_EQ(glow[0].u, 31 * 4);
}

TEST_F(HudTest, OwnHeartsFollowTheScreenClass) {
	// The margin is half the heart size in each row. Full health enlarges the fifth heart, so the
	// first one shows the plain size.
	const struct {
		int width, at, size;
	} cases[] = {{800, 12, 24}, {1280, 16, 32}, {1600, 20, 40}, {2560, 24, 48}};
	for (const auto &c : cases) {
		screenWidth    = c.width;
		const auto got = hearts(draw());
		ASSERT_GE(got.size(), 5u) << c.width;
		EXPECT_EQ(got[0].x, c.at) << c.width;
		EXPECT_EQ(got[0].y, c.at) << c.width;
		EXPECT_EQ(got[0].size, c.size) << c.width;
	}
}

TEST_F(HudTest, StatusLine) {
	recvBytesCurrentSession = 0;
	std::vector<std::string> seen;
	// Only changes of the text are collected, so the list gives the order of the dots and not how
	// long each phase lasts. The 80 frames have to end while the second dotless phase is showing.
	for (int f = 0; f < 80; f++) {
		draw();
		for (const std::string &l : meshread::lines(m))
			if (l.rfind("Connecting", 0) == 0 && (seen.empty() || seen.back() != l)) seen.push_back(l);
	}
	EXPECT_EQ(seen, (std::vector<std::string>{"Connecting to server", "Connecting to server.", "Connecting to server..",
	                                           "Connecting to server...", "Connecting to server"}));
	recvBytesCurrentSession = 10;
	playerChunkActive       = 0;
	draw();
	EXPECT_TRUE(meshread::shows(m, "Loading World"));
	EXPECT_FALSE(meshread::shows(m, "Connecting"));
	playerChunkActive = 1;
	me.flags          = CHAR_F_UNSPAWNED;
	draw();
	EXPECT_TRUE(meshread::shows(m, "Respawning..."));
	me.flags = 0;
	goodbye  = true;
	draw();
	EXPECT_TRUE(meshread::shows(m, "Closing . . ."));
	goodbye = false;
	draw();
	for (const char *s : {"Connecting", "Loading", "Respawning", "Closing"}) EXPECT_FALSE(meshread::shows(m, s)) << s;
}

TEST_F(HudTest, PingWarnings) {
	// Both limits are exclusive: 3000 and 30000 still belong to the lower level, and one
	// millisecond more moves up.
	const struct {
		u64 since;
		bool high, critical;
	} cases[] = {{0, false, false}, {3000, false, false}, {3001, true, false}, {30000, true, false}, {30001, false, true}};
	for (const auto &c : cases) {
		lastPing = now - c.since;
		draw();
		// The critical text contains "High Ping!" as well, so the plain warning counts only when
		// "Critically" is absent.
		EXPECT_EQ(meshread::shows(m, "High Ping!") && !meshread::shows(m, "Critically"), c.high) << c.since;
		EXPECT_EQ(meshread::shows(m, "Critically High Ping!!!"), c.critical) << c.since;
	}
	// Read as a time, 0 would now lie 1000000 ms back and raise the critical warning.
	lastPing = 0;   // no answer awaited yet
	now      = 1000000;
	draw();
	EXPECT_FALSE(meshread::shows(m, "Ping"));
}

TEST_F(HudTest, CriticalPingIsBigRedAndCentred) {
	lastPing = now - 40000;
	const auto ps = draw();
	const std::string text = "Critically High Ping!!!";
	// A glyph of size 4 is 32 pixels wide, so the 23 characters take 736 and start at 400 - 368 =
	// 32. The row is an eighth of the height above the middle: 300 - 75 = 225.
	const int x = 400 - 4 * 8 * (int)text.size() / 2, y = 300 - 600 / 8;
	const prim *c = meshread::glyphAt(ps, x, y);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c->c, 'C');
	EXPECT_EQ(c->size, 4);
	EXPECT_EQ(c->colour, 0xff1f41f2u);
}

TEST_F(HudTest, OverlayColourNeverDividesByZero) {
	// Blending with f = 255 would give (255 * 255) >> 8 = 254, so the row at the end checks that a
	// finished fade returns the exact target colour. An end at or before the start counts as
	// finished, which keeps a zero or wrapped length out of the division.
	const struct {
		const char *what;
		u64 start, end, now;
		u32 want;
	} cases[] = {
		{"before the fade", 1000, 2000, 500, 0x00000000},
		{"at its start", 1000, 2000, 1000, 0x00000000},
		{"half way", 1000, 2000, 1500, 0x7e7e7e7e},   // f = 127: (255 * 127) >> 8
		{"at its end", 1000, 2000, 2000, 0xffffffff},
		{"long after", 1000, 2000, 99999, 0xffffffff},
		{"no length: finished", 1000, 1000, 1000, 0xffffffff},
		{"an end before its start: finished", 2000, 1000, 1500, 0xffffffff},
		{"nothing set", 0, 0, 0, 0xffffffff},
	};
	for (const auto &c : cases) {
		overlayColorAnimSrc   = 0x00000000;
		overlayColorAnimDst   = 0xffffffff;
		overlayColorAnimStart = c.start;
		overlayColorAnimEnd   = c.end;
		tickNow               = c.now;
		EXPECT_EQ(getOverlayColor(), c.want) << c.what;
	}
}

TEST_F(HudTest, TheOverlayCoversTheWindowOnlyWithAlpha) {
	overlayColorAnimDst = 0xA03020F0;
	auto ps             = draw();
	ASSERT_FALSE(ps.empty());
	// The overlay is the first primitive of the frame, so everything else is drawn over it. At
	// zero alpha its box is left out and something else comes first.
	EXPECT_EQ(ps[0].colour, 0xA03020F0u);
	EXPECT_EQ(ps[0].w, 800);
	EXPECT_EQ(ps[0].h, 600);
	overlayColorAnimDst = 0x00ffffff;
	ps                  = draw();
	EXPECT_NE(ps[0].colour, 0x00ffffffu);
}

TEST_F(HudTest, OtherPlayersNamesHeartsAndMarkers) {
	character other{};
	other.hp = 12;
	playerList[0] = &me;   // the own slot is skipped
	playerList[3] = &other;
	strcpy(names[0], "me");
	strcpy(names[3], "Ulla");
	// The marker's alpha is the distance less 32, held within 0 to 255: 160 gives 128, 287 gives
	// 255, and 20 stays at 0. Only the bar fades; the name beside it is opaque at every distance.
	const struct {
		float z;
		u32 alpha;
	} cases[] = {{20.f, 0}, {32.f, 0}, {160.f, 128}, {287.f, 255}, {500.f, 255}};
	for (const auto &c : cases) {
		other.drawPoint = {0.f, 0.f, c.z};   // straight ahead: the window's centre
		const auto ps   = draw();
		// Right-aligned at the window's edge on the slot's row.
		const prim *u = meshread::glyphAt(ps, 800 - 4 * 16, 64 + 42 * 3);
		ASSERT_NE(u, nullptr);
		EXPECT_EQ(u->c, 'U');
		EXPECT_FALSE(meshread::shows(m, "me")) << "own name";
		const prim *bar = meshread::glyphAt(ps, 400, 300 - 16);
		ASSERT_NE(bar, nullptr) << c.z;
		EXPECT_EQ(bar->c, '|');
		EXPECT_EQ(bar->colour, (0x00b0d0u | c.alpha << 24)) << c.z;
		const prim *n = meshread::glyphAt(ps, 416, 284);
		ASSERT_NE(n, nullptr);
		EXPECT_EQ(n->size, 1);
		EXPECT_EQ(n->colour, 0xff00c0e0u);
	}
	other.drawPoint = {0.f, 0.f, -5.f};   // behind: name and hearts only
	const auto ps   = draw();
	EXPECT_EQ(meshread::glyphAt(ps, 400, 284), nullptr);
	// Five hearts are the player's own and five belong to the other player, whose row at the
	// window's edge does not depend on where they stand.
	EXPECT_EQ(hearts(ps).size(), 5u + 5u);
}

TEST_F(HudTest, DebugOverlayColoursItsValues) {
	debug = 1;
	// The values sit on both sides of each colour change: 18 to 19, 19 to 20, and 59 to 60.
	const struct {
		u32 worst;
		u32 colour;
	} cases[] = {{18, colorPalette[10]}, {19, colorPalette[15]}, {20, colorPalette[11]}, {59, colorPalette[11]},
	             {60, colorPalette[9]}};
	for (const auto &c : cases) {
		worstFrame    = c.worst;
		const auto ps = draw();
		// "WorstFrame  : " is 14 glyphs of 16 pixels from x 4; its line's value starts after them.
		int lineY = -1;
		// The line is located by its W at the left margin, so the test does not depend on how many
		// lines stand above it.
		for (const prim &p : ps)
			if (p.k == meshread::GLYPH && p.c == 'W' && p.x == 4 && p.size == 2) lineY = p.y;
		ASSERT_GE(lineY, 0);
		const prim *v = meshread::glyphAt(ps, 4 + 14 * 16, lineY);
		ASSERT_NE(v, nullptr) << c.worst;
		EXPECT_EQ(v->colour, c.colour) << c.worst;
		const prim *after = meshread::glyphAt(ps, 4, lineY + 20);   // the next line is white again
		ASSERT_NE(after, nullptr);
		EXPECT_EQ(after->colour, TEXT_MESH_WHITE);
	}
	worstFrame = 0;
	gameTime   = 524288;   // noon
	draw();
	EXPECT_TRUE(meshread::shows(m, "12:00"));
	EXPECT_TRUE(meshread::shows(m, "Brightness  : 1.000000"));
}

TEST_F(HudTest, TheDrawCountersAreReadAndReset) {
	debug        = 1;
	// K means 1024 and the remainder is dropped: 600000 / 1024 = 585.9 shows as 585K.
	vboTrisCount = 600000, drawCallCount = 12;
	draw();
	EXPECT_TRUE(meshread::shows(m, "Active Tris.: 585K"));
	EXPECT_TRUE(meshread::shows(m, "Draw calls  : 12"));
	EXPECT_EQ(vboTrisCount, 0u);
	EXPECT_EQ(drawCallCount, 0u);
}

TEST_F(HudTest, AnimalOverlayStopsAfterThe64thNearbyAnimal) {
	debug = 1;
	for (int i = 0; i < 70; i++) {
		animal &a   = animalList[i];
		a.type      = ANIMAL_BUNNY;
		a.health    = 5;
		a.drawPoint = {0.f, 0.f, 50.f};
	}
	animalCount = 70;
	animalList[69].drawPoint.z = 200.f;   // a far one after them: no details, and it comes too late
	const auto ps = draw();
	// All the near animals project onto the window's centre, so their details land on the same
	// pixels and have to be counted rather than looked up by position.
	int icons = 0, states = 0;
	for (const prim &p : ps) {
		if (p.k == meshread::BOX && p.u == 31 * 4 && p.v == 120) icons++;
		if (p.k == meshread::GLYPH && p.c == 'C' && p.x == 416 && p.y == 260) states++;   // "Chill" at each
	}
	EXPECT_EQ(icons, 64);
	EXPECT_EQ(states, 64);
}

TEST_F(HudTest, AnimalDetails) {
	debug          = 1;
	animal &a      = animalList[0];
	a.type         = ANIMAL_GUARDIAN;   // 12 health: three hearts
	a.health       = 6;
	a.state        = ANIMAL_S_HUNT;
	a.hunger       = 10;
	a.age          = 50;
	a.pregnancy    = 3;
	a.drawPoint    = {0.f, 0.f, 40.f};
	animalCount    = 1;
	const auto ps  = draw();
	EXPECT_TRUE(meshread::shows(m, "Hunt"));
	EXPECT_TRUE(meshread::shows(m, "Hunger: 10"));
	EXPECT_TRUE(meshread::shows(m, "Pregn.: 3"));
	const prim *hunger = meshread::glyphAt(ps, 416 + 8 * 8, 300);
	ASSERT_NE(hunger, nullptr);
	EXPECT_EQ(hunger->colour, colorPalette[9]) << "hunger 10 is red";
	// The player's own hearts are at least 24 pixels in this window, so the size limit leaves only
	// the animal's. These are 8 wide with a gap of 2, and the enlarged one is 12, which puts the
	// third at 416 + 10 + 12.
	std::vector<heartSeen> small;
	for (const heartSeen &h : hearts(ps))
		if (h.size <= 12) small.push_back(h);
	ASSERT_EQ(small.size(), 3u);
	EXPECT_EQ(small[0].col, 31);
	EXPECT_EQ(small[1].col, 29);   // 6 ends half way through the second heart
	EXPECT_EQ(small[1].size, 12);
	EXPECT_EQ(small[2].col, 27);
	EXPECT_EQ(small[2].x, 416 + 10 + 12);
}

TEST_F(HudTest, HookTargetWithinTheHooksRange) {
	worldInit();
	chungus *c       = chungusNew(0, 0, 0);
	world[0][0][0]   = c;
	c->requestTime   = 0;
	// The ray starts at z 100.5 and tests a point every 1.3 blocks. Eight steps make 10.4 and
	// reach z 90.1, inside the near wall; 62 steps make 80.6 and reach 19.9, inside the far one,
	// which counts only with the hook equipped. The walls are three blocks thick, so a step cannot
	// jump across them.
	const struct {
		int wallZ;
		bool hook;
		const char *want;   // null: no target
	} cases[] = {{90, false, "10.4"}, {20, false, nullptr}, {20, true, "80.6"}};
	for (const auto &k : cases) {
		// The whole depth is written for every case, which also removes the wall of the case
		// before.
		for (int z = 0; z < 256; z++)
			for (int y = 90; y < 110; y++)
				for (int x = 90; x < 110; x++) worldSetB(x, y, z, z >= k.wallZ - 2 && z <= k.wallZ ? 1 : 0);   // 1.3-block steps
		me.rot          = {0.f, 0.f, 0.f};   // toward -z
		me.equipment[1] = k.hook ? item{ITEM_HOOK, 1} : item{};
		const auto ps   = draw();
		const prim *d   = meshread::glyphAt(ps, 440, 316);
		if (!k.want) {
			EXPECT_EQ(d, nullptr) << k.wallZ;
			continue;
		}
		ASSERT_NE(d, nullptr) << k.wallZ;
		EXPECT_TRUE(meshread::shows(m, k.want)) << k.wallZ;
	}
	worldInit();
}

TEST_F(HudTest, AmmunitionCounter) {
	// Slots 0 and 7 hold the same id, so 40 + 25 = 65 is shown; slot 8 holds another id and is
	// left out until it becomes the active one.
	me.inventory[0] = {3, 40};   // a block: all 40 slots holding it are counted
	me.inventory[7] = {3, 25};
	me.inventory[8] = {4, 99};
	me.activeItem   = 0;
	draw();
	EXPECT_TRUE(meshread::shows(m, "\x8e\x8d")) << "65 in digit glyphs (row 8 holds 0..7)";
	me.activeItem = 8;
	draw();
	EXPECT_TRUE(meshread::shows(m, "\x99\x99")) << "99: digits 8 and 9 lie in the second row";
	me.activeItem = 1;   // empty: no counter
	draw();
	EXPECT_FALSE(meshread::shows(m, "\x99\x99"));
}

TEST_F(HudTest, ChatLogOldLinesSmallNewestFourBig) {
	for (int i = 0; i < HUD_CHAT_LINES; i++) snprintf(chat[i], 256, "line%02d", i);
	const auto ps = draw();
	// Eight small rows of 8 pixels and four big ones of 16 make 128, so the log ends at 592, 8
	// pixels above the window's bottom.
	const int top = 600 - 136;
	const prim *first = meshread::glyphAt(ps, 24, top);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->size, 1);
	const prim *eighth = meshread::glyphAt(ps, 24, top + 7 * 8);
	ASSERT_NE(eighth, nullptr);
	EXPECT_EQ(eighth->size, 1);
	const prim *ninth = meshread::glyphAt(ps, 24, top + 8 * 8);
	ASSERT_NE(ninth, nullptr);
	EXPECT_EQ(ninth->size, 2);
	const prim *last = meshread::glyphAt(ps, 24, top + 8 * 8 + 3 * 16);
	ASSERT_NE(last, nullptr);
	EXPECT_EQ(last->size, 2);
	EXPECT_TRUE(meshread::shows(m, "line11"));
	EXPECT_EQ(m->font, 0);
}

TEST_F(HudTest, LongChatLinesWrapBeforeTheInventoryPanelAndTheNewestStaysAtTheBottom) {
	widget inventory{};
	inventory.w = 480, inventory.h = 80;
	hudSources.inventoryPanel = &inventory;   // its left edge at 320: 18 big glyphs a row before it
	// Eighteen glyphs of 16 pixels from x 24 end at 312, 8 before the panel. Fifty characters
	// therefore break into rows of 18, 18 and 14.
	const std::string longLine(50, 'x');
	snprintf(chat[10], 256, "\x1b[1;33m%s", longLine.c_str());   // the escape takes no room
	strcpy(chat[11], "last");
	const auto ps = draw();
	int right = 0, rowsOfX = 0;
	std::vector<int> ys;
	for (const prim &p : ps) {
		if (p.k != meshread::GLYPH || p.x < 24 || p.y < 300) continue;
		right = std::max(right, p.x + p.w);
		// Only an x at the left margin is recorded, which gives one entry for each wrapped row.
		if (p.c == 'x' && p.x == 24) ys.push_back(p.y), rowsOfX++;
	}
	EXPECT_LE(right, 320 - 8);
	ASSERT_EQ(rowsOfX, 3);
	EXPECT_EQ(ys[1] - ys[0], 20) << "a wrapped row is a line height lower";
	EXPECT_EQ(ys[2] - ys[1], 20);
	const prim *last = meshread::glyphAt(ps, 24, 600 - 136 + 8 * 8 + 3 * 16);
	ASSERT_NE(last, nullptr) << "the newest line keeps its place";
	EXPECT_EQ(last->c, 'l');
	// The wrapped line grows upwards: its last row stays directly above the newest line, and the
	// earlier rows move up.
	EXPECT_EQ(ys[2] + 16, 600 - 136 + 8 * 8 + 3 * 16);
	EXPECT_EQ(m->wrap, 0);
	EXPECT_EQ(m->mx, -1);
}

}   // namespace
