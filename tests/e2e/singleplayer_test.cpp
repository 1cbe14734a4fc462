// Two singleplayer games of different worlds at once on one machine, each with the real client and the real
// server program: every client starts its own child on a port of its own (never the one dedicated servers
// use, so whatever listens there is never joined), talks to that child alone, and plays and saves its own
// world in its own data folder.
#include "common/platform/process.h"
#include "tests/support/process.h"
#include "tests/support/serverproc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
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

namespace {

struct game {
	const char *savegame, *seed, *player;
	tempDir home{"sp-pair"};
	int pid = PROCESS_NONE, child = PROCESS_NONE, port = 0;
	std::string log() const { return home.path + "/out.txt"; }
	std::string save() const { return home.path + "/data/save/" + savegame; }
	game(const char *s, const char *w, const char *p) : savegame(s), seed(w), player(p) {}
};

// The client with its own data folder and home (the environment is copied at the start).
int startClient(game *g) {
	if (mkdir((g->home.path + "/data").c_str(), 0755) != 0) return PROCESS_NONE;
	setenv("SKYVARA_DIR", (g->home.path + "/data").c_str(), 1);
	setenv("HOME", g->home.path.c_str(), 1);
	const std::string save = std::string("-savegame=") + g->savegame, seed = std::string("-worldSeed=") + g->seed,
	                  name = std::string("-playerName=") + g->player;
	const char *const argv[] = {CLIENT_PROGRAM, save.c_str(), seed.c_str(), name.c_str(), nullptr};
	return spawnWithOutput(g->log(), argv);
}

TEST(E2E, TwoSingleplayerGamesOfDifferentWorldsRunAtOnce) {
	ASSERT_NE(getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	setenv("PATH", (std::string(SERVER_DIR) + ":/usr/bin:/bin").c_str(), 1);
	game games[2] = {{"alpha", "1111", "one"}, {"beta", "2222", "two"}};
	for (game &g : games) {
		g.pid = startClient(&g);
		ASSERT_NE(g.pid, PROCESS_NONE);
	}

	for (game &g : games) {
		SCOPED_TRACE(g.savegame);
		std::vector<int> children;
		ASSERT_TRUE(waitFor([&] { return !(children = childrenNamed(g.pid, "skyvara-server")).empty(); }, 30000))
			<< readFile(g.log());
		g.child                   = children[0];
		const std::string cmdline = "/proc/" + std::to_string(g.child) + "/cmdline";
		std::vector<std::string> cmd;
		ASSERT_TRUE(waitFor([&] { return (cmd = splitNul(readFile(cmdline))).size() == 5; }, 5000));
		EXPECT_EQ(cmd[2], std::string("-worldSeed=") + g.seed);
		EXPECT_EQ(cmd[3], std::string("-savegame=") + g.savegame);
		ASSERT_EQ(cmd[4].rfind("-port=", 0), 0u) << cmd[4];
		g.port = atoi(cmd[4].c_str() + 6);
		EXPECT_NE(g.port, 6309);
	}
	EXPECT_NE(games[0].port, games[1].port);

	for (game &g : games) {
		SCOPED_TRACE(g.savegame);
		// Each client is connected to its own child, and each child's world gets its player: the server
		// saves a playing player's file every couple of seconds.
		EXPECT_TRUE(waitFor([&] { return serverProcConnectedTo(g.pid, g.port); }, 60000)) << readFile(g.log());
		EXPECT_TRUE(waitFor([&] { return !readFile(g.save() + "/" + g.player + ".player").empty(); }, 60000))
			<< readFile(g.log());
		EXPECT_NE(readFile(g.save() + "/world.global").find(std::string("WorldSeed ") + g.seed + "\n"),
		          std::string::npos);
	}
	// Nobody strayed into the other world.
	EXPECT_TRUE(readFile(games[0].save() + "/two.player").empty());
	EXPECT_TRUE(readFile(games[1].save() + "/one.player").empty());

	for (game &g : games) kill(g.pid, SIGTERM);
	for (game &g : games) {
		SCOPED_TRACE(g.savegame);
		int status = 0;
		ASSERT_TRUE(waitFor([&] { return waitpid(g.pid, &status, WNOHANG) == g.pid; }, 60000)) << readFile(g.log());
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(g.log());
		EXPECT_TRUE(waitFor([&] { return !alive(g.child); }, 10000));
	}
}

} // namespace
