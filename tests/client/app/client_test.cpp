// Start-up pieces that need no window: the formatter self-test, the program's own directory, the default
// player name and the version text.
#include "client/app/client.h"
#include "client/app/network.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

TEST(ClientStartUp, SelfTestAndDefaultPlayerName) {
	EXPECT_TRUE(selfTest());
	memset(playerName, 'x', sizeof playerName);
	defaultPlayerName();
	const size_t n = strnlen(playerName, sizeof playerName);
	ASSERT_LT(n, 28u);
	EXPECT_GT(n, 0u);
	EXPECT_LE(n, 27u);
}

TEST(ClientStartUp, TheProgramsDirectoryComesFromItsResolvedPath) {
	char real[PATH_MAX];
	ASSERT_NE(realpath("/proc/self/exe", real), nullptr);
	*strrchr(real, '/') = 0;
	char cwd[PATH_MAX];
	ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
	// Whatever the argument vector says, even a relative name that the change of directory would spoil.
	for (const char *argv0 : {"./skyvara", "skyvara", "/elsewhere/skyvara", static_cast<const char *>(nullptr)}) {
		ASSERT_EQ(chdir("/"), 0);
		optionExecPath[0] = 0;
		getExecPath(argv0);
		EXPECT_STREQ(optionExecPath, real) << (argv0 ? argv0 : "null");
		ASSERT_EQ(chdir(cwd), 0);
	}
}

TEST(ClientStartUp, VersionTextHasItsLinesAndTheAttribution) {
	testing::internal::CaptureStdout();
	printVersion();
	const std::string text = testing::internal::GetCapturedStdout();
	EXPECT_EQ(text.rfind("Skyvara Pre-Alpha\nVersion:   ", 0), 0u) << text;
	EXPECT_NE(text.find("\nBuilddate: "), std::string::npos);
	const size_t commit = text.find("\nCommit:    ");
	ASSERT_NE(commit, std::string::npos);
	const size_t attribution = text.find("\n\nAttribution:\nSkyvara uses the following libraries.", commit);
	EXPECT_NE(attribution, std::string::npos);
	EXPECT_EQ(text.back(), '\n');
	// The heading of each notice: what the client links (SDL2_mixer plays OGG through libvorbis and
	// libogg), libmd's SHA-1 (the new-game form's seed) and its own art.
	const struct {
		const char *heading;
		bool contained;
	} rows[] = {
		{"\nSDL2 - Simple DirectMedia Layer\n", true},
		{"\nSDL2_mixer\n", true},
		{"\nLodePNG\n", true},
		{"\nlibogg\n", true},
		{"\nlibvorbis", true},
		{"\nLZ4 - Fast LZ compression algorithm", true},
		{"\nArt and fonts:", true},
		{"\nSHA-1 of libmd", true},
	};
	for (const auto &r : rows) EXPECT_EQ(text.find(r.heading) != std::string::npos, r.contained) << r.heading;
	EXPECT_EQ(text.find("libvorbisenc"), std::string::npos);
}

} // namespace
