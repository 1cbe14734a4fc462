// Start-up pieces that need no world: the formatter self-test, the banner and version text, the folder
// helper, the weather from the clock or the seed, and the signal handler's two calls.
#include "server/app/startup.h"

#include "common/game/rng.h"
#include "common/platform/file.h"
#include "server/app/console.h"
#include "server/app/mainloop.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Collects what fn writes to a stream as a string. The buffer and size of open_memstream are only
// dependable after a flush or close, so fclose comes before the copy. The buffer then belongs to
// the caller and is freed here.
std::string printed(void (*fn)(FILE *)) {
	char *buf   = nullptr;
	size_t size = 0;
	FILE *f     = open_memstream(&buf, &size);
	fn(f);
	fclose(f);
	std::string s(buf, size);
	free(buf);
	return s;
}

TEST(Startup, SelfTestPasses) { EXPECT_TRUE(serverSelfTest()); }

// The colour switch outlives the test, so it is turned off again at the end for whatever runs next
// in this process.
TEST(Startup, BannerAndVersionWithAndWithoutColours) {
	for (const bool on : {false, true}) {
		consoleSetColors(on);
		const std::string banner = printed([](FILE *f) { serverPrintBanner(f, 0xBEEF, "BEEF"); });
		const std::string version = printed(serverPrintVersion);
		EXPECT_EQ(banner.find('\033') != std::string::npos, on);
		EXPECT_EQ(version.find('\033') != std::string::npos, on);
		if (!on) {
			// The seed is passed as 0xBEEF and expected in decimal, 48879. Only the first 16
			// characters of the build id appear.
			const std::string want = std::string("Skyvara ") + serverVersion + " [" + std::string(serverBuildId).substr(0, 16) +
			                         "] Seed[48879] {BEEF} built " + serverBuildDate + "\n";
			EXPECT_EQ(banner, want);
			// rfind with position 0 tests for a prefix: it gives 0 on a match and npos otherwise.
			EXPECT_EQ(version.rfind("Skyvara Pre-Alpha Dedicated Server\nVersion:   ", 0), 0u) << version;
			EXPECT_NE(version.find("\nAttribution:\n"), std::string::npos);
		} else {
			EXPECT_EQ(banner.rfind("\033[0;32mSkyvara \033[0;36m", 0), 0u);
		}
	}
	consoleSetColors(false);
}

TEST(Startup, TheAttributionNamesExactlyWhatTheServerContains) {
	consoleSetColors(false);
	const std::string version = printed(serverPrintVersion);
	// The heading of each notice; the server links LZ4 and libmd and holds no art.
	const struct {
		const char *heading;
		bool contained;
	} rows[] = {
		{"\nLZ4 - Fast LZ compression algorithm", true},
		{"\nSHA-1 of libmd\n", true},
		{"\nSDL2 - Simple DirectMedia Layer\n", false},
		{"\nSDL2_mixer\n", false},
		{"\nLodePNG\n", false},
		{"\nlibogg\n", false},
		{"\nlibvorbis", false},
		{"\nArt and fonts:", false},
	};
	for (const auto &r : rows) EXPECT_EQ(version.find(r.heading) != std::string::npos, r.contained) << r.heading;
	// Catches a mention anywhere in the text, not just in the headings above.
	EXPECT_EQ(version.find("SDL"), std::string::npos);
	EXPECT_EQ(version.find("vorbis"), std::string::npos);
}

TEST(Startup, MakeDir) {
	const tempDir tmp("skyvara-mkdir");
	ASSERT_FALSE(tmp.path.empty());
	const std::string dir = tmp.path + "/save";
	EXPECT_TRUE(fileMakeDir(dir.c_str()));
	EXPECT_TRUE(fileMakeDir(dir.c_str()));   // already there
	const std::string file = tmp.path + "/file";
	FILE *f = fopen(file.c_str(), "w");
	fclose(f);
	EXPECT_FALSE(fileMakeDir(file.c_str()));   // a file of that name is not a folder
	// Missing parents are not created: "no" does not exist, so "no/such" fails.
	EXPECT_FALSE(fileMakeDir((tmp.path + "/no/such").c_str()));
}

TEST(Startup, WeatherFromTheClock) {
	// Both calls start from the same generator state, so the wind drawn from it must be equal.
	RNGValue             = 1234;
	const startWeather a = startWeatherDefault();
	RNGValue             = 1234;
	const startWeather b = startWeatherDefault();
	// 0x80000 is 524288, the middle of the range below 1 << 20 that the seed test checks.
	EXPECT_EQ(a.gameTime, 0x80000u);
	EXPECT_EQ(a.cloudDensity, 154);
	EXPECT_EQ(a.rainIntensity, 0);
	EXPECT_EQ(a.windGVel.y, 0.f);
	EXPECT_EQ(a.windGVel.x, b.windGVel.x);
	EXPECT_LE(std::abs(a.windGVel.x), 1.f / 512);
	EXPECT_LE(std::abs(a.windGVel.z), 1.f / 512);
}

TEST(Startup, WeatherFromTheSeedIsDeterministicAndLeavesTheGenerator) {
	int rainy = 0;
	for (int32_t seed = 1; seed <= 3000; seed++) {
		RNGValue             = 777;
		const startWeather w = startWeatherFromSeed(seed);
		// The seed's draws must not advance the shared generator.
		ASSERT_EQ(RNGValue, 777u);
		RNGValue              = 99;   // another generator state gives the same weather
		const startWeather w2 = startWeatherFromSeed(seed);
		ASSERT_EQ(w.gameTime, w2.gameTime);
		ASSERT_EQ(w.windGVel.x, w2.windGVel.x);
		ASSERT_EQ(w.cloudDensity, w2.cloudDensity);
		ASSERT_EQ(w.rainIntensity, w2.rainIntensity);
		ASSERT_LT(w.gameTime, 1u << 20);
		ASSERT_GE(w.cloudDensity, 128);
		ASSERT_EQ(w.windGVel.y, 0.f);
		if (w.rainIntensity) {
			rainy++;
			ASSERT_LE(w.cloudDensity, 155);
			// The bound shrinks as clouds thicken: density 128 allows rain up to 63, density 155
			// only up to 49.
			ASSERT_LT(w.rainIntensity, (256 - w.cloudDensity) >> 1);
		}
	}
	// Rain needs a dense sky (about 1 in 5) and a 1 in 64 draw: a few of 3000 seeds.
	EXPECT_GT(rainy, 0);
	// About 3000 / (5 * 64), or 9, are expected, so 100 leaves ample room.
	EXPECT_LT(rainy, 100);
	EXPECT_NE(startWeatherFromSeed(1).gameTime, startWeatherFromSeed(2).gameTime);
}

TEST(Startup, FirstSignalAsksToQuit) {
	signalInstall();
	// Cleared before each raise, since a 1 left by the previous signal would satisfy the check.
	// raise returns after the handler has run, so quit can be read at once.
	quit = 0;
	raise(SIGTERM);
	EXPECT_EQ(quit, 1);
	quit = 0;
	raise(SIGHUP);
	EXPECT_EQ(quit, 1);
	quit = 0;
	raise(SIGINT);
	EXPECT_EQ(quit, 1);
	quit = 0;
	// SIGPIPE ends a process by default, so getting past this line already shows that it is
	// ignored.
	EXPECT_EQ(raise(SIGPIPE), 0);   // ignored
	// Handlers are process-wide; left installed, they would catch signals meant to stop the test
	// program.
	signal(SIGTERM, SIG_DFL);
	signal(SIGHUP, SIG_DFL);
	signal(SIGINT, SIG_DFL);
	signal(SIGABRT, SIG_DFL);
}

TEST(StartupDeathTest, SecondSignalExitsAtOnce) {
	// The child runs the test binary afresh, so the exit and the handlers stay out of this
	// process.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			signalInstall();
			quit = 0;
			raise(SIGTERM);
			raise(SIGTERM);
			std::exit(3);   // never reached
		},
		::testing::ExitedWithCode(0), "Exiting immediatly due to multiple signals");
}

} // namespace
