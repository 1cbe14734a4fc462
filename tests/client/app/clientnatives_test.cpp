// The client's natives and the client script over the root the program builds at start-up: the setters'
// ranges, the server list, the options file read back through them, the key bindings, the console
// conveniences and the actions item scripts perform.
#include "client/app/clientnatives.h"
#include "client/app/keybind.h"
#include "client/app/network.h"
#include "client/app/options.h"
#include "client/game/character.h"
#include "client/game/player.h"
#include "client/game/projectile.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/ui/chat.h"
#include "client/ui/console.h"
#include "client/ui/uipass.h"
#include "client/ui/widget.h"
#include "common/game/character.h"
#include "common/game/gamenatives.h"
#include "common/game/item.h"
#include "common/script/root.h"
#include "tests/client/render/fakegl.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs script text and key presses against the client's real global state and checks both the
// printed result and the globals behind it. SetUp resets those globals, builds a fresh script
// root, evaluates the client script over it and enters a temporary directory. Tests then go in
// through eval for natives or keybindCall for scancodes, and the effects show up in the player
// record, the option variables, the server list or client.lum. Outgoing chat is diverted into this
// vector, which SetUp empties before a test runs. State carries over between the calls of one
// test, so the order of its lines matters.
std::vector<std::string> chatSent;

struct ClientNatives : testing::Test {
	std::unique_ptr<tempWorkDir> dir;

	void SetUp() override {
		optionsReset();
		memset(playerName, 0, sizeof playerName);
		strcpy(playerName, "Tester");
		setRenderDistance(384.f);
		screenWidth = 1024, screenHeight = 768;
		optionThirdPerson = 0;
		optionWireframe   = false;
		queueScreenshot   = 0;
		renderWindow      = nullptr;
		characterListReset();
		playerListReset();
		projectileClientReset();
		player         = &characterList[0];
		characterCount = 1;
		characterInit(player);
		// Cleared after characterInit, so the mode and aiming flags start off whatever the init
		// leaves there; the toggle test relies on that.
		player->flags = 0;
		chatReset();
		chatSent.clear();
		// Stands in for the network: a message is recorded and reported as sent, so the chat code
		// can run without a connection.
		chatServices.send = [](const char *t) {
			chatSent.emplace_back(t);
			return true;
		};
		lInit();
		// The order matters here: the shared natives are in place before the common root is built,
		// and the client's natives are added before the client script is evaluated, because that
		// script is written in terms of them.
		gameNativesInstall(GAME_CLIENT);
		clRoot = lispCommonRoot();
		ASSERT_NE(clRoot, nullptr);
		lispAddClientNFuncs(clRoot);
		clientScriptEval(clRoot);
		// The options are saved and read under the relative name client.lum, so the test has to
		// stand in its own directory before it saves anything; TearDown leaves it again.
		dir = std::make_unique<tempWorkDir>("natives");
		ASSERT_TRUE(dir->entered());
	}
	void TearDown() override {
		EXPECT_TRUE(dir->leave());
		clRoot = nullptr;
		chatReset();
		optionsReset();
		projectileClientReset();
		playerListReset();
	}
	// Results are compared as printed text, which is why a float reads "512.0", a boolean "#t",
	// and a call that yields nothing an empty string.
	static std::string eval(const char *text) { return lispEval(text); }
};

// The rows run in order on one state, and a refused argument shows up as the value an earlier row
// left. For example 1000 is cut to 512, then 0.5 and a missing argument both still print 512.0,
// and only 200 changes it. Some natives clamp instead: with maxHp at 20, an hp of 50 becomes 20,
// while -2000 is ignored. Moving or removing a row can therefore change what later rows must
// expect.
TEST_F(ClientNatives, SettersKeepTheirRangesAndReturnTheValueInForce) {
	player->maxHp = 20;
	player->hp    = 20;
	// Gives item 257 a stack limit of its own, so the request for 5 further down is cut to 3
	// rather than to the 99 that applies to a block.
	itemTypes[1].stackSize = 3;   // item id 257
	const struct {
		const char *text, *want;
	} cases[] = {
		{"(view-dist! 1000)", "512.0"},
		{"(view-dist! 0.5)", "512.0"},
		{"(view-dist!)", "512.0"},
		{"(view-dist! 200)", "200.0"},
		{"(sound-vol! 0.25)", "0.25"},
		{"(sound-vol! -0.5)", "0.25"},
		{"(sound-vol! \"loud\")", "0.25"},   // does not convert: not given
		{"(mouse-sens! 0)", "0.5"},
		{"(player-hp 50)", "20"},
		{"(player-hp -2000)", "20"},
		{"(player-hp 7)", "7"},
		{"(player-maxhp 0)", "1"},
		{"(player-maxhp 100000)", "32767"},   // the record's 16 bits
		{"(player-maxhp -2000)", "32767"},
		{"(inv-active-slot 40)", "0"},        // past the 40 slots
		{"(inv-active-slot -1)", "0"},
		{"(inv-active-slot 39)", "39"},
		{"(player-inv 40 1 1)", ""},          // no such slot
		{"(player-inv 0 512 5)", "0"},        // no such item
		{"(player-inv 0 1 500)", "1"},        // a block: at most 99
		{"(player-inv 1 257 5)", "257"},      // an item type: its stack size
		{"(player-inv 1 0 5)", "257"},
		{"(player-inv 1 258 0)", "257"},
		{"(inaccuracy -2000)", "0.0"},
		{"(inaccuracy 12)", "12.0"},
		{"(cons-mode! #t)", "#t"},
		{"(cons-mode!)", "#t"},
		{"(no-clip! 1)", "#t"},
		{"(no-clip! 0)", "#f"},
		{"(player-name! \"abcdefghijklmnopqrstuvwxyz0123456789\")", "abcdefghijklmnopqrstuvwxyz0"},
		{"(player-name! 5)", "abcdefghijklmnopqrstuvwxyz0"},
	};
	for (const auto &c : cases) EXPECT_EQ(eval(c.text), c.want) << c.text;
	// The last accepted distance was 200, and the values derived from it must have followed: 200 *
	// 200 = 40000 for the squares, and 25 for the fade.
	EXPECT_EQ(renderDistanceSquare, 40000.f);
	EXPECT_EQ(fadeoutDistance, 25.f);
	EXPECT_EQ(cloudMaxD, 40000.f);
	// The script result shows only the item id in the slot, so the clamped amounts are checked in
	// the record: 500 became 99 and 5 became 3. The refused writes of item 0 and of amount 0 left
	// slot 1 alone.
	EXPECT_EQ(player->inventory[0].amount, 99);
	EXPECT_EQ(player->inventory[1].amount, 3);
	EXPECT_TRUE(player->flags & CHAR_F_CONS_MODE);
	EXPECT_FALSE(player->flags & CHAR_F_NOCLIP);

	// Both flags are set by hand to show that changing the active slot, here from 39 to 3, ends
	// aiming.
	player->flags |= CHAR_F_AIMING | CHAR_F_THROW_AIM;
	EXPECT_EQ(eval("(throwing?)"), "#t");
	EXPECT_EQ(eval("(inv-active-slot 3)"), "3");
	EXPECT_EQ(eval("(aiming?)"), "#f");
	// itemTypes is global and SetUp does not reset it, so the borrowed stack size is put back for
	// the tests that follow.
	itemTypes[1].stackSize = 0;
}

TEST_F(ClientNatives, TheServerListTakesFifteenEntriesCutToTheirFields) {
	for (int i = 0; i < SERVERLIST_MAX; i++) {
		char text[64];
		snprintf(text, sizeof text, "(server-add! \"10.0.0.%d\" \"Server %d\")", i, i);
		// The call prints the same number SetUp passes to setRenderDistance, not anything about
		// the entry just added.
		EXPECT_EQ(eval(text), "384.0");
	}
	EXPECT_EQ(serverlistCount, SERVERLIST_MAX);
	EXPECT_STREQ(serverlistIP[14], "10.0.0.14");
	EXPECT_STREQ(serverlistName[14], "Server 14");
	// One entry too many is dropped without disturbing the count, and row 15 behind the last
	// usable one stays empty.
	eval("(server-add! \"10.0.0.99\" \"Sixteenth\")");
	EXPECT_EQ(serverlistCount, SERVERLIST_MAX);
	EXPECT_STREQ(serverlistIP[15], "");

	// Only the count goes back to zero; the old texts stay in the rows, so the next add also shows
	// that row 0 is overwritten cleanly.
	serverlistCount = 0;
	const std::string longIP(80, 'a'), longName(40, 'b');
	eval(("(server-add! \"" + longIP + "\" \"" + longName + "\")").c_str());
	// The fields keep room for the terminating zero: 80 characters are cut to 63 for the address
	// and 40 to 31 for the name.
	EXPECT_EQ(std::string(serverlistIP[0]), longIP.substr(0, 63));
	EXPECT_EQ(std::string(serverlistName[0]), longName.substr(0, 31));
	eval("(server-add!)");   // both default to the machine's name
	EXPECT_EQ(serverlistCount, 2);
	EXPECT_NE(serverlistIP[1][0], 0);
	EXPECT_STREQ(serverlistIP[1], serverlistName[1]);
}

// A round trip: set values, save, spoil them, load, compare. The name contains quotes, so it only
// survives if the writer escapes them in a form the script reader undoes.
TEST_F(ClientNatives, TheOptionsFileWrittenAndReadBackGivesTheSameSettings) {
	eval("(player-name! \"Tester \\\"two\\\"\") (sound-vol! 0.75) (view-dist! 200) (mouse-sens! 1.5)"
	     "(third-person! #t) (debug-info! #t) (server-add! \"10.1.2.3\" \"Home\")");
	// The window size is saved from the current screen size, and comes back in optionWindowWidth
	// and optionWindowHeight.
	screenWidth = 1000, screenHeight = 700;
	optionWindowX = -100, optionWindowY = 40;   // partly off the left edge
	ASSERT_TRUE(saveOptions());
	const std::string written = readFile("client.lum");

	optionsReset();
	// Name and distance get values that differ from the saved ones, so the checks below can pass
	// only if loadOptions really sets them.
	strcpy(playerName, "Other");
	setRenderDistance(384.f);
	loadOptions();
	EXPECT_STREQ(playerName, "Tester \"two\"");
	EXPECT_EQ(optionSoundVolume, 0.75f);
	EXPECT_EQ(renderDistance, 200.f);
	EXPECT_EQ(optionMouseSensitivy, 1.5f);
	EXPECT_EQ(optionThirdPerson, 1);
	EXPECT_EQ(optionDebugInfo, 1);
	EXPECT_EQ(optionFullscreen, 0);
	EXPECT_EQ(optionWindowWidth, 1000);
	EXPECT_EQ(optionWindowHeight, 700);
	EXPECT_EQ(optionWindowX, -100);
	EXPECT_EQ(optionWindowY, 40);
	// Asserted before the rows are read, and exactly one: loading must neither lose the server nor
	// list it twice.
	ASSERT_EQ(serverlistCount, 1);
	EXPECT_STREQ(serverlistIP[0], "10.1.2.3");
	EXPECT_STREQ(serverlistName[0], "Home");
	ASSERT_TRUE(saveOptions());
	// Saving what was just loaded must give the same bytes, otherwise the file would drift with
	// every start and exit.
	EXPECT_EQ(readFile("client.lum"), written);

	// The wrapper of generated settings evaluates its forms as they stand.
	eval("(conf-v1! (sound-vol! 0.5) (player-name! \"Wrapped\"))");
	EXPECT_EQ(optionSoundVolume, 0.5f);
	EXPECT_STREQ(playerName, "Wrapped");
}

TEST_F(ClientNatives, TheClientScriptsKeysSelectSlotsAndToggleModes) {
	// Set to non-zero values first, so the zeros expected after the key press prove that selecting
	// a slot cancels a running animation.
	player->animationIndex    = 4;
	player->animationTicksMax = 300;
	// The digit row has the SDL scancodes 30 to 39 for the keys 1 to 9 and then 0, so the slot is
	// the scancode minus 30: 39 gives slot 9, 30 gives slot 0 and 34 gives slot 4.
	keybindCall(39);   // 0
	EXPECT_EQ(player->activeItem, 9u);
	EXPECT_EQ(player->animationIndex, 0u);
	player->animationIndex = 4;
	keybindCall(30);   // 1
	EXPECT_EQ(player->activeItem, 0u);
	EXPECT_EQ(player->animationIndex, 0u);
	EXPECT_EQ(player->animationTicksMax, 0);
	keybindCall(34);   // 5
	EXPECT_EQ(player->activeItem, 4u);

	// The modes live in different places, some as bits in the player's flags and some as option
	// variables, so a row carries a small function that reads its state afresh at the moment of
	// the check.
	const struct {
		int sc;
		bool (*on)();
	} toggles[] = {
		{6, [] { return (player->flags & CHAR_F_CONS_MODE) != 0; }},   // c
		{17, [] { return (player->flags & CHAR_F_NOCLIP) != 0; }},     // n
		{16, [] { return optionDebugInfo != 0; }},                     // m
		{67, [] { return optionWireframe; }},                          // F10
	};
	// Two presses must bring a mode back to off. The check before the first press also catches a
	// key that switched on a mode belonging to a later row.
	for (const auto &t : toggles) {
		SCOPED_TRACE(t.sc);
		EXPECT_FALSE(t.on());
		keybindCall(t.sc);
		EXPECT_TRUE(t.on());
		keybindCall(t.sc);
		EXPECT_FALSE(t.on());
	}
	keybindCall(70);   // print
	EXPECT_EQ(queueScreenshot, 1);
}

TEST_F(ClientNatives, ViewKeysSaveTheOptionsEachTime) {
	// The file is read after individual key presses, without any call to saveOptions here, so the
	// key binding itself must have written it.
	keybindCall(60);   // F3
	EXPECT_EQ(optionThirdPerson, 1);
	EXPECT_NE(readFile("client.lum").find("(third-person! #t)"), std::string::npos);
	keybindCall(58);   // F1
	EXPECT_EQ(optionThirdPerson, 0);
	EXPECT_NE(readFile("client.lum").find("(third-person! #f)"), std::string::npos);

	keybindCall(68);   // F11
	EXPECT_EQ(optionFullscreen, 1);
	EXPECT_NE(readFile("client.lum").find("(fullscreen    #t)\n"), std::string::npos);
	keybindCall(68);
	EXPECT_EQ(optionFullscreen, 0);
	// The size is the 1024 by 768 from SetUp. The search text stops before the window position,
	// which the test leaves open.
	EXPECT_NE(readFile("client.lum").find("(windowed      1024 768 "), std::string::npos);

	// With saving turned off the key still works but must not create the file. It is deleted
	// first, so an empty read means nothing was written rather than that an old file was left.
	optionNoSave = 1;
	remove("client.lum");
	keybindCall(60);
	EXPECT_EQ(readFile("client.lum"), "");
}

TEST_F(ClientNatives, LogKeydownSaysEveryScancodeInTheChat) {
	eval("(log-keydown)");
	keybindCall(4);
	keybindCall(39);
	keybindCall(255);
	// chatSent holds the messages oldest first, whereas chatHistory puts the newest at index 0,
	// which is why 255 is last here and first there.
	EXPECT_EQ(chatSent, (std::vector<std::string>{"KeyCode: 4", "KeyCode: 39", "KeyCode: 255"}));
	EXPECT_EQ(player->activeItem, 0u);   // the slot keys no longer select
	EXPECT_EQ(chatHistoryCount, 3);
	EXPECT_STREQ(chatHistory[0], "KeyCode: 255");

	EXPECT_EQ(eval("(send-message 5)"), "");   // not a string: nothing sent
	EXPECT_EQ(chatSent.size(), 3u);
}

TEST_F(ClientNatives, HelpAndLogWriteIntoTheConsole) {
	// The console log widget exists only once the panel has been built, and building the UI goes
	// through the GL functions, so the recording GL is installed first.
	fakeGLInstall();
	widgetReset();
	lispPanelReset();
	initUI();
	lispPanelInit();
	ASSERT_NE(lispLog, nullptr);
	EXPECT_EQ(eval("(console-print \"plain\")"), "plain");
	EXPECT_STREQ(widgetLogEntry(lispLog, 0), "plain");
	eval("(log \"a\" 1 \"b\")");
	// Entry 0 is the newest line. log joins its arguments without separators and indents the
	// result by two spaces, unlike console-print, which writes the text as it is.
	EXPECT_STREQ(widgetLogEntry(lispLog, 0), "  a1b");

	EXPECT_EQ(eval("(help 0)"), "#t");
	// Counted from inside help, whose argument is one more symbol in reach.
	const int count = std::stoi(eval("((λ (i) (symbol-count)) 0)"));
	// The page total is an integer division, so 437 symbols would give "of 43".
	const std::string page = "  Help page 0 of " + std::to_string(count / 10);
	EXPECT_EQ(widgetLogEntry(lispLog, 0), page);
	// A page is the title followed by ten entries. rfind with position 0 only matches at the
	// start, so this checks the prefix "  (" and then the separator before the description.
	for (int i = 1; i <= 10; i++) {
		const std::string e = widgetLogEntry(lispLog, i);
		EXPECT_EQ(e.rfind("  (", 0), 0u) << e;
		EXPECT_NE(e.find(") - "), std::string::npos) << e;
	}
	// The line logged before help now sits at index 11, so help added exactly eleven lines.
	EXPECT_STREQ(widgetLogEntry(lispLog, 11), "  a1b");
	lispPanelReset();
	widgetReset();
}

// An action needs actionTimeout to be no longer negative. Success sets it to minus the requested
// time, a refusal for lack of items sets -64, and a call during the cooldown changes no amount.
// The test writes 0 to skip the waiting.
TEST_F(ClientNatives, ActionsWaitForTheCooldownAndUseTheHeldItem) {
	player->inventory[0] = {1, 5};
	EXPECT_EQ(eval("(try-to-use 100 2)"), "#t");
	EXPECT_EQ(player->inventory[0].amount, 3);
	EXPECT_EQ(player->actionTimeout, -100);
	EXPECT_EQ(eval("(try-to-use)"), "#f");   // cooling down
	EXPECT_EQ(player->inventory[0].amount, 3);
	player->actionTimeout = 0;
	EXPECT_EQ(eval("(try-to-use 100 4)"), "#f");   // not enough
	EXPECT_EQ(player->actionTimeout, -64);
	player->actionTimeout = 0;
	EXPECT_EQ(eval("(try-to-use 100 -40)"), "#t");   // a negative amount counts as one
	EXPECT_EQ(player->inventory[0].amount, 2);
	player->actionTimeout = 0;
	// Using the last 2 of 2 clears the item id as well, so the slot counts as empty and not as a
	// stack of zero.
	EXPECT_EQ(eval("(try-to-use 10 2)"), "#t");
	EXPECT_EQ(player->inventory[0].ID, 0);   // emptied

	player->actionTimeout = 0;
	// The amount of a weapon is its loaded rounds plus one. Firing 6 takes 8 down to 2, which is
	// one round, too few for the next shot of 6; that one fails with animation 3 and the short
	// timeout.
	player->inventory[0]  = {300, 8};   // 7 rounds loaded
	EXPECT_EQ(eval("(try-to-shoot 150 6)"), "#t");
	EXPECT_EQ(player->inventory[0].amount, 2);
	EXPECT_EQ(player->actionTimeout, -150);
	EXPECT_EQ(player->animationIndex, 1u);
	EXPECT_EQ(player->animationTicksLeft, 250);
	player->actionTimeout = 0;
	EXPECT_EQ(eval("(try-to-shoot 150 6)"), "#f");   // empty, nothing to reload from
	EXPECT_EQ(player->inventory[0].amount, 2);
	EXPECT_EQ(player->actionTimeout, -64);
	EXPECT_EQ(player->animationIndex, 3u);

	player->actionTimeout = 0;
	// Throwing takes two calls: the first starts the aim and zooms in, the second releases, zooms
	// back to 1 and leaves an inaccuracy of 64. The call between them fails because the first one
	// started a cooldown of 200.
	EXPECT_EQ(eval("(try-to-throw)"), "#t");
	EXPECT_EQ(eval("(throwing?)"), "#t");
	EXPECT_EQ(player->zoom, 2.f);
	EXPECT_EQ(player->actionTimeout, -200);
	EXPECT_EQ(eval("(try-to-throw)"), "#f");
	player->actionTimeout = 0;
	EXPECT_EQ(eval("(try-to-throw)"), "#t");
	EXPECT_EQ(eval("(aiming?)"), "#f");
	EXPECT_EQ(player->zoom, 1.f);
	EXPECT_EQ(player->inaccuracy, 64.f);

	eval("(toggle-aim)");
	EXPECT_EQ(eval("(aiming?)"), "#t");
	EXPECT_EQ(player->zoom, 2.f);
	eval("(start-anim 2 900)");
	EXPECT_EQ(player->animationIndex, 2u);
	EXPECT_EQ(player->animationTicksMax, 900);
	EXPECT_EQ(player->animationTicksLeft, 900);
}

TEST_F(ClientNatives, ProjectilesFlyAtTheirStylesSpeed) {
	// A shot needs a player number as well as a character, since the slot it is stored in and its
	// source are derived from the player.
	playerID      = 1;
	playerList[1] = player;
	player->pos   = {100.f, 50.f, 100.f};
	const struct {
		const char *text;
		i16 style;
		float speed;
	} cases[] = {{"(projectile 0 5)", 5, 0.4f}, {"(projectile 0 6)", 6, 0.5f}, {"(projectile)", 1, 2.f}};
	// Player 1's share of the projectile list begins after one full share, that of player 0, and
	// successive shots take successive slots.
	u32 slot = PROJECTILE_SLOTS_PER_PLAYER;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		eval(c.text);
		const projectile &p = projectileList[slot++];
		EXPECT_EQ(p.style, c.style);
		// The length of the velocity is compared, so the test does not depend on the direction the
		// player faces.
		const float v = std::sqrt(p.vel.x * p.vel.x + p.vel.y * p.vel.y + p.vel.z * p.vel.z);
		EXPECT_NEAR(v, c.speed, 1e-4f);
		EXPECT_EQ(p.source, playerBeingOf(player));
		// The projectile may start a little away from the player's centre, so only the horizontal
		// distance is bounded.
		EXPECT_LT(std::fabs(p.pos.x - 100.f) + std::fabs(p.pos.z - 100.f), 2.5f);
	}
	EXPECT_EQ(projectileList[slot].style, 0);   // one projectile per call
}

} // namespace
