// Every way a start from the menus can fail, tried as a new player would with the program's own wiring:
// each shows its message on the menu's error line and leaves the player in the main menu, without a
// game, a connection or a server child.
#include "client/app/client.h"
#include "client/app/launcher.h"
#include "client/app/network.h"
#include "client/app/options.h"
#include "client/game/controls.h"
#include "client/game/focus.h"
#include "client/game/world.h"
#include "client/ui/menu.h"
#include "client/ui/textinput.h"
#include "client/ui/widget.h"
#include "common/game/being.h"
#include "common/platform/process.h"
#include "common/platform/socket.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifndef CHILD_PROGRAM
#error "CHILD_PROGRAM names the test child"
#endif

namespace {

u64 fakeNow;

// A loopback socket bound to a port of the kernel's choosing but not listening: a connection to the port is
// refused for as long as it is held.
int boundNotListening(uint16_t *port) {
	socketOwner s(socket(AF_INET, SOCK_STREAM, 0));
	sockaddr_in a{};
	a.sin_family      = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (bind(s.fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return SOCKET_NONE;
	*port = socketLocalPort(s.fd);
	return s.release();
}

struct MenuFailures : testing::Test {
	std::string root, oldPath;
	char oldCwd[4096];

	void SetUp() override {
		root = makeTempDir("menufail");
		ASSERT_FALSE(root.empty());
		ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
		mkdir((root + "/cwd").c_str(), 0755);
		mkdir((root + "/empty").c_str(), 0755);
		ASSERT_EQ(chdir((root + "/cwd").c_str()), 0);
		if (const char *p = getenv("PATH")) oldPath = p;
		setenv("PATH", (root + "/empty").c_str(), 1);
		beingListEntryInit();
		worldInit();
		clientNetworkReset();
		optionsReset();
		launcherReset();
		widgetReset();
		menuReset();
		controlsReset();
		textInputReset();
		optionExecPath[0] = 0;
		gameRunning = singleplayer = 0;
		strcpy(playerName, "Newcomer");
		fakeNow            = 5000000;
		clientClockMs      = [] { return fakeNow; };
		clientOpenMainMenu = clientConnectionEnded;
		clientWireMenus();
		initMenu();
		initUI();
		openMainMenu();
		testing::internal::CaptureStderr();   // the launcher logs its failures there too
	}
	void TearDown() override {
		testing::internal::GetCapturedStderr();
		clientNetworkReset();
		launcherReset();
		menuReset();
		widgetReset();
		textInputReset();
		EXPECT_EQ(chdir(oldCwd), 0);
		setenv("PATH", oldPath.c_str(), 1);
		EXPECT_TRUE(removeTree(root));
	}

	static widget *find(widget *w, const char *label) {
		for (widget *c = w ? w->firstChild : nullptr; c; c = c->next) {
			if (c->label && strcmp(c->label, label) == 0) return c;
			if (widget *f = find(c, label)) return f;
		}
		return nullptr;
	}
	static void type(widget *field, const char *text) {
		widgetFocus(field);
		textInputAppend(text);
	}
	// Singleplayer > New Game > name > Create.
	static void newWorld(const char *name) {
		widgetEmit(buttonSP, "click");
		widgetEmit(buttonNewGame, "click");
		type(newGameName, name);
		widgetEmit(find(newGame, "Create"), "click");
	}
	// Multiplayer > New Server > name and address > Create, then a click on the new entry.
	static void joinServer(const char *address) {
		widgetEmit(find(mainMenu, "Multiplayer"), "click");
		widgetEmit(buttonNewServer, "click");
		type(newServerName, "my server");
		type(newServerIP, address);
		widgetEmit(find(newServer, "Create"), "click");
		ASSERT_NE(serverList->firstChild, nullptr);
		widgetEmit(serverList->firstChild, "click");
	}
};

TEST_F(MenuFailures, EachShowsItsMessageAndLeavesThePlayerInTheMainMenu) {
	optionNoSave = 1;   // the server list is not written into the test's folder
	const struct {
		const char *name;
		std::function<void()> attempt;
		const char *message;
	} rows[] = {
		{"a world name with '/'", [] { newWorld("my/world"); },
		 "Invalid world name: no / \\ : or control bytes, no leading ."},
		{"no server program", [] { newWorld("world"); }, "Couldn't find server executable"},
		{"a data folder that cannot be written",
		 [this] {
			 symlink(CHILD_PROGRAM, (root + "/cwd/skyvara-server").c_str());
			 ASSERT_TRUE(writeFile(root + "/cwd/save", "not a folder"));
			 newWorld("world");
		 },
		 "Can't write the data folder"},
		{"an unknown host", [] { joinServer("no-such-host.invalid"); }, "Error, no such host"},
		{"a host with a port", [] { joinServer("127.0.0.1:7777"); }, "Error, no such host"},
		{"nobody listening",
		 [] {
			 uint16_t port = 0;
			 socketOwner held(boundNotListening(&port));
			 ASSERT_NE(held.fd, SOCKET_NONE);
			 clientServerPort = port;
			 joinServer("127.0.0.1");
			 for (int i = 0; i < 100 && gameRunning; i++) clientTranceive();
		 },
		 "Could not connect to the server"},
		{"a server that does not answer",
		 [] {
			 socketOwner silent(socketListen(0, 4));   // the kernel accepts; nobody ever answers
			 ASSERT_NE(silent.fd, SOCKET_NONE);
			 clientServerPort = socketLocalPort(silent.fd);
			 joinServer("127.0.0.1");
			 ASSERT_NE(serverSocket, SOCKET_NONE);
			 clientTranceive();
			 fakeNow += CLIENT_PING_TIMEOUT;
			 clientTranceive();
			 ASSERT_EQ(gameRunning, 1);   // not yet: the time-out is more than 60 s
			 fakeNow += 1;
			 clientTranceive();
		 },
		 "Server timed out"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.name);
		menuErrorText[0]  = 0;
		serverlistCount   = 0;
		clientServerPort  = CLIENT_SERVER_PORT;
		r.attempt();
		EXPECT_STREQ(menuErrorText, r.message);
		EXPECT_LE(strlen(r.message), MENU_ERROR_LEN - 1);
		EXPECT_EQ(gameRunning, 0);
		EXPECT_EQ(serverSocket, SOCKET_NONE);
		EXPECT_EQ(singlePlayerPID, PROCESS_NONE);
		EXPECT_EQ(mainMenu->gw, MENU_WIDTH);
		EXPECT_EQ(widgetFocused, buttonSP);
		EXPECT_FALSE(menuBackground->flags & WF_HIDDEN);
		EXPECT_EQ(mouseHidden, 0);
	}
}

TEST_F(MenuFailures, AGameThatNeverGotASocketStillTimesOut) {
	// Started without the menus' error path: the network client's time-out ends it all the same.
	clientMenuSetError = nullptr;
	strcpy(serverName, "no-such-host.invalid");
	startMultiplayer();
	ASSERT_EQ(serverSocket, SOCKET_NONE);
	ASSERT_EQ(gameRunning, 1);
	fakeNow += CLIENT_PING_TIMEOUT;
	clientTranceive();
	EXPECT_EQ(gameRunning, 1);
	fakeNow += 1;
	clientTranceive();
	EXPECT_EQ(gameRunning, 0);
	EXPECT_STREQ(clientLastError, "Server timed out");
	EXPECT_EQ(mainMenu->gw, MENU_WIDTH);
}

} // namespace
