// The client program as a player starts it: the version text, a SKYVARA_DIR that cannot be entered, the
// window under Xvfb, quitting on signals, and a singleplayer start whose server child (on a port of its own)
// is checked through /proc.
#include "common/platform/process.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef CLIENT_PROGRAM
#error "CLIENT_PROGRAM names the client"
#endif
#ifndef CHILD_PROGRAM
#error "CHILD_PROGRAM names the test child"
#endif

namespace {

bool exists(const std::string &p) {
	struct stat st;
	return stat(p.c_str(), &st) == 0;
}

struct Program : testing::Test {
	std::string dir, out;

	void SetUp() override {
		dir = makeTempDir("clientprog");
		ASSERT_FALSE(dir.empty());
		mkdir((dir + "/data").c_str(), 0755);
		mkdir((dir + "/bin").c_str(), 0755);
		out = dir + "/out.txt";
		setenv("SKYVARA_DIR", (dir + "/data").c_str(), 1);
		setenv("HOME", dir.c_str(), 1);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		setenv("PATH", (dir + "/bin:/usr/bin:/bin").c_str(), 1);
	}
	void TearDown() override {
		EXPECT_TRUE(removeTree(dir));
	}

	// Starts the client with its standard output and error going to `out`.
	int start(std::vector<const char *> args) {
		args.insert(args.begin(), CLIENT_PROGRAM);
		args.push_back(nullptr);
		return spawnWithOutput(out, args.data());
	}
	// The exit code, or -1 when it did not end within ms (it is killed then).
	static int finish(int pid, uint32_t ms) {
		int status = 0;
		const uint64_t end = nowMs() + ms;
		while (waitpid(pid, &status, WNOHANG) == 0) {
			if (nowMs() > end) {
				kill(pid, SIGKILL);
				waitpid(pid, &status, 0);
				return -1;
			}
			usleep(10000);
		}
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}
	static bool windowShown(const char *title) {
		const std::string cmd = std::string("xdotool search --name '") + title + "' > /dev/null 2>&1";
		return system(cmd.c_str()) == 0;
	}
	// Whether the client's window appeared while it ran. A sanitized client on a loaded machine may take
	// minutes to show it, so there is no deadline of its own: the test's time-out ends a client that
	// hangs, and one that ended without a window fails at once. The child is left to finish() to reap.
	static bool windowShownWhileRunning(int pid, const char *title) {
		for (;;) {
			if (windowShown(title)) return true;
			siginfo_t info{};
			if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) return false;
			usleep(100000);
		}
	}
};

TEST_F(Program, VersionPrintsItsTextWithoutAWindowOrTheDataDirectory) {
	const std::string data = dir + "/never";
	setenv("SKYVARA_DIR", data.c_str(), 1);
	unsetenv("DISPLAY");   // a window could not open
	for (const char *arg : {"-version", "--version"}) {
		const int pid = start({"-playerName=x", arg, "-savegame=w"});
		ASSERT_NE(pid, PROCESS_NONE);
		EXPECT_EQ(finish(pid, 10000), 0);
		const std::string text = readFile(out);
		EXPECT_EQ(text.rfind("Skyvara Pre-Alpha\nVersion:   ", 0), 0u) << text;
		EXPECT_NE(text.find("\nBuilddate: "), std::string::npos);
		EXPECT_NE(text.find("\nCommit:    "), std::string::npos);
		EXPECT_NE(text.find("\n\nAttribution:\nSkyvara uses the following libraries."), std::string::npos);
		EXPECT_FALSE(exists(data));
	}
}

TEST_F(Program, ADataDirectoryThatCannotBeEnteredEndsTheStartBeforeTheWindow) {
	unsetenv("DISPLAY");   // a window could not open: the start must end before it tries
	tempWorkDir work("client-cwd");   // where the client would have gone on and saved
	ASSERT_TRUE(work.entered());
	const std::string file = dir + "/file";
	ASSERT_TRUE(writeFile(file, "x"));
	struct Row {
		std::string dataDir;
		const char *why;
	} rows[] = {
		{dir + "/absent", "No such file or directory"},
		{file, "Not a directory"},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.dataDir);
		setenv("SKYVARA_DIR", r.dataDir.c_str(), 1);
		const int pid = start({"-playerName=x", "-savegame=w"});
		ASSERT_NE(pid, PROCESS_NONE);
		EXPECT_EQ(finish(pid, 10000), 1);
		const std::string text = readFile(out);
		EXPECT_NE(text.find("SKYVARA_DIR='" + r.dataDir + "': " + r.why + "\n"), std::string::npos) << text;
		EXPECT_EQ(text.find("SDL"), std::string::npos) << text;
	}
	EXPECT_FALSE(exists(dir + "/absent"));
	EXPECT_TRUE(std::filesystem::is_empty(work.path));
	EXPECT_TRUE(work.leave());
}

TEST_F(Program, OpensItsWindowRunsFramesAndQuitsCleanlyOnATermination) {
	ASSERT_NE(getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
	const int pid = start({"-playerName=ci", "-noSave"});
	ASSERT_NE(pid, PROCESS_NONE);
	ASSERT_TRUE(windowShownWhileRunning(pid, "ci - Skyvara")) << readFile(out);
	kill(pid, SIGTERM);   // read by the frame loop: only a running loop ends by it
	EXPECT_EQ(finish(pid, 20000), 0);
	const std::string text = readFile(out);
	EXPECT_NE(text.find("[CLI] Exiting cleanly\n"), std::string::npos) << text;
	EXPECT_FALSE(exists(dir + "/data/client.lum"));
}

TEST_F(Program, SingleplayerStartsTheServerChildWhichNeverOutlivesTheClient) {
	ASSERT_NE(getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
	ASSERT_EQ(symlink(CHILD_PROGRAM, (dir + "/bin/skyvara-server").c_str()), 0);
	// The stand-in never listens: the client keeps waiting for it.
	setenv("FAKE_SERVER_DELAY_MS", "600000", 1);
	setenv("FAKE_SERVER_PORT", "1", 1);
	for (int how : {SIGKILL, SIGTERM}) {
		SCOPED_TRACE(how);
		const int pid = start({"-playerName=ci", "-noSave", "-savegame=test", "-worldSeed=4660"});
		ASSERT_NE(pid, PROCESS_NONE);
		std::vector<int> servers;
		ASSERT_TRUE(waitFor([&] { return !(servers = childrenNamed(pid, "skyvara-server")).empty(); }, 30000))
			<< readFile(out);
		ASSERT_EQ(servers.size(), 1u);
		const std::vector<std::string> expect = {dir + "/bin/skyvara-server", "-singleplayer", "-worldSeed=4660",
		                                         "-savegame=test"};
		// The name changes a moment before the new arguments are in place.
		const std::string cmdline = "/proc/" + std::to_string(servers[0]) + "/cmdline";
		EXPECT_TRUE(waitFor([&] { return !readFile(cmdline).empty(); }, 5000));
		std::vector<std::string> cmd = splitNul(readFile(cmdline));
		// Last, a port of its own: never the one every dedicated server uses.
		ASSERT_EQ(cmd.size(), expect.size() + 1);
		EXPECT_EQ(cmd.back().rfind("-port=", 0), 0u) << cmd.back();
		const int port = atoi(cmd.back().c_str() + 6);
		EXPECT_GT(port, 0);
		EXPECT_LT(port, 65536);
		EXPECT_NE(port, 6309);
		cmd.pop_back();
		EXPECT_EQ(cmd, expect);
		kill(pid, how);
		// A killed client takes its child along; a terminated one ends it itself.
		const int code = finish(pid, 30000);
		if (how == SIGTERM) {
			EXPECT_EQ(code, 0);
		}
		EXPECT_TRUE(waitFor([&] { return !alive(servers[0]); }, 10000));
	}
}

// A click as a person makes it: the button held for 400 ms, so that a frame sees it down even when the
// software renderer is slow.
void clickAt(const std::string &win, int x, int y) {
	const std::string at = "xdotool mousemove --window " + win + " " + std::to_string(x) + " " + std::to_string(y);
	system((at + " mousedown 1 sleep 0.4 mouseup 1").c_str());
}
bool blueish(long rgb) { return rgb >= 0 && (rgb & 0xFF) > ((rgb >> 16) & 0xFF) + 40; }
// Grey (the buttons' and fields' colours), as opposed to the bluish background and the panels over it.
bool grey(long rgb, int below) {
	if (rgb < 0) return false;
	const int r = int(rgb >> 16) & 0xFF, b = int(rgb & 0xFF);
	return r - b < 8 && b - r < 8 && r < below;
}

TEST_F(Program, StartsAtTheMainMenuWithTheLogoAndItsNewGameStartsAWorld) {
	ASSERT_NE(getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
	ASSERT_EQ(symlink(CHILD_PROGRAM, (dir + "/bin/skyvara-server").c_str()), 0);
	setenv("FAKE_SERVER_DELAY_MS", "600000", 1);   // the stand-in never listens: the game waits for it
	setenv("FAKE_SERVER_PORT", "1", 1);
	const int pid = start({});   // no options at all, as a new player starts it
	ASSERT_NE(pid, PROCESS_NONE);
	ASSERT_TRUE(windowShownWhileRunning(pid, "Skyvara")) << readFile(out);
	const std::string win = firstLineOf("xdotool search --name 'Skyvara' | head -1");
	ASSERT_FALSE(win.empty());
	system(("xdotool mousemove --window " + win + " 790 590").c_str());   // the pointer off the logo
	const std::string shot = dir + "/shot.png";
	// The main menu slid open with "Singleplayer" focused (window 800 x 600, the menu 288 wide at the right),
	// and the logo, a 300-pixel square centred at (272, 300), is drawn over the plain background.
	EXPECT_TRUE(waitFor([&] { return screenGrab(win, shot) && blueish(screenPixelAt(shot, 536, 40)); }, 60000, 200))
		<< std::hex << screenPixelAt(shot, 536, 40) << "\n" << readFile(out);
	EXPECT_GT(screenColoursIn(shot, 122, 150, 300, 300), 32);
	EXPECT_LT(screenColoursIn(shot, 440, 500, 60, 60), 4);   // background only

	// Singleplayer, New Game, a name and a seed: the server starts with them. A press and its release land
	// on a button that slides in under the pointer, since the menus open leftward and the forms upward.
	// The singleplayer menu (nearly) open: its rule, above "New Game", has reached x = 536 where "Singleplayer"
	// was. A loaded machine can draw so few frames that a click lands before the button has settled under
	// the pointer: the click is repeated until the menu answers.
	const auto singleplayerOpen = [&] {
		if (!screenGrab(win, shot)) return false;
		const long panel = screenPixelAt(shot, 536, 40), rule = screenPixelAt(shot, 536, 47);
		return grey(panel, 0x60) && grey(rule, 0x60) && rule != panel;
	};
	bool opened = false;
	for (int tries = 0; tries < 6 && !opened; tries++) {
		clickAt(win, 640, 48);
		system(("xdotool mousemove --window " + win + " 10 590").c_str());
		opened = waitFor(singleplayerOpen, 10000, 200);
	}
	ASSERT_TRUE(opened);
	clickAt(win, 640, 96);
	system(("xdotool mousemove --window " + win + " 10 590").c_str());
	// The form at the bottom edge, with its name field (dark grey) focused.
	ASSERT_TRUE(waitFor([&] { return screenGrab(win, shot) && grey(screenPixelAt(shot, 290, 476), 0x40); }, 60000, 200));
	system("xdotool type --delay 60 'My World'");
	system("xdotool key --delay 100 Return");
	system("xdotool type --delay 60 abc");
	system("xdotool key --delay 100 Return");
	std::vector<int> servers;
	ASSERT_TRUE(waitFor([&] { return !(servers = childrenNamed(pid, "skyvara-server")).empty(); }, 30000))
		<< readFile(out);
	const std::string cmdline = "/proc/" + std::to_string(servers[0]) + "/cmdline";
	EXPECT_TRUE(waitFor([&] { return !readFile(cmdline).empty(); }, 5000));
	std::vector<std::string> cmd = splitNul(readFile(cmdline));
	ASSERT_GE(cmd.size(), 4u);
	EXPECT_EQ(cmd[2], "-worldSeed=65449");   // the SHA-1 of "abc"
	EXPECT_EQ(cmd[3], "-savegame=My World");
	kill(pid, SIGTERM);
	EXPECT_EQ(finish(pid, 30000), 0);
}

TEST_F(Program, MissingServerProgramIsReportedAtOnce) {
	ASSERT_NE(getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
	const int pid = start({"-playerName=ci", "-noSave", "-savegame=test"});
	ASSERT_NE(pid, PROCESS_NONE);
	EXPECT_TRUE(waitFor([&] { return readFile(out).find("Couldn't find server executable\n") != std::string::npos; },
	                    30000))
		<< readFile(out);
	kill(pid, SIGTERM);
	EXPECT_EQ(finish(pid, 20000), 0);
}

} // namespace
