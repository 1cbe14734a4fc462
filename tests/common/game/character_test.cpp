// Which player names may name a player file: every control byte and DEL, the path separators, a leading dot
// and the empty name are turned away; anything else, dots and spaces and high bytes included, is fine.
#include "common/game/character.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CharacterName, OnlySafeNamesMayNameAPlayerFile) {
	struct Case {
		std::string name;
		bool safe;
	};
	std::vector<Case> cases = {
		{"Alice", true},
		{"Dr. Who", true},
		{"a.b.", true},
		{"\xc3\xa9t\xc3\xa9", true},   // UTF-8 is no control byte
		{"~tilde", true},
		{"", false},
		{".hidden", false},
		{".", false},
		{"..", false},
		{"../x", false},
		{"a/b", false},
		{"a\\b", false},
		{"c:d", false},
		{"esc\x1b[31mred", false},
		{"ctl\x01x", false},
		{"del\x7f", false},
	};
	for (int c = 1; c < 32; c++) {
		cases.push_back({std::string(1, char(c)), false});
		cases.push_back({"in" + std::string(1, char(c)) + "side", false});
		cases.push_back({"end" + std::string(1, char(c)), false});
	}
	cases.push_back({std::string("x\x7fy"), false});
	for (const Case &c : cases) {
		std::string shown;
		for (const unsigned char ch : c.name) shown += ch < 32 || ch == 127 ? "\\x" + std::to_string(ch) : std::string(1, char(ch));
		EXPECT_EQ(characterNameIsSafe(c.name.c_str()), c.safe) << shown;
	}
	EXPECT_FALSE(characterNameIsSafe(nullptr));
}

} // namespace
