// The real skyvara-server from the outside: the version text with and without colours, and starts that are
// refused before anything is written: savegame names, a SKYVARA_DIR that cannot be entered, a taken port.
#include "common/platform/socket.h"
#include "tests/support/serverproc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

TEST(Program, VersionTextAndColours) {
	struct Row {
		std::vector<std::string> args;
		const char *clicolor;   // nullptr: unset
		bool escapes;
	} rows[] = {
		{{"-version"}, nullptr, false},
		{{"--version"}, "0", false},
		{{"-versionX"}, "", false},
		{{"word", "-version"}, "no", false},
		{{"-port=7000", "-version"}, "1", true},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.args.back() + " CLICOLOR=" + (r.clicolor ? r.clicolor : "(unset)"));
		tempDir dir;
		serverProc s;
		std::vector<std::pair<std::string, std::string>> env;
		if (r.clicolor) env.push_back({"CLICOLOR", r.clicolor});
		EXPECT_EQ(serverProcRun(&s, dir.path, r.args, env), 0);
		EXPECT_NE(s.out.find("Skyvara Pre-Alpha Dedicated Server"), std::string::npos) << s.out;
		EXPECT_NE(s.out.find("Version:   "), std::string::npos);
		EXPECT_NE(s.out.find("Commit:    "), std::string::npos);
		EXPECT_NE(s.out.find("Attribution:"), std::string::npos);
		EXPECT_EQ(s.out.find('\033') != std::string::npos, r.escapes);
		EXPECT_EQ(s.err.find('\033'), std::string::npos);
		EXPECT_TRUE(std::filesystem::is_empty(dir.path));   // the version writes nothing
	}
}

TEST(Program, RefusedSavegameNames) {
	for (const char *name : {"..", ".", ".hidden", "a/b", "../escape", "a\\b", "c:d", "tab\tname", "bell\x07"}) {
		SCOPED_TRACE(name);
		tempDir dir;
		serverProc s;
		EXPECT_EQ(serverProcRun(&s, dir.path, {"-port=" + std::to_string(serverProcFreePort()), std::string("-savegame=") + name}), 1);
		EXPECT_NE(s.err.find("savegame name"), std::string::npos) << s.err;
		EXPECT_EQ(s.out.find("Skyvara "), std::string::npos);
		EXPECT_TRUE(std::filesystem::is_empty(dir.path));
		for (const char c : s.err) EXPECT_TRUE(c == '\n' || (unsigned char)c >= 0x20) << "control byte printed";
	}
}

TEST(Program, ADataDirectoryThatCannotBeEnteredEndsTheStart) {
	tempDir dir;
	tempWorkDir work("srv-cwd");   // where the server would have gone on
	ASSERT_TRUE(work.entered());
	std::ofstream(dir.path + "/file") << "x";
	struct Row {
		std::string dataDir;
		const char *why;
	} rows[] = {
		{dir.path + "/absent", "No such file or directory"},
		{dir.path + "/file", "Not a directory"},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.dataDir);
		serverProc s;
		EXPECT_EQ(serverProcRun(&s, r.dataDir, {"-port=" + std::to_string(serverProcFreePort()), "-savegame=w"}), 1);
		EXPECT_NE(s.err.find("SKYVARA_DIR='" + r.dataDir + "': " + r.why), std::string::npos) << s.err;
		EXPECT_EQ(s.out.find("Listening"), std::string::npos) << s.out;
	}
	// Nothing was made, neither the folder nor anything in the working directory.
	EXPECT_FALSE(std::filesystem::exists(dir.path + "/absent"));
	EXPECT_TRUE(std::filesystem::is_empty(work.path));
	EXPECT_TRUE(work.leave());
}

TEST(Program, APortThatIsTakenEndsTheStartWithoutASavegame) {
	// Taken on every address, and on the loopback address alone (which a singleplayer server binds).
	for (const bool loopback : {false, true}) {
		SCOPED_TRACE(loopback ? "127.0.0.1" : "every address");
		socketOwner holder(socketOpenTCP());
		ASSERT_TRUE(loopback ? socketBindLoopback(holder.fd, 0) : socketBindAny(holder.fd, 0));
		ASSERT_TRUE(socketListenOn(holder.fd, 4));
		const int port = socketLocalPort(holder.fd);
		for (const char *mode : {"-worldSeed=5", "-singleplayer"}) {
			SCOPED_TRACE(mode);
			tempDir dir;
			serverProc s;
			EXPECT_EQ(serverProcRun(&s, dir.path, {"-port=" + std::to_string(port), "-savegame=w", mode}), 1);
			EXPECT_NE(s.err.find("[SRV] Bind Socket Error: 98"), std::string::npos) << s.err;
			EXPECT_EQ(s.out.find("Seed["), std::string::npos) << s.out;
			EXPECT_TRUE(std::filesystem::is_empty(dir.path));   // no "save", no savegame folder
		}
	}
}

TEST(Program, AWorldGlobalWithoutASeedEndsTheStartAndIsNotWrittenOver) {
	const char *text = "SaveFormat 1\nTime 77\nRain 3\n";
	for (const char *mode : {"-worldSeed=5", "-singleplayer"}) {
		SCOPED_TRACE(mode);
		tempDir dir;
		std::filesystem::create_directories(dir.path + "/save/w");
		const std::string global = dir.path + "/save/w/world.global";
		std::ofstream(global) << text;
		serverProc s;
		EXPECT_EQ(serverProcRun(&s, dir.path, {"-port=" + std::to_string(serverProcFreePort()), "-savegame=w", mode}), 1);
		EXPECT_NE(s.err.find("save/w/world.global"), std::string::npos) << s.err;
		EXPECT_NE(s.err.find("WorldSeed"), std::string::npos) << s.err;
		EXPECT_EQ(s.out.find("Seed["), std::string::npos) << s.out;
		std::ifstream in(global);
		const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		EXPECT_EQ(after, text);
		// Nothing but the file itself and the lock that keeps a second server out.
		for (const auto &e : std::filesystem::directory_iterator(dir.path + "/save/w")) {
			const std::string name = e.path().filename().string();
			EXPECT_TRUE(name == "world.global" || name.find("lock") != std::string::npos) << name;
		}
	}
}

// A FIFO blocks whoever opens it for reading: in place of world.global it must end the start like an
// unreadable file, and in place of a chungus file of the spawn it is moved aside and the server comes up.
TEST(Program, FifosInPlaceOfSaveFilesNeverHangTheStart) {
	{
		tempDir dir;
		std::filesystem::create_directories(dir.path + "/save/w");
		ASSERT_EQ(mkfifo((dir.path + "/save/w/world.global").c_str(), 0644), 0);
		serverProc s;
		EXPECT_EQ(serverProcRun(&s, dir.path, {"-port=" + std::to_string(serverProcFreePort()), "-savegame=w", "-worldSeed=5"}), 1);
		EXPECT_NE(s.err.find("save/w/world.global"), std::string::npos) << s.err;
		EXPECT_EQ(s.out.find("Seed["), std::string::npos) << s.out;
	}
	{
		tempDir dir;
		serverProc first;
		ASSERT_TRUE(serverProcStartServing(&first, dir.path, {"-port=" + std::to_string(serverProcFreePort()), "-savegame=w", "-worldSeed=5"}));
		ASSERT_EQ(serverProcStop(&first), 0);
		std::string chunk;
		for (const auto &e : std::filesystem::directory_iterator(dir.path + "/save/w")) {
			if (e.path().extension() == ".chunk") chunk = e.path().string();
		}
		ASSERT_FALSE(chunk.empty());
		std::filesystem::remove(chunk);
		ASSERT_EQ(mkfifo(chunk.c_str(), 0644), 0);
		serverProc s;
		ASSERT_TRUE(serverProcStartServing(&s, dir.path, {"-port=" + std::to_string(serverProcFreePort()), "-savegame=w", "-worldSeed=5"})) << s.err;
		EXPECT_NE(s.err.find(chunk.substr(dir.path.size() + 1) + " could not be read, moved to"), std::string::npos) << s.err;
		EXPECT_EQ(serverProcStop(&s), 0);
		EXPECT_TRUE(std::filesystem::is_regular_file(chunk));
		EXPECT_TRUE(std::filesystem::is_fifo(chunk + ".bad"));
	}
}

// Temporary files a crash left behind go at the next start, but only once the savegame is ours: a
// second server refused by the lock touches nothing of the running one's.
TEST(Program, TemporaryFilesLeftByACrashAreRemovedOnceTheSavegameIsLocked) {
	tempDir dir;
	const std::string folder = dir.path + "/save/w";
	std::filesystem::create_directories(folder);
	for (const char *name : {"world.global.tmp", "010203.chunk.tmp", "Ann.player.tmp"}) std::ofstream(folder + "/" + name) << "partial";
	serverProc first;
	ASSERT_TRUE(serverProcStartServing(&first, dir.path, {"-port=" + std::to_string(serverProcFreePort()), "-savegame=w", "-worldSeed=5"}));
	EXPECT_NE(first.out.find("Removed 3 temporary file(s) left in save/w"), std::string::npos) << first.out;
	for (const char *name : {"world.global.tmp", "010203.chunk.tmp", "Ann.player.tmp"})
		EXPECT_FALSE(std::filesystem::exists(folder + "/" + name)) << name;

	std::ofstream(folder + "/busy.chunk.tmp") << "being written";
	serverProc second;
	EXPECT_EQ(serverProcRun(&second, dir.path, {"-port=" + std::to_string(serverProcFreePort()), "-savegame=w", "-worldSeed=5"}), 1);
	EXPECT_NE(second.err.find("in use by another server"), std::string::npos) << second.err;
	EXPECT_TRUE(std::filesystem::exists(folder + "/busy.chunk.tmp"));
	EXPECT_EQ(serverProcStop(&first), 0);
}

} // namespace
