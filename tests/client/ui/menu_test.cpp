// The menus over recording services: the seed of the seed text, the new-game form's Enter and Create, the
// saved worlds (listed, loaded, deleted, an unreadable folder), the server list (added, capped, removed
// from the middle), the options' sliders with Save and Cancel, opening and closing in and out of a game,
// Escape's cancel step and the error path.
#include "client/ui/menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "client/game/controls.h"
#include "client/game/focus.h"
#include "client/game/session.h"
#include "client/render/distance.h"
#include "client/render/gfx.h"
#include "client/ui/console.h"
#include "client/ui/textinput.h"
#include "client/ui/widget.h"
#include "tests/support/process.h"

namespace {

std::vector<std::string> calls;
bool isConnected, byeSent;
float volume = 0.5f, sensitivity = 0.5f;
u8 noSave;
char name[32], savegame[32], server[64];
i32 seed;
char listName[16][32], listIP[16][64];
int listCount;

void log(const char *what) { calls.emplace_back(what); }

struct MenuTest : testing::Test {
	tempWorkDir work{"menu"};

	void SetUp() override {
		ASSERT_TRUE(work.entered());
		widgetReset();
		menuReset();
		controlsReset();
		textInputReset();
		screenWidth = 800, screenHeight = 600;
		calls.clear();
		isConnected = byeSent = false;
		volume = sensitivity = 0.5f;
		noSave               = 0;
		strcpy(name, "Tester");
		savegame[0] = server[0] = 0;
		seed                    = 0;
		memset(listName, 0, sizeof listName);
		memset(listIP, 0, sizeof listIP);
		listCount    = 0;
		gameRunning  = 0;
		setRenderDistance(384.f);
		menuServicesT &m    = menuServices;
		m.startSingleplayer = [] {
			log("single");
			gameRunning = 1;
		};
		m.startMultiplayer = [] {
			log("multi");
			gameRunning = 1;
		};
		m.connected      = [] { return isConnected; };
		m.goodbyeSent    = [] { return byeSent; };
		m.sayGoodbye     = [] {
			log("goodbye");
			byeSent = true;
		};
		m.freeConnection = [] {
			log("free");
			isConnected = false;
			gameRunning = 0;
		};
		m.requestQuit     = [] { log("quit"); };
		m.saveOptions     = [] { log("save"); };
		m.soundVolume     = &volume;
		m.mouseSensitivity = &sensitivity;
		m.noSave          = &noSave;
		m.playerName      = name;
		m.savegame        = savegame;
		m.serverName      = server;
		m.worldSeed       = &seed;
		m.serverlistName  = listName;
		m.serverlistIP    = listIP;
		m.serverlistCount = &listCount;
		initMenu();
		initUI();
		ASSERT_NE(mainMenu, nullptr);
	}
	void TearDown() override {
		gameRunning = 0;
		menuReset();
		widgetReset();
		textInputReset();
		EXPECT_TRUE(work.leave());
	}

	static widget *find(widget *root, const char *label) {
		for (widget *c = root ? root->firstChild : nullptr; c; c = c->next) {
			if (c->label && strcmp(c->label, label) == 0) return c;
			if (widget *f = find(c, label)) return f;
		}
		return nullptr;
	}
	static void click(widget *w) {
		ASSERT_NE(w, nullptr);
		widgetEmit(w, "click");
	}
	static void type(widget *field, const char *text) {
		widgetFocus(field);
		textInputAppend(text);
	}
	static const char *text(widget *field) { return static_cast<const char *>(field->data); }
	static int entries(widget *list) {
		int n = 0;
		for (widget *c = list->firstChild; c; c = c->next) n++;
		return n;
	}
	static widget *entry(widget *list, int i) {
		widget *c = list->firstChild;
		while (c && i-- > 0) c = c->next;
		return c;
	}
	static bool hidden(widget *w) { return w->flags & WF_HIDDEN; }
};

TEST_F(MenuTest, TheSeedTextIsHashedIntoTheWorldSeed) {
	const struct {
		const char *text;
		i32 seed;
	} rows[] = {
		// SHA-1 of "abc" is a9993e36 4706816a ...: 0xa9 | (0x99|0x3e|0x36|0x47|0x06|0x81|0x6a) << 8.
		{"abc", 0xffa9},
		// SHA-1 of "" is da39a3ee 5e6b4b0d ...
		{"", 0xda | ((0x39 | 0xa3 | 0xee | 0x5e | 0x6b | 0x4b | 0x0d) << 8)},
	};
	for (const auto &r : rows) EXPECT_EQ(menuSeedFromText(r.text), r.seed) << r.text;
	EXPECT_EQ(menuSeedFromText("abc"), 65449);
	// Only the first 256 bytes count.
	const std::string a(256, 'x'), b = a + "tail";
	EXPECT_EQ(menuSeedFromText(a.c_str()), menuSeedFromText(b.c_str()));
	EXPECT_LT(menuSeedFromText(b.c_str()), 65536);
}

TEST_F(MenuTest, TheNewGameFormFillsInTheNameHashesTheSeedAndStartsTheWorld) {
	// Without a save folder nothing is listed or focused; with an empty one "New Game" is.
	click(buttonSP);
	EXPECT_EQ(singleplayerMenu->gw, MENU_WIDTH);
	EXPECT_EQ(widgetFocused, nullptr);
	ASSERT_EQ(mkdir("save", 0755), 0);
	click(buttonSP);
	EXPECT_EQ(widgetFocused, buttonNewGame);
	calls.clear();
	click(buttonNewGame);
	EXPECT_EQ(newGame->gh, MENU_FORM_H);
	EXPECT_EQ(widgetFocused, newGameName);

	// "Create" with an empty name does nothing.
	click(find(newGame, "Create"));
	EXPECT_TRUE(calls.empty());
	EXPECT_EQ(newGame->gh, MENU_FORM_H);

	// Enter in the empty name field gives "New Game" and moves to the seed.
	widgetFocus(newGameName);
	widgetEmit(newGameName, "submit");
	EXPECT_STREQ(text(newGameName), "New Game");
	EXPECT_EQ(widgetFocused, newGameSeed);

	// Enter in the seed field creates the world with the hashed seed.
	type(newGameSeed, "abc");
	widgetEmit(newGameSeed, "submit");
	EXPECT_STREQ(savegame, "New Game");
	EXPECT_EQ(seed, 65449);
	EXPECT_EQ(calls, std::vector<std::string>({"single"}));
	EXPECT_EQ(newGame->gh, 0);
	EXPECT_STREQ(text(newGameName), "");
	EXPECT_STREQ(text(newGameSeed), "");

	// An empty seed field keeps the seed; Cancel clears the fields and the focus.
	gameRunning = 0;
	calls.clear();
	click(buttonNewGame);
	type(newGameName, "Second");
	click(find(newGame, "Create"));
	EXPECT_STREQ(savegame, "Second");
	EXPECT_EQ(seed, 65449);
	click(buttonNewGame);
	type(newGameName, "half typed");
	click(find(newGame, "Cancel"));
	EXPECT_STREQ(text(newGameName), "");
	EXPECT_EQ(newGame->gh, 0);
	EXPECT_EQ(widgetFocused, nullptr);
}

TEST_F(MenuTest, SavedWorldsAreListedLoadedAndDeleted) {
	ASSERT_EQ(mkdir("save", 0755), 0);
	const std::string longName(40, 'l');
	for (std::string d : {"alpha", ".hidden", "beta", longName.c_str()}) ASSERT_EQ(mkdir(("save/" + d).c_str(), 0755), 0);
	ASSERT_TRUE(writeFile("save/beta/world.global", "x"));
	click(buttonSP);
	// A hidden folder is no world; a name that would have to be cut would name another one.
	ASSERT_EQ(savegameCount, 2);
	ASSERT_EQ(entries(saveList), 2);
	EXPECT_EQ(saveList->h, 96);
	EXPECT_EQ(widgetFocused, entry(saveList, 0));
	// The rule after the list moved below it.
	EXPECT_EQ(saveList->next->y, 16 + 96 + 16);

	widget *beta = nullptr;
	for (widget *e = saveList->firstChild; e; e = e->next)
		if (strcmp(e->label, "beta") == 0) beta = e;
	ASSERT_NE(beta, nullptr);
	click(beta);
	EXPECT_STREQ(savegame, "beta");
	EXPECT_EQ(calls.back(), "single");

	gameRunning = 0;
	widgetEmit(beta, "altclick");   // the X zone: the world and everything in it
	struct stat st;
	EXPECT_NE(stat("save/beta", &st), 0);
	EXPECT_EQ(stat("save/alpha", &st), 0);
	EXPECT_EQ(stat(("save/" + longName).c_str(), &st), 0);
	ASSERT_EQ(savegameCount, 1);
	EXPECT_STREQ(entry(saveList, 0)->label, "alpha");

	// A save folder that cannot be read: the entries stay on screen and do nothing.
	ASSERT_TRUE(removeTree(work.path + "/save"));
	checkSavegames();
	EXPECT_EQ(savegameCount, 0);
	ASSERT_EQ(entries(saveList), 1);
	calls.clear();
	click(entry(saveList, 0));
	widgetEmit(entry(saveList, 0), "altclick");
	EXPECT_TRUE(calls.empty());
}

TEST_F(MenuTest, ServersAreAddedUpToFifteenAndRemovedFromTheMiddle) {
	click(find(mainMenu, "Multiplayer"));
	EXPECT_EQ(widgetFocused, buttonNewServer);
	for (int i = 0; i < 10; i++) {
		click(buttonNewServer);
		EXPECT_EQ(widgetFocused, newServerName);
		type(newServerName, ("s" + std::to_string(i)).c_str());
		widgetEmit(newServerName, "submit");
		EXPECT_EQ(widgetFocused, newServerIP);
		type(newServerIP, ("10.0.0." + std::to_string(i)).c_str());
		widgetEmit(newServerIP, "submit");
		EXPECT_EQ(newServer->gh, 0);
	}
	ASSERT_EQ(listCount, 10);
	EXPECT_EQ(entries(serverList), 10);
	EXPECT_EQ(widgetFocused, entry(serverList, 9));   // the list's focus entry is its last server

	// Deleting server 3 of 10 leaves 0..2, then the former 4..9.
	calls.clear();
	widgetEmit(entry(serverList, 3), "altclick");
	ASSERT_EQ(listCount, 9);
	const int kept[] = {0, 1, 2, 4, 5, 6, 7, 8, 9};
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(std::string(listName[i]), "s" + std::to_string(kept[i]));
		EXPECT_EQ(std::string(listIP[i]), "10.0.0." + std::to_string(kept[i]));
		EXPECT_STREQ(entry(serverList, i)->label, listName[i]);
	}
	EXPECT_EQ(listName[9][0], 0);
	EXPECT_EQ(entries(serverList), 9);
	EXPECT_EQ(calls, std::vector<std::string>({"save"}));

	// A sixteenth server cannot be added; the form still closes. Under noSave nothing is written.
	while (listCount < 15) {
		strcpy(listName[listCount], "x");
		strcpy(listIP[listCount], "y");
		listCount++;
	}
	noSave = 1;
	calls.clear();
	click(buttonNewServer);
	type(newServerName, "sixteen");
	type(newServerIP, "16.0.0.1");
	click(find(newServer, "Create"));
	EXPECT_EQ(listCount, 15);
	EXPECT_EQ(newServer->gh, 0);
	EXPECT_STREQ(text(newServerName), "");
	EXPECT_TRUE(calls.empty());

	// Joining: the address of the entry, no singleplayer.
	click(entry(serverList, 2));
	EXPECT_STREQ(server, "10.0.0.2");
	EXPECT_EQ(calls.back(), "multi");
}

TEST_F(MenuTest, OptionsSlidersSaveAndCancel) {
	volume = 0.25f;
	click(find(mainMenu, "Options"));
	EXPECT_EQ(optionsMenu->gw, MENU_WIDTH);
	EXPECT_EQ(widgetFocused, optionsName);
	EXPECT_EQ(optionsRenderDistance->vali, (int)((384.f - 64.f) * 9.142858f));
	EXPECT_EQ(optionsMouseSensitivity->vali, (int)((0.5f - 0.01f) * 4096.f));

	// The slider's ends, applied as it moves.
	const struct {
		int v;
		float distance;
	} ends[] = {{4096, 512.f}, {0, 64.f}, {2048, 288.f}};
	for (const auto &e : ends) {
		optionsRenderDistance->vali = e.v;
		widgetEmit(optionsRenderDistance, "change");
		EXPECT_FLOAT_EQ(renderDistance, e.distance) << e.v;
		EXPECT_FLOAT_EQ(renderDistanceSquare, e.distance * e.distance);
	}
	optionsMouseSensitivity->vali = 4096;
	widgetEmit(optionsMouseSensitivity, "change");
	EXPECT_FLOAT_EQ(sensitivity, 1.01f);

	// Cancel takes back the volume slider, the name and the render distance, not the sensitivity.
	optionsVolume->vali = 4096;
	type(optionsName, " Changed");
	click(find(optionsMenu, "Cancel"));
	EXPECT_EQ(optionsVolume->vali, 1024);
	EXPECT_STREQ(text(optionsName), "Tester");
	EXPECT_FLOAT_EQ(renderDistance, 384.f);
	EXPECT_FLOAT_EQ(sensitivity, 1.01f);
	EXPECT_FLOAT_EQ(volume, 0.25f);
	EXPECT_EQ(mainMenu->gw, MENU_WIDTH);

	// Save keeps everything; the name is cut to 27 characters.
	click(find(mainMenu, "Options"));
	optionsVolume->vali         = 2048;
	optionsRenderDistance->vali = 4096;
	widgetFocus(optionsName);
	snprintf(static_cast<char *>(optionsName->data), TEXT_INPUT_LEN, "%s", std::string(40, 'n').c_str());
	calls.clear();
	click(find(optionsMenu, "Save"));
	EXPECT_FLOAT_EQ(volume, 0.5f);
	EXPECT_FLOAT_EQ(renderDistance, 512.f);
	EXPECT_FLOAT_EQ(oldRenderDistance, 512.f);
	EXPECT_EQ(std::string(name), std::string(27, 'n'));
	EXPECT_EQ(calls, std::vector<std::string>({"save"}));
}

TEST_F(MenuTest, TheMainMenuInAndOutOfAGame) {
	openMainMenu();
	EXPECT_FALSE(hidden(buttonQuit));
	EXPECT_TRUE(hidden(buttonExitToMenu));
	EXPECT_TRUE(hidden(buttonReturnToGame));
	EXPECT_FALSE(hidden(menuBackground));
	EXPECT_EQ(widgetFocused, buttonSP);
	EXPECT_EQ(mainMenu->gw, MENU_WIDTH);
	click(buttonQuit);
	EXPECT_EQ(calls.back(), "quit");

	// Keyboard navigation reaches every button of the open menu, from the top.
	widgetFocus(nullptr);
	menuChangeFocus(0, -1, false);
	EXPECT_EQ(widgetFocused, buttonSP);

	gameRunning = 1;
	isConnected = true;
	openMainMenu();
	EXPECT_TRUE(hidden(buttonQuit));
	EXPECT_FALSE(hidden(buttonExitToMenu));
	EXPECT_TRUE(hidden(menuBackground));
	EXPECT_EQ(widgetFocused, buttonReturnToGame);
	click(buttonReturnToGame);
	EXPECT_EQ(widgetFocused, widgetGameScreen);
	EXPECT_EQ(mainMenu->gw, 0);

	// Escape from the game view opens the menu; from a menu it goes back to the game.
	guiCancel();
	EXPECT_EQ(mainMenu->gw, MENU_WIDTH);
	guiCancel();
	EXPECT_EQ(widgetFocused, widgetGameScreen);
	// An open inventory is closed first, and the menu stays shut.
	inventoryOpen = 1;
	guiCancel();
	EXPECT_EQ(inventoryOpen, 0);
	EXPECT_EQ(mainMenu->gw, 0);
	EXPECT_EQ(widgetFocused, widgetGameScreen);

	// Exit to Menu: goodbye, the connection dropped, the menu without a game.
	openMainMenu();
	calls.clear();
	click(buttonExitToMenu);
	EXPECT_EQ(calls, std::vector<std::string>({"goodbye", "free"}));
	EXPECT_EQ(gameRunning, 0);
	EXPECT_EQ(widgetFocused, buttonSP);
	EXPECT_FALSE(hidden(buttonQuit));
	// No game, no cancel step.
	calls.clear();
	guiCancel();
	EXPECT_TRUE(calls.empty());
}

TEST_F(MenuTest, TheAttributionScreenAndBack) {
	click(find(mainMenu, "Attribution"));
	EXPECT_TRUE(hidden(menuText));
	EXPECT_FALSE(hidden(menuAttribution));
	EXPECT_EQ(widgetFocused, nullptr);
	EXPECT_EQ(mainMenu->gw, 0);
	click(menuAttribution);
	EXPECT_FALSE(hidden(menuText));
	EXPECT_TRUE(hidden(menuAttribution));
	EXPECT_EQ(mainMenu->gw, MENU_WIDTH);
	EXPECT_FALSE(lispPanelVisible);
}

TEST_F(MenuTest, AnErrorEndsTheGameAndStaysOnTheTitle) {
	const struct {
		bool connected, byeAlready;
		std::vector<std::string> calls;
	} rows[] = {
		{true, false, {"goodbye", "free"}},
		{true, true, {"free"}},
		{false, false, {"free"}},   // a game still waiting for its server
	};
	for (const auto &r : rows) {
		gameRunning = 1;
		isConnected = r.connected;
		byeSent     = r.byeAlready;
		widgetFocus(widgetGameScreen);
		calls.clear();
		const std::string longText = "Server timed out " + std::string(80, '.');
		menuSetError(longText.c_str());
		EXPECT_EQ(std::string(menuErrorText), longText.substr(0, 63));
		EXPECT_EQ(menuErrorLabel->data, menuErrorText);
		EXPECT_EQ(calls, r.calls);
		EXPECT_EQ(gameRunning, 0);
		EXPECT_EQ(mainMenu->gw, MENU_WIDTH);
		EXPECT_EQ(widgetFocused, buttonSP);
		EXPECT_FALSE(hidden(menuBackground));
	}
	// Outside a game nothing is dropped.
	calls.clear();
	menuSetError("Error, no such host");
	EXPECT_STREQ(menuErrorText, "Error, no such host");
	EXPECT_TRUE(calls.empty());
}

} // namespace
