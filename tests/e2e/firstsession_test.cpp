// A new player's whole first session with the real client under Xvfb, started without any option: the main
// menu, Singleplayer, New Game with a name and a seed, the world streamed in and drawn, a blow from another
// player (a native client joined to the singleplayer server's own port) taking hearts off, a log given as an
// item drop and picked up, the inventory and crafting boards from it, a chat line that the server echoes to
// everybody, the console evaluating a form locally and on the server, Exit to Menu, and the saved world
// deleted from the singleplayer menu. Every screen is saved as a picture beside the test.
#include "common/game/being.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/messages.h"
#include "common/platform/process.h"
#include "tests/support/process.h"
#include "tests/support/serverproc.h"
#include "tests/support/testclient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#ifndef CLIENT_PROGRAM
#error "CLIENT_PROGRAM names the client"
#endif
#ifndef SERVER_DIR
#error "SERVER_DIR holds the server program"
#endif
#ifndef SHOT_DIR
#error "SHOT_DIR is where the pictures go"
#endif

namespace {

bool exists(const std::string &p) {
	struct stat st;
	return stat(p.c_str(), &st) == 0;
}

// The other player: keeps sending its own state so that the server keeps synchronising, and remembers what
// it last heard of the new player's character and every chat line.
struct watcher {
	testClient tc;
	uint32_t slot = 0;
	msgPlayerPos spawn{};
	uint64_t sentAt = 0;
	bool heard      = false;
	msgCharacterUpdateToClient newcomer{};
	uint64_t updates = 0;
	std::vector<std::string> chat;
};

void watcherPump(watcher *w, int ms) {
	const uint64_t end = nowMs() + uint64_t(ms);
	do {
		if (nowMs() - w->sentAt >= 50) {
			msgCharacterUpdateToServer m{};
			m.pos             = w->spawn.pos;
			m.hp              = 20;
			m.miningTarget[0] = m.miningTarget[1] = m.miningTarget[2] = 65535;
			testClientSend(&w->tc, m);
			w->sentAt = nowMs();
		}
		testClientPoll(&w->tc, 10);
		for (const testClientMsg &in : w->tc.inbox) {
			const packet pk{in.type, uint32_t(in.payload.size()), in.payload.data(), PACKET_TO_CLIENT};
			msgCharacterUpdateToClient u;
			msgChat c;
			if (in.type == MSG_CHARACTER_UPDATE && msgRead(pk, &u) && u.slot != w->slot) {
				w->newcomer = u;
				w->heard    = true;
				w->updates++;
			} else if (in.type == MSG_CHAT && msgRead(pk, &c)) {
				w->chat.push_back(c.text);
			}
		}
		w->tc.inbox.clear();
	} while (nowMs() < end && !w->tc.closed);
}

// Pumps until pred holds; false after timeoutMs.
template <class P> bool watchUntil(watcher *w, P pred, int timeoutMs) {
	const uint64_t end = nowMs() + uint64_t(timeoutMs);
	while (!pred()) {
		if (nowMs() > end || w->tc.closed) return false;
		watcherPump(w, 100);
	}
	return true;
}

float dist(netVec a, netVec b) {
	const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
	return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The new player has landed: its position stays put for a whole second of updates.
bool waitStill(watcher *w, int timeoutMs) {
	const uint64_t end = nowMs() + uint64_t(timeoutMs);
	while (nowMs() < end && !w->tc.closed) {
		watcherPump(w, 100);
		if (!w->heard) continue;
		const netVec start     = w->newcomer.pos;
		const uint64_t before  = w->updates;
		bool still             = true;
		const uint64_t holdEnd = nowMs() + 1000;
		while (still && nowMs() < holdEnd) {
			watcherPump(w, 50);
			still = dist(w->newcomer.pos, start) < 0.05f;
		}
		if (still && w->updates > before + 5) return true;
	}
	return false;
}

// Grey (the buttons' and fields' colours) below a brightness, and the bluish menu background.
bool grey(long rgb, int below) {
	if (rgb < 0) return false;
	const int r = int(rgb >> 16) & 0xFF, g = int(rgb >> 8) & 0xFF, b = int(rgb & 0xFF);
	return std::abs(r - b) < 8 && std::abs(g - b) < 8 && r < below;
}
bool blueish(long rgb) { return rgb >= 0 && (rgb & 0xFF) > ((rgb >> 16) & 0xFF) + 40; }

struct session {
	std::string win, shots;
	int shotCount = 0;
	watcher *w    = nullptr;   // pumped while waiting, once it has joined
	std::string tmp() const { return shots + "/current.png"; }

	// Pointer moves and key presses go through xdotool; the window has the keyboard while the pointer is in it.
	void xdo(const std::string &args) const { system(("xdotool " + args + " > /dev/null 2>&1").c_str()); }
	void pointer(int x, int y) const { xdo("mousemove --window " + win + " " + std::to_string(x) + " " + std::to_string(y)); }
	// A click as a person makes it: the pointer comes to rest on the spot first, a frame sees it there, and
	// the button is held for 400 ms, so that a frame sees it down however slow the renderer.
	void click(int x, int y, int button = 1) {
		pointer(x, y);
		pause(300);
		xdo("mousedown " + std::to_string(button) + " sleep 0.4 mouseup " + std::to_string(button));
	}
	// The game holds the pointer captured; a menu opened over it gets the pointer back only once it moves,
	// as a person moves the mouse before aiming at a button.
	void wake(int x, int y) {
		pointer(x, y);
		pause(300);
		pointer(x + 20, y + 20);
		pause(300);
	}
	// A loaded machine can draw so few frames that a click lands before a button has settled under the
	// pointer: clicks that do nothing a second time are repeated until the program answers.
	template <class P> bool clickUntil(int x, int y, int button, P done) {
		for (int attempt = 0; attempt < 6; attempt++) {
			click(x, y, button);
			pointer(10, 590);
			const uint64_t end = nowMs() + 5000;
			while (nowMs() < end) {
				if (done()) return true;
				pause(200);
			}
		}
		return false;
	}
	void key(const char *k) const { xdo(std::string("key --delay 120 ") + k); }
	void type(const char *text) const { xdo(std::string("type --delay 80 '") + text + "'"); }
	void pause(int ms) {
		if (w) watcherPump(w, ms);
		else usleep(unsigned(ms) * 1000);
	}
	// Grabs the window until pred holds for its picture; false after timeoutMs.
	template <class P> bool until(P pred, int timeoutMs) {
		const uint64_t end = nowMs() + uint64_t(timeoutMs);
		for (;;) {
			if (screenGrab(win, tmp()) && pred(tmp())) return true;
			if (nowMs() > end) return false;
			pause(200);
		}
	}
	// The picture a person sees now, kept under its number and name.
	void shot(const char *name) {
		char file[128];
		snprintf(file, sizeof file, "/%02d-%s.png", ++shotCount, name);
		EXPECT_TRUE(screenGrab(win, shots + file)) << file;
	}
};

TEST(E2E, ANewPlayersFirstSessionThroughTheMenus) {
	ASSERT_NE(getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
	tempDir home("first-session");
	const std::string data = home.path + "/data", log = home.path + "/client.txt";
	ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
	setenv("SKYVARA_DIR", data.c_str(), 1);
	setenv("HOME", home.path.c_str(), 1);
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	setenv("PATH", (std::string(SERVER_DIR) + ":/usr/bin:/bin").c_str(), 1);
	session s;
	s.shots = SHOT_DIR;
	mkdir(s.shots.c_str(), 0755);

	const char *const argv[] = {CLIENT_PROGRAM, nullptr};   // no options at all, as a new player starts it
	int pid = spawnWithOutput(log, argv);
	ASSERT_NE(pid, PROCESS_NONE);
	ASSERT_TRUE(waitFor([&] { return !(s.win = firstLineOf("xdotool search --name 'Skyvara' 2>/dev/null | head -1")).empty(); },
	                    30000))
		<< readFile(log);

	// The main menu (800 x 600, the menus 288 wide at the right edge) slid open over the background.
	s.pointer(790, 590);
	ASSERT_TRUE(s.until([](const std::string &p) { return blueish(screenPixelAt(p, 536, 40)); }, 60000)) << readFile(log);
	s.shot("main-menu");

	// Singleplayer: its menu has slid in when the rule above "New Game" reaches x = 536.
	const auto singleplayerOpen = [](const std::string &p) {
		const long panel = screenPixelAt(p, 536, 40), rule = screenPixelAt(p, 536, 47);
		return grey(panel, 0x60) && grey(rule, 0x60) && rule != panel;
	};
	ASSERT_TRUE(s.clickUntil(640, 48, 1, [&] { return s.until(singleplayerOpen, 0); }));
	s.shot("singleplayer-menu");

	// New Game: the form at the bottom edge with its name field (dark grey) focused.
	const auto formOpen = [](const std::string &p) { return grey(screenPixelAt(p, 290, 476), 0x40); };
	ASSERT_TRUE(s.clickUntil(640, 96, 1, [&] { return s.until(formOpen, 0); }));
	s.type("First World");
	s.key("Return");
	s.type("meadow");
	s.shot("new-game-form");
	s.key("Return");

	// The server child with the world's name and the seed from the text, on a port of its own.
	std::vector<int> servers;
	ASSERT_TRUE(waitFor([&] { return !(servers = childrenNamed(pid, "skyvara-server")).empty(); }, 30000))
		<< readFile(log);
	const int child           = servers[0];
	const std::string cmdline = "/proc/" + std::to_string(child) + "/cmdline";
	std::vector<std::string> cmd;
	ASSERT_TRUE(waitFor([&] { return (cmd = splitNul(readFile(cmdline))).size() == 5; }, 5000));
	EXPECT_EQ(cmd[1], "-singleplayer");
	EXPECT_EQ(cmd[3], "-savegame=First World");
	ASSERT_EQ(cmd[4].rfind("-port=", 0), 0u) << cmd[4];
	const int port = atoi(cmd[4].c_str() + 6);
	ASSERT_TRUE(waitFor([&] { return serverProcConnectedTo(pid, port); }, 60000)) << readFile(log);

	// The other player joins the same world; the new player has landed on the ground it stands on.
	watcher w;
	ASSERT_TRUE(testClientConnect(&w.tc, uint16_t(port), "Watcher"));
	ASSERT_TRUE(testClientWaitMsg(&w.tc, MSG_PLAYER_POS, &w.spawn, 20000));
	msgCharacterSetData d;
	ASSERT_TRUE(testClientWaitMsg(&w.tc, MSG_CHARACTER_SET_DATA, &d, 20000));
	w.slot = d.slot;
	s.w    = &w;
	ASSERT_TRUE(waitStill(&w, 180000)) << readFile(log);
	const uint32_t newcomer = w.newcomer.slot;
	EXPECT_EQ(w.newcomer.hp, 20);
	// The world is drawn: the view holds far more colours than a menu background.
	s.pointer(400, 300);
	ASSERT_TRUE(s.until([](const std::string &p) { return screenColoursIn(p, 0, 100, 800, 300) > 200; }, 120000));
	s.shot("world");

	// A blow from the other player, as the game client sends it: the new player's client takes the damage
	// (its health comes back through the server) and the hearts show it.
	msgBeingDamage hit{};
	hit.damage    = 6;
	hit.cause     = CAUSE_CLUBBED;
	hit.knockback = 16;
	hit.target    = beingNew(BEING_CHARACTER, newcomer);
	hit.culprit   = beingNew(BEING_CHARACTER, w.slot);
	hit.pos       = {w.newcomer.pos.x + 1.f, w.newcomer.pos.y + 1.f, w.newcomer.pos.z};
	ASSERT_TRUE(testClientSend(&w.tc, hit));
	EXPECT_TRUE(watchUntil(&w, [&] { return w.newcomer.hp == 14; }, 30000)) << w.newcomer.hp;
	ASSERT_TRUE(waitStill(&w, 60000));
	s.shot("hit-hearts");

	// A log dropped at the new player's feet is picked up into the active slot.
	msgItemDropNew gift{};
	gift.pos = w.newcomer.pos;
	gift.itm = {BLOCK_OAK_LOG, 1};
	ASSERT_TRUE(testClientSend(&w.tc, gift));
	EXPECT_TRUE(watchUntil(&w, [&] { return w.newcomer.activeItemID == BLOCK_OAK_LOG; }, 30000))
		<< w.newcomer.activeItemID;

	// The inventory (I) with the log in its first slot, then the crafting view: boards from the log, and
	// the active slot holds them.
	s.key("i");
	s.pause(1500);
	s.shot("inventory");
	s.click(680, 248);
	s.pause(1500);
	s.shot("crafting");
	s.click(344, 432);
	EXPECT_TRUE(watchUntil(&w, [&] { return w.newcomer.activeItemID == BLOCK_BOARDS; }, 30000))
		<< w.newcomer.activeItemID;
	s.pause(500);
	s.shot("crafted-boards");
	s.pointer(400, 150);
	s.key("Escape");   // the inventory closes
	s.pause(1000);

	// Chat: Enter, the text, Enter; the server echoes it to everybody.
	s.key("Return");
	s.type("hello from a new player");
	s.pause(500);
	s.shot("chat-typing");
	s.key("Return");
	EXPECT_TRUE(watchUntil(&w, [&] {
		for (const std::string &line : w.chat)
			if (line.find("hello from a new player") != std::string::npos) return true;
		return false;
	}, 30000));
	s.pause(500);
	s.shot("chat-sent");

	// The console: a form evaluated locally, then one sent to the server.
	s.key("grave");
	s.pause(1000);
	s.type("(+ 1 2)");
	s.key("Return");
	s.pause(1000);
	s.shot("console-local");
	s.type("(s (* 6 7))");
	s.key("Return");
	s.pause(2000);
	s.shot("console-server");
	s.key("Escape");
	s.pause(1000);

	// The other player leaves; Escape opens the menu with Exit to Menu, which ends the game, and the
	// singleplayer server, alone now, quits.
	ASSERT_TRUE(testClientSendRaw(&w.tc, "\x05\0\0\0", 4));   // goodbye
	testClientClose(&w.tc);
	s.w = nullptr;
	s.key("Escape");
	s.wake(10, 560);
	s.pause(1000);
	s.shot("game-menu");
	// The focused "Return to Game" (bluish) has slid fully into place, so "Exit to Menu" above it is under
	// the pointer.
	EXPECT_TRUE(s.until([](const std::string &p) { return blueish(screenPixelAt(p, 530, 432)); }, 60000));
	s.click(640, 384);
	EXPECT_TRUE(waitFor([&] { return !alive(child); }, 30000)) << readFile(log);
	const std::string save = data + "/save/First World";
	EXPECT_TRUE(exists(save + "/world.global"));
	ASSERT_TRUE(s.until([](const std::string &p) { return blueish(screenPixelAt(p, 536, 40)); }, 60000)) << readFile(log);
	s.shot("back-at-main-menu");

	// The saved world is listed first in the singleplayer menu; a right click on it deletes it.
	// Its entry is a button from y 16 to 48 whose red delete zone at the right edge nothing else on either
	// menu has. "Singleplayer" is clicked below y 48, so a repeated click can never load the world instead.
	const auto listed = [](const std::string &p) {
		const long x = screenPixelAt(p, 750, 20);
		const int r = int(x >> 16) & 0xFF, g = int(x >> 8) & 0xFF, b = int(x & 0xFF);
		return x >= 0 && r > g + 40 && r > b + 40;
	};
	ASSERT_TRUE(s.clickUntil(640, 58, 1, [&] { return s.until(listed, 0); }));
	s.pause(1000);
	s.shot("saved-worlds");
	EXPECT_TRUE(s.clickUntil(640, 32, 3, [&] { return !exists(save); }));
	s.pause(1500);
	s.shot("world-deleted");

	kill(pid, SIGTERM);
	int status = 0;
	ASSERT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000)) << readFile(log);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(log);
	unlink(s.tmp().c_str());
}

} // namespace
