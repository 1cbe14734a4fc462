// The command line: prefix rules, both dash forms, where parsing stops, the defaults and savegame names.
#include "server/app/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how a command line becomes server settings. argsParse fills a serverArgs from argv, and
// argsApplyDefaults then replaces a seed of 0, a port of 0 or less and an empty savegame name. The
// tables run the two stages apart, so parsing rows expect raw zeros, not defaults.
serverArgs parse(std::vector<const char *> argv) {
	serverArgs a;
	argsParse((int)argv.size(), argv.data(), &a);
	return a;
}

TEST(Args, KeysPrefixesAndStops) {
	// An unknown dashed argument ends parsing while a bare word is skipped, so -singleplayer
	// counts after foo but not after -foo. A seed of 3000000000 wraps to -1294967296, yet one too
	// long for 64 bits ends as INT32_MAX. A savegame name of 40 characters is cut to 31.
	struct Row {
		std::vector<const char *> argv;
		bool version;
		int32_t seed, port;
		const char *savegame;
		bool profileWG, singleplayer;
	} rows[] = {
		{{"skyvara-server"}, false, 0, 0, "", false, false},
		{{"srv", "-worldSeed=1234", "-port=7000", "-savegame=abc"}, false, 1234, 7000, "abc", false, false},
		{{"srv", "--port=7000"}, false, 0, 7000, "", false, false},
		{{"srv", "--worldSeed=-5", "--savegame=x y"}, false, -5, 0, "x y", false, false},
		{{"srv", "-foo", "-singleplayer"}, false, 0, 0, "", false, false},
		{{"srv", "foo", "-singleplayer"}, false, 0, 0, "", false, true},
		{{"srv", "-singleplayerXYZ", "-profileWG"}, false, 0, 0, "", true, true},
		{{"srv", "-port=12", "-versionX", "-port=99"}, true, 0, 12, "", false, false},
		{{"srv", "--version"}, true, 0, 0, "", false, false},
		{{"srv", "-port=abc"}, false, 0, 0, "", false, false},
		{{"srv", "-worldSeed=3000000000"}, false, (int32_t)3000000000u, 0, "", false, false},
		{{"srv", "-worldSeed=99999999999999999999"}, false, INT32_MAX, 0, "", false, false},
		{{"srv", "---port=1"}, false, 0, 0, "", false, false},
		{{"srv", "-", "-port=5"}, false, 0, 0, "", false, false},
		{{"srv", "-savegame=0123456789012345678901234567890123456789"}, false, 0, 0,
		 "0123456789012345678901234567890", false, false},
	};
	for (const Row &r : rows) {
		const serverArgs a = parse(r.argv);
		std::string line;
		for (const char *s : r.argv) line += std::string(s) + " ";
		SCOPED_TRACE(line);
		EXPECT_EQ(a.version, r.version);
		EXPECT_EQ(a.worldSeed, r.seed);
		EXPECT_EQ(a.port, r.port);
		EXPECT_STREQ(a.savegame, r.savegame);
		EXPECT_EQ(a.profileWG, r.profileWG);
		EXPECT_EQ(a.singleplayer, r.singleplayer);
	}
}

TEST(Args, CheckStringOffsets) {
	// The result is one more than the index of the value, here 5 + 1, which leaves 0 free to mean
	// no match. At most one leading dash is accepted.
	EXPECT_EQ(checkString("port=7", "port="), 6);
	EXPECT_EQ(checkString("-port=7", "port="), 7);
	EXPECT_EQ(checkString("--port=7", "port="), 0);
	EXPECT_EQ(checkString("por", "port="), 0);
	EXPECT_EQ(checkString("", "port="), 0);
}

TEST(Args, Defaults) {
	// A missing seed takes the low 16 bits of the clock, 0x12345678 giving 0x5678. A missing name
	// is the final seed in uppercase hex, padded to four digits and unsigned, so -1 gives
	// FFFFFFFF.
	struct Row {
		int32_t seed, port;
		const char *savegame;
		int64_t now;
		int32_t wantSeed, wantPort;
		const char *wantSavegame;
	} rows[] = {
		{0, 0, "", 0x12345678, 0x5678, 6309, "5678"},
		{0, -3, "", 0x10000, 0, 6309, "0000"},   // a clock whose low bits are 0 leaves the seed 0
		{7, 1, "", 0, 7, 1, "0007"},
		{0x12345, 65535, "", 0, 0x12345, 65535, "12345"},
		{-1, 7000, "", 0, -1, 7000, "FFFFFFFF"},
		{5, 0, "mine", 0, 5, 6309, "mine"},
	};
	for (const Row &r : rows) {
		serverArgs a;
		a.worldSeed = r.seed;
		a.port      = r.port;
		snprintf(a.savegame, sizeof a.savegame, "%s", r.savegame);
		argsApplyDefaults(&a, r.now);
		EXPECT_EQ(a.worldSeed, r.wantSeed);
		EXPECT_EQ(a.port, r.wantPort);
		EXPECT_STREQ(a.savegame, r.wantSavegame);
	}
}

TEST(Args, SavegameNames) {
	// Null means the name is acceptable. Dots are refused only in front, and bytes above 0x7F must
	// not be taken for control characters where char is signed.
	for (const char *ok : {"1A2B", "my world", "Welt-ä", "a.b", "x..y"}) EXPECT_EQ(argsSavegameProblem(ok), nullptr) << ok;
	for (const char *bad : {"", ".", "..", ".hidden", "../up", "a/b", "a\\b", "c:d", "tab\there", "nl\n", "del\x7f"})
		EXPECT_NE(argsSavegameProblem(bad), nullptr) << bad;
}

} // namespace
