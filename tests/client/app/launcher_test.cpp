// The singleplayer launcher with a stand-in server program: where the program is found, the command line
// it gets (checked in /proc as well) with a port of its own, joining once it listens, leaving, a child that
// ends under a running game (even with a stranger answering on its port), and every way a start can fail.
#include "client/app/client.h"
#include "client/app/launcher.h"
#include "client/app/network.h"
#include "client/app/options.h"
#include "client/game/world.h"
#include "common/game/being.h"
#include "common/platform/process.h"
#include "common/platform/socket.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef CHILD_PROGRAM
#error "CHILD_PROGRAM names the test child"
#endif

namespace {

// A socket bound to a port below the range the kernel hands out for port 0, without address reuse: while
// it is held nobody else can listen there, so a connection to the port is refused for certain.
int bindUnusedPort(uint16_t *port) {
	for (uint32_t i = 0; i < 1000; i++) {
		const uint16_t p = static_cast<uint16_t>(20000 + (static_cast<uint32_t>(getpid()) * 7 + i * 131) % 12000);
		socketOwner s(socket(AF_INET, SOCK_STREAM, 0));
		sockaddr_in a{};
		a.sin_family      = AF_INET;
		a.sin_port        = htons(p);
		a.sin_addr.s_addr = htonl(INADDR_ANY);
		if (bind(s.fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
			*port = p;
			return s.release();
		}
	}
	return SOCKET_NONE;
}

// A port nobody uses right now, for a stand-in server to listen on.
uint16_t freePort() {
	uint16_t port = 0;
	socketOwner s(bindUnusedPort(&port));
	return port;
}

// The port a connected socket talks to.
uint16_t peerPort(int fd) {
	sockaddr_in a{};
	socklen_t len = sizeof a;
	if (getpeername(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) return 0;
	return ntohs(a.sin_port);
}

struct Launcher : testing::Test {
	std::string root, argsFile;
	char oldCwd[4096];
	std::string oldPath;

	std::string mkdirIn(const char *name) {
		const std::string d = root + "/" + name;
		mkdir(d.c_str(), 0755);
		return d;
	}
	// The stand-in as "skyvara-server" in dir.
	std::string installServer(const std::string &dir) {
		const std::string p = dir + "/skyvara-server";
		remove(p.c_str());
		EXPECT_EQ(symlink(CHILD_PROGRAM, p.c_str()), 0);
		return p;
	}

	void SetUp() override {
		root = makeTempDir("launcher");
		ASSERT_FALSE(root.empty());
		ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
		ASSERT_EQ(chdir(mkdirIn("cwd").c_str()), 0);
		if (const char *p = getenv("PATH")) oldPath = p;
		setenv("PATH", mkdirIn("empty").c_str(), 1);
		argsFile = root + "/args";
		setenv("FAKE_SERVER_ARGS", argsFile.c_str(), 1);
		unsetenv("FAKE_SERVER_EXIT");
		unsetenv("FAKE_SERVER_STAY");
		setenv("FAKE_SERVER_DELAY_MS", "0", 1);
		beingListEntryInit();
		worldInit();
		clientNetworkReset();
		optionsReset();
		launcherReset();
		optionExecPath[0] = 0;
		gameRunning = singleplayer = 0;
		// Nothing listens on the multiplayer port: a singleplayer game that joined it would fail.
		clientServerPort = freePort();
		unsetenv("FAKE_SERVER_PORT");   // the stand-in listens on the -port= it is given
		clientOpenMainMenu = clientConnectionEnded;
		launcherQuitWaitMs = 3000;
		launcherTermWaitMs = 3000;
	}
	void TearDown() override {
		clientNetworkReset();
		launcherReset();
		EXPECT_EQ(chdir(oldCwd), 0);
		setenv("PATH", oldPath.c_str(), 1);
		EXPECT_TRUE(removeTree(root));
	}

	// Runs the launcher's per-frame step until the connection exists or the game ended.
	void pumpUntilSettled(uint32_t ms = 10000) {
		const uint64_t end = nowMs() + ms;
		while (singleplayerConnecting() && nowMs() < end) {
			singleplayerUpdate();
			usleep(5000);
		}
	}
	// Runs the frame's launcher step and network exchange (each when asked for) until the game is over.
	void pumpUntilOver(bool watch, bool exchange, uint32_t ms = 10000) {
		const uint64_t end = nowMs() + ms;
		while ((singleplayerConnecting() || serverSocket != SOCKET_NONE) && nowMs() < end) {
			if (watch || singleplayerConnecting()) singleplayerUpdate();
			if (exchange) clientTranceive();
			usleep(5000);
		}
	}
};

TEST_F(Launcher, FindsTheServerProgramInTheDirectoryCwdThenOwnDirectoryThenPath) {
	const std::string cwd = root + "/cwd", own = mkdirIn("own");
	const std::string p1 = mkdirIn("p1"), p2 = mkdirIn("p2"), p3 = mkdirIn("p3");
	// Not executable: skipped on the way.
	std::ofstream(p2 + "/skyvara-server") << "text";
	const std::string pathList = p1 + ":" + p2 + "::" + p3;

	struct Case {
		bool inCwd, inOwn, inP3;
		std::string expect;
	} cases[] = {
		{true, true, true, cwd + "/skyvara-server"},
		{false, true, true, own + "/skyvara-server"},
		{false, false, true, p3 + "/skyvara-server"},
		{false, false, false, ""},
	};
	for (const Case &c : cases) {
		launcherReset();
		for (const std::string &d : {cwd, own, p3}) remove((d + "/skyvara-server").c_str());
		if (c.inCwd) installServer(cwd);
		if (c.inOwn) installServer(own);
		if (c.inP3) installServer(p3);
		snprintf(optionExecPath, sizeof optionExecPath, "%s", own.c_str());
		setenv("PATH", pathList.c_str(), 1);
		const char *found = clientGetServerExecutable();
		EXPECT_EQ(found ? std::string(found) : std::string(), c.expect);
	}
	// Nothing is remembered after a miss; a hit is remembered even after the file goes.
	installServer(p3);
	ASSERT_NE(clientGetServerExecutable(), nullptr);
	remove((p3 + "/skyvara-server").c_str());
	ASSERT_NE(clientGetServerExecutable(), nullptr);
	EXPECT_EQ(std::string(clientGetServerExecutable()), p3 + "/skyvara-server");
	launcherReset();
	unsetenv("PATH");
	optionExecPath[0] = 0;
	EXPECT_EQ(clientGetServerExecutable(), nullptr);
}

TEST_F(Launcher, WorldNamesThatCouldLeaveTheSaveFolderAreRefused) {
	struct Case {
		const char *name;
		bool ok;
	} cases[] = {
		{"test", true},        {"My World 2", true}, {"a.b", true},       {"", true},
		{"../x", false},       {"a/b", false},       {"a\\b", false},     {"c:", false},
		{".", false},          {"..", false},        {".hidden", false},  {"tab\there", false},
		{"new\nline", false},  {"del\x7f", false},
	};
	for (const Case &c : cases) EXPECT_EQ(savegameNameProblem(c.name) == nullptr, c.ok) << c.name;
}

TEST_F(Launcher, StartsTheServerWithItsArgumentsJoinsOnceItListensAndLetsItQuitOnLeaving) {
	const std::string exe = installServer(root + "/cwd");
	setenv("FAKE_SERVER_DELAY_MS", "300", 1);   // comes up late: the first attempts are refused
	snprintf(optionSavegame, sizeof optionSavegame, "My World");
	// Joined within the start, which waits for the child to listen; or, not waiting there, by the frames.
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		remove(argsFile.c_str());
		optionWorldSeed      = 0;
		launcherListenWaitMs = round == 0 ? 5000 : 0;
		const uint64_t start = nowMs();
		startSingleplayer();
		EXPECT_EQ(singleplayerConnecting(), round == 1);
		EXPECT_EQ(serverSocket != SOCKET_NONE, round == 0);
		EXPECT_EQ(gameRunning, 1);
		EXPECT_EQ(singleplayer, 1);
		ASSERT_EQ(spSpawned, 1);
		const int pid = singlePlayerPID;
		ASSERT_NE(pid, PROCESS_NONE);
		EXPECT_GE(optionWorldSeed, 0);
		EXPECT_LE(optionWorldSeed, 65535);
		EXPECT_STREQ(serverName, "127.0.0.1");

		startSingleplayerServer();   // while one runs: nothing
		EXPECT_EQ(singlePlayerPID, pid);

		// A port of its own from the kernel, never the multiplayer one.
		const uint16_t port = clientSingleplayerPort;
		EXPECT_NE(port, 0);
		EXPECT_NE(port, CLIENT_SERVER_PORT);
		EXPECT_NE(port, clientServerPort);

		pumpUntilSettled();
		ASSERT_NE(serverSocket, SOCKET_NONE);
		EXPECT_GE(nowMs() - start, 250u);   // joined after the late listen, by retrying
		EXPECT_EQ(peerPort(serverSocket), port);
		const std::vector<std::string> expect = {exe, "-singleplayer",
		                                         "-worldSeed=" + std::to_string(optionWorldSeed),
		                                         "-savegame=My World", "-port=" + std::to_string(port)};
		EXPECT_EQ(splitNul(readFile(argsFile)), expect);
		EXPECT_EQ(splitNul(readFile("/proc/" + std::to_string(pid) + "/cmdline")), expect);

		// Leaving the game: the server quits by itself once its player is gone and is reaped; that is no
		// error, and the next game is free to join elsewhere.
		clientFree();
		EXPECT_EQ(gameRunning, 0);
		EXPECT_EQ(spSpawned, 0);
		EXPECT_EQ(singlePlayerPID, PROCESS_NONE);
		EXPECT_EQ(clientSingleplayerPort, 0);
		EXPECT_STREQ(clientLastError, "");
		EXPECT_NE(kill(pid, 0), 0);
		EXPECT_EQ(errno, ESRCH);
	}
}

TEST_F(Launcher, AServerThatEndsDuringTheGameEndsItWithAMessage) {
	installServer(root + "/cwd");
	snprintf(optionSavegame, sizeof optionSavegame, "w");
	// Noticed by the launcher's watch over the child, or first by the connection the dying child closes.
	for (const bool watch : {true, false}) {
		SCOPED_TRACE(watch ? "watch" : "connection");
		launcherReset();
		clientNetworkReset();
		clientOpenMainMenu = clientConnectionEnded;
		startSingleplayer();
		pumpUntilSettled();
		ASSERT_NE(serverSocket, SOCKET_NONE);
		ASSERT_EQ(kill(singlePlayerPID, SIGKILL), 0);
		testing::internal::CaptureStderr();
		pumpUntilOver(watch, !watch);
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(serverSocket, SOCKET_NONE);
		EXPECT_EQ(gameRunning, 0);
		EXPECT_EQ(spSpawned, 0);
		EXPECT_EQ(singlePlayerPID, PROCESS_NONE);
		EXPECT_STREQ(clientLastError, "The server program ended");
		EXPECT_EQ(err, "The server program ended\n");
	}
}

TEST_F(Launcher, AStrangerOnTheChildsPortIsNeverPlayed) {
	// Between the launcher freeing the port and the child binding it another program takes it: the
	// child cannot listen and ends, and the game with it, whoever answered meanwhile.
	installServer(root + "/cwd");
	setenv("FAKE_SERVER_DELAY_MS", "300", 1);
	snprintf(optionSavegame, sizeof optionSavegame, "w");
	launcherListenWaitMs = 0;   // the stranger comes between the start and the child's bind
	startSingleplayer();
	ASSERT_EQ(spSpawned, 1);
	socketOwner stranger(socketOpenTCP());
	ASSERT_TRUE(socketSetNonBlocking(stranger.fd));
	ASSERT_TRUE(socketBindLoopback(stranger.fd, clientSingleplayerPort));
	ASSERT_TRUE(socketListenOn(stranger.fd, 4));
	testing::internal::CaptureStderr();
	pumpUntilOver(true, true);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(serverSocket, SOCKET_NONE);
	EXPECT_EQ(gameRunning, 0);
	EXPECT_EQ(singlePlayerPID, PROCESS_NONE);
	EXPECT_EQ(std::string(clientLastError).rfind("The server program ended", 0), 0u) << clientLastError;
	EXPECT_EQ(err.rfind("The server program ended", 0), 0u) << err;
	// Every connection the stranger took from the client (the probes and the join) is closed again.
	for (socketOwner taken(socketAccept(stranger.fd, nullptr)); taken.fd != SOCKET_NONE;
	     taken.fd = socketAccept(stranger.fd, nullptr)) {
		char buf[256];
		ssize_t n          = SOCKET_AGAIN;
		const uint64_t end = nowMs() + 5000;
		while ((n > 0 || n == SOCKET_AGAIN) && nowMs() < end) {
			socketWaitReadable(taken.fd, 100);
			n = socketRecv(taken.fd, buf, sizeof buf);
		}
		EXPECT_EQ(n, SOCKET_CLOSED);
		socketClose(&taken.fd);
	}
}

TEST_F(Launcher, AServerThatDoesNotQuitIsTerminatedAndReaped) {
	installServer(root + "/cwd");
	setenv("FAKE_SERVER_STAY", "1", 1);
	launcherQuitWaitMs = 200;
	snprintf(optionSavegame, sizeof optionSavegame, "w");
	startSingleplayer();
	pumpUntilSettled();
	ASSERT_NE(serverSocket, SOCKET_NONE);
	const int pid        = singlePlayerPID;
	const uint64_t start = nowMs();
	clientFree();
	EXPECT_LT(nowMs() - start, 3000u);
	EXPECT_EQ(singlePlayerPID, PROCESS_NONE);
	EXPECT_NE(kill(pid, 0), 0);
}

struct FailCase {
	const char *name;
	const char *savegame;
	bool install;
	const char *env;   // set to "1" for the stand-in
	uint32_t connectTimeoutMs;
	const char *message;
};

TEST_F(Launcher, StartsThatCannotWorkEndTheGameAtOnceWithAMessage) {
	const FailCase cases[] = {
		{"no server program", "w", false, nullptr, 30000, "Couldn't find server executable\n"},
		{"bad world name", "../w", true, nullptr, 30000,
		 "Invalid world name: no / \\ : or control bytes, no leading .\n"},
		{"server exits at once", "w", true, "FAKE_SERVER_EXIT", 30000,
		 "The server program ended before it could be joined\n"},
		{"server never listens", "w", true, "FAKE_SERVER_DELAY_MS", 400, "Server timed out\n"},
	};
	for (const FailCase &c : cases) {
		SCOPED_TRACE(c.name);
		launcherReset();
		clientNetworkReset();
		clientOpenMainMenu = clientConnectionEnded;
		remove(argsFile.c_str());
		remove((root + "/cwd/skyvara-server").c_str());
		if (c.install) installServer(root + "/cwd");
		unsetenv("FAKE_SERVER_EXIT");
		setenv("FAKE_SERVER_DELAY_MS", "0", 1);
		if (c.env) setenv(c.env, strcmp(c.env, "FAKE_SERVER_DELAY_MS") == 0 ? "60000" : "1", 1);
		launcherConnectTimeoutMs = c.connectTimeoutMs;
		launcherQuitWaitMs       = 300;
		snprintf(optionSavegame, sizeof optionSavegame, "%s", c.savegame);
		testing::internal::CaptureStderr();
		const uint64_t start = nowMs();
		startSingleplayer();
		pumpUntilSettled();
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_LT(nowMs() - start, 5000u);
		EXPECT_EQ(err, c.message);
		EXPECT_EQ(gameRunning, 0);
		EXPECT_EQ(serverSocket, SOCKET_NONE);
		EXPECT_EQ(singlePlayerPID, PROCESS_NONE);
		EXPECT_EQ(spSpawned, 0);
		if (!c.install || c.savegame[0] == '.') {
			EXPECT_TRUE(readFile(argsFile).empty());   // nothing was started
		}
	}
	unsetenv("FAKE_SERVER_EXIT");
}

TEST_F(Launcher, AMultiplayerStartIsNoSingleplayerGame) {
	EXPECT_EQ(CLIENT_SERVER_PORT, 6309);
	// After a singleplayer game, on the multiplayer port again.
	installServer(root + "/cwd");
	snprintf(optionSavegame, sizeof optionSavegame, "w");
	startSingleplayer();
	pumpUntilSettled();
	ASSERT_NE(serverSocket, SOCKET_NONE);
	clientFree();
	ASSERT_EQ(singlePlayerPID, PROCESS_NONE);

	socketOwner listener(socketListen(0, 4));
	clientServerPort = socketLocalPort(listener.fd);
	snprintf(serverName, sizeof serverName, "127.0.0.1");
	startMultiplayer();
	EXPECT_EQ(singleplayer, 0);
	EXPECT_EQ(gameRunning, 1);
	ASSERT_NE(serverSocket, SOCKET_NONE);
	EXPECT_EQ(peerPort(serverSocket), clientServerPort);
	EXPECT_EQ(spSpawned, 0);
	clientFree();
	EXPECT_EQ(gameRunning, 0);
}

} // namespace
