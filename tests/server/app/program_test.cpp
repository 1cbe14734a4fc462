// The real skyvara-server from the outside: the version text with and without colours, and savegame names
// that are refused before anything is written.
#include "tests/support/serverproc.h"

#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
