// A fresh world whose data directory is a temporary folder holding "save/test/", removed afterwards, with
// every being pool emptied and the world's clock (bigchungusClock) moved by hand through clockMs.
#pragma once
#include "world_fixture.h"

#include "common/platform/clock.h"

#include "common/game/animal.h"
#include "common/game/being.h"
#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"
#include "common/game/util.h"
#include "server/sim/itemdrop.h"
#include "server/world/savefile.h"
#include "server/sim/worldstartup.h"
#include "tests/support/process.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class SaveTest : public WorldTest {
protected:
	std::unique_ptr<tempWorkDir> dataDir;   // the working directory while the test runs
	static inline uint64_t clockMs = 0;
	static uint64_t testClock() { return clockMs; }

	// Safe to call again inside a test: the previous folder goes first.
	void SetUp() override {
		if (dataDir) TearDown();
		WorldTest::SetUp();
		clockMs         = 1000000000;
		bigchungusClock = testClock;
		dataDir = std::make_unique<tempWorkDir>("skyvara-save");
		ASSERT_TRUE(dataDir->entered());
		ASSERT_EQ(mkdir("save", 0755), 0);
		ASSERT_EQ(mkdir("save/test", 0755), 0);
		strcpy(optionSavegame, "test");
		worldStartup(optionWorldSeed, false);
	}
	void TearDown() override {
		if (dataDir) {
			const bool left = dataDir->leave();
			dataDir.reset();
			ASSERT_TRUE(left);
		}
		optionSavegame[0] = 0;
		bigchungusClock   = platformMonoMs;
	}

	// A chungus entered into the world table without generating it, as after an access.
	static chungus *makeChungus(int x, int y, int z) {
		chungus *c                = chungusNew((uint8_t)x, (uint8_t)y, (uint8_t)z);
		world.chungi[x][y][z]      = c;
		return c;
	}
	static bool exists(const std::string &path) {
		struct stat st;
		return stat(path.c_str(), &st) == 0;
	}
	static std::string chunkPath(int x, int y, int z) {
		char buf[64];
		snprintf(buf, sizeof buf, "save/test/%02X%02X%02X.chunk", x, y, z);
		return buf;
	}
	// A folder where the atomic write of path puts its temporary file: every write of path fails, even as
	// root, until unblock.
	static bool block(const std::string &path) { return mkdir((path + ".tmp").c_str(), 0755) == 0; }
	static bool unblock(const std::string &path) { return rmdir((path + ".tmp").c_str()) == 0; }
};
