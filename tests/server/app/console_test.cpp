// Console colours follow CLICOLOR: on only when it is set, not empty and not an integer 0.
#include "server/app/console.h"

#include <gtest/gtest.h>

namespace {

TEST(Console, ClicolorValues) {
	struct Row {
		const char *value;
		bool on;
	} rows[] = {{nullptr, false}, {"", false}, {"0", false}, {"00", false}, {"yes", false},
	            {"1", true},      {"2", true}, {"-1", true}, {" 1", true}};
	for (const Row &r : rows) EXPECT_EQ(consoleWantsColors(r.value), r.on) << (r.value ? r.value : "(unset)");
}

TEST(Console, StringsOnAndOff) {
	consoleSetColors(true);
	EXPECT_STREQ(termReset, "\033[0m");
	EXPECT_STREQ(termColors[0], "\033[0;30m");
	EXPECT_STREQ(termColors[2], "\033[0;32m");
	EXPECT_STREQ(termColors[7], "\033[0;37m");
	EXPECT_STREQ(termColors[8], "\033[1;30m");
	EXPECT_STREQ(termColors[15], "\033[1;37m");
	consoleSetColors(false);
	EXPECT_STREQ(termReset, "");
	for (const char *c : termColors) EXPECT_STREQ(c, "");
}

} // namespace
