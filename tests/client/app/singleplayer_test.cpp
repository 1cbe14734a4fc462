// A new singleplayer world end to end under Xvfb with the real server program: the client starts its
// server child on a port of its own and joins it there, the world appears on screen, and a termination says
// goodbye, ends the child and leaves the world saved. Prints the time from start to the first picture with
// terrain.
#include "common/platform/process.h"
#include "tests/support/process.h"
#include "tests/support/serverproc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef CLIENT_PROGRAM
#error "CLIENT_PROGRAM names the client"
#endif
#ifndef SERVER_DIR
#error "SERVER_DIR holds the server program"
#endif
#ifndef SHOT_DIR
#error "SHOT_DIR keeps the screenshots"
#endif

namespace {

// A picture of the client's window (found by its title), written to png.
bool screenshot(const std::string &png) {
	const std::string id = firstLineOf("xdotool search --name 'ci - Skyvara' 2>/dev/null");
	if (id.empty()) return false;
	return system(("import -window " + id + " '" + png + "' > /dev/null 2>&1").c_str()) == 0;
}

// Terrain on screen: the sky alone is one flat colour (with at most a sun), the world hundreds of colours
// over a good part of the picture.
bool showsTerrain(const std::string &png) {
	const int colours = atoi(firstLineOf("convert '" + png + "' -format %k info: 2>/dev/null").c_str());
	const int pixels  = atoi(firstLineOf("convert '" + png + "' -format '%[fx:w*h]' info: 2>/dev/null").c_str());
	FILE *p           = popen(("convert '" + png + "' -format %c histogram:info:- 2>/dev/null").c_str(), "r");
	if (!p) return false;
	long most = 0;
	char line[512];
	while (fgets(line, sizeof line, p)) most = std::max(most, atol(line));
	pclose(p);
	return pixels > 0 && colours >= 16 && most * 100 < static_cast<long>(pixels) * 98;
}

TEST(Singleplayer, ANewWorldIsShownAndSavedAndTheServerEndsWithTheClient) {
	ASSERT_NE(getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
	const tempDir tmp("singleplayer");
	const std::string &dir = tmp.path;
	ASSERT_FALSE(dir.empty());
	ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
	setenv("SKYVARA_DIR", (dir + "/data").c_str(), 1);
	setenv("HOME", dir.c_str(), 1);
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	setenv("PATH", (std::string(SERVER_DIR) + ":/usr/bin:/bin").c_str(), 1);
	const std::string out = dir + "/out.txt";

	// A fixed seed: the view from the spawn point, and the time of day, are the same on every run (a seed
	// from the clock can put the player at an island's edge facing the empty sky at night).
	const char *const argv[] = {CLIENT_PROGRAM, "-savegame=test", "-playerName=ci", "-worldSeed=4660", nullptr};
	const uint64_t start = nowMs();
	const int pid        = spawnWithOutput(out, argv);
	ASSERT_NE(pid, PROCESS_NONE);

	std::vector<int> servers;
	ASSERT_TRUE(waitFor([&] { return !(servers = childrenNamed(pid, "skyvara-server")).empty(); }, 30000))
		<< readFile(out);
	// The name changes a moment before the new arguments are in place.
	const std::string cmdline = "/proc/" + std::to_string(servers[0]) + "/cmdline";
	EXPECT_TRUE(waitFor([&] { return !readFile(cmdline).empty(); }, 5000));
	const std::vector<std::string> cmd = splitNul(readFile(cmdline));
	ASSERT_EQ(cmd.size(), 5u);
	EXPECT_EQ(cmd[0], std::string(SERVER_DIR) + "/skyvara-server");
	EXPECT_EQ(cmd[1], "-singleplayer");
	EXPECT_EQ(cmd[2], "-worldSeed=4660");
	EXPECT_EQ(cmd[3], "-savegame=test");
	ASSERT_EQ(cmd[4].rfind("-port=", 0), 0u) << cmd[4];
	const int port = atoi(cmd[4].c_str() + 6);
	EXPECT_NE(port, 6309);
	// Whatever listens on the usual port, the client talks to its own child, which only this machine reaches.
	EXPECT_TRUE(waitFor([&] { return serverProcConnectedTo(pid, port); }, 60000)) << readFile(out);
	EXPECT_EQ(serverProcListenAddress(port), "127.0.0.1");

	const std::string shot = std::string(SHOT_DIR) + "/singleplayer.png";
	uint64_t terrainAt     = 0;
	EXPECT_TRUE(waitFor(
		[&] {
			if (!screenshot(shot) || !showsTerrain(shot)) return false;
			terrainAt = nowMs();
			return true;
		},
		60000, 100))
		<< readFile(out);
	if (terrainAt) printf("[ MEASURE  ] start to the first frame with terrain: %llu ms\n",
	                      static_cast<unsigned long long>(terrainAt - start));

	// A later picture, once the chunks have faded in, for a person to look at.
	usleep(5000 * 1000);
	screenshot(std::string(SHOT_DIR) + "/singleplayer-later.png");

	kill(pid, SIGTERM);
	int status = 0;
	ASSERT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60000)) << readFile(out);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	const std::string text = readFile(out);
	EXPECT_NE(text.find("[CLI] Goodbye"), std::string::npos) << text;
	EXPECT_NE(text.find("[CLI] Exiting cleanly\n"), std::string::npos) << text;
	EXPECT_FALSE(alive(servers[0]));
	EXPECT_TRUE(childrenNamed(pid, "skyvara-server").empty());

	const std::string save = dir + "/data/save/test";
	struct stat st;
	EXPECT_EQ(stat((save + "/world.global").c_str(), &st), 0);
	EXPECT_NE(readFile(save + "/world.global").find("WorldSeed 4660\n"), std::string::npos);
	EXPECT_EQ(stat((save + "/ci.player").c_str(), &st), 0);
	int chunks = 0;
	if (DIR *d = opendir(save.c_str())) {
		while (dirent *e = readdir(d)) {
			const std::string n = e->d_name;
			if (n.size() > 6 && n.compare(n.size() - 6, 6, ".chunk") == 0) chunks++;
		}
		closedir(d);
	}
	EXPECT_GT(chunks, 0);
	EXPECT_TRUE(removeTree(dir));
}

} // namespace
