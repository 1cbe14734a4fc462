// The real server on a savegame folder that refuses the files of the spawn area and of one player: players
// come and go (each leave forces a save of every chungus), yet the error output stays a few lines, and
// SIGTERM ends with the unsaved exit code and says what was not written.
#include "common/platform/exitcode.h"
#include "tests/support/serverproc.h"
#include "tests/support/testclient.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr int MSG_MS = 20000;

bool join(testClient *c, int port, const char *name) {
	msgPlayerPos pos;
	return testClientConnect(c, (uint16_t)port, name) && testClientWaitMsg(c, MSG_PLAYER_POS, &pos, MSG_MS);
}

// Waits for the chat line text on c.
bool waitChat(testClient *c, const char *text) {
	for (int i = 0; i < 50; i++) {
		msgChat chat;
		if (!testClientWaitMsg(c, MSG_CHAT, &chat, MSG_MS)) return false;
		if (strcmp(chat.text, text) == 0) return true;
	}
	return false;
}

TEST(ServerUnsaved, ARefusingFolderKeepsTheLogShortAndTheExitCodeSaysWhatWasLost) {
	tempDir dir;
	const std::string save = dir.path + "/save/stuck";
	fs::create_directories(save);
	// A folder where each atomic write puts its temporary file: the write fails, for root as well.
	for (int x = 127; x <= 129; x++)
		for (int y = 1; y <= 3; y++)
			for (int z = 127; z <= 129; z++) {
				char name[32];
				snprintf(name, sizeof name, "/%02X%02X%02X.chunk.tmp", x, y, z);
				fs::create_directory(save + name);
			}
	fs::create_directory(save + "/Stuck.player.tmp");

	serverProc s;
	const int port = serverProcFreePort();
	ASSERT_TRUE(serverProcStartServing(&s, dir.path, {"-port=" + std::to_string(port), "-worldSeed=4242",
	                                                  "-savegame=stuck"}))
	    << s.err;
	testClient stuck;
	ASSERT_TRUE(join(&stuck, port, "Stuck")) << stuck.error;
	for (const char *name : {"Visitor1", "Visitor2", "Visitor3"}) {
		testClient v;
		ASSERT_TRUE(join(&v, port, name)) << v.error;
		testClientClose(&v);
		ASSERT_TRUE(waitChat(&stuck, (std::string(name) + "[1] left").c_str()));
	}
	serverProcSignal(&s, SIGTERM);
	EXPECT_EQ(serverProcWaitExit(&s, 30000), EXITCODE_UNSAVED) << s.err;

	EXPECT_NE(s.err.find("[SRV] Exiting with unsaved data: 27 chungus file(s) and 1 player file(s) could not be "
	                     "written"),
	          std::string::npos)
	    << s.err;
	EXPECT_EQ(s.out.find("Exiting cleanly"), std::string::npos);
	// Every forced save tried the 27 files again; a line per try would be well over a hundred.
	std::istringstream err(s.err);
	int lines = 0, reports = 0;
	for (std::string l; std::getline(err, l);) {
		lines++;
		reports += l.find("[SRV] Could not write ") == 0;
	}
	EXPECT_GE(reports, 1);
	EXPECT_LE(reports, 3) << s.err;
	EXPECT_LE(lines, 10) << s.err;
	EXPECT_TRUE(fs::exists(save + "/world.global"));   // what the folder takes is still written
	EXPECT_TRUE(fs::exists(save + "/Visitor1.player"));
}

}   // namespace
