// The platform layer: clock monotonicity, the documents-folder rule and name limits.
#include "common/platform/clock.h"
#include "common/platform/cpu.h"
#include "common/platform/datadir.h"
#include "common/platform/user.h"
#include "tests/support/process.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(PlatformClock, MonotonicAndSleeps) {
	const uint64_t a = platformMonoMs();
	platformSleepUs(20000);
	const uint64_t b = platformMonoMs();
	// The bound sits one millisecond under the 20 ms asked for, and there is no upper one because
	// a busy machine may sleep longer.
	EXPECT_GE(b - a, 19u);
	EXPECT_GT(platformWallSeconds(), 1700000000);
}

TEST(PlatformDataDir, DocumentsFolderRule) {
	namespace fs = std::filesystem;
	fs::path home = fs::temp_directory_path() / ("skyvara-home-" + std::to_string(getpid()));
	fs::create_directories(home / ".config");
	// These three variables decide the answer, so they are pinned before the first call; otherwise
	// the settings of whoever runs the tests would leak in.
	envGuard h("HOME", home.c_str());
	envGuard x("XDG_DOCUMENTS_DIR", nullptr);
	envGuard c("XDG_CONFIG_HOME", nullptr);
	char buf[512];

	ASSERT_TRUE(platformDocumentsDir(buf, sizeof buf));
	EXPECT_EQ(std::string(buf), (home / "Documents").string());

	// The unnamed stream closes at the end of this statement, so the text is on disk before the
	// next call reads it.
	std::ofstream(home / ".config/user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
	ASSERT_TRUE(platformDocumentsDir(buf, sizeof buf));
	EXPECT_EQ(std::string(buf), (home / "Dokumente").string());

	{
		// The variable wins over user-dirs.dirs, which still names Dokumente.
		envGuard e("XDG_DOCUMENTS_DIR", "/srv/docs");
		ASSERT_TRUE(platformDocumentsDir(buf, sizeof buf));
		EXPECT_STREQ(buf, "/srv/docs");
	}
	char tiny[4];
	EXPECT_FALSE(platformDocumentsDir(tiny, sizeof tiny));
	fs::remove_all(home);
}

TEST(PlatformUser, NamesFitTheirBuffers) {
	char name[28];
	if (platformUserName(name, sizeof name)) {
		EXPECT_LT(strlen(name), sizeof name);
	}
	// One byte holds only the terminator, so no name fits.
	char one[1];
	EXPECT_FALSE(platformUserName(one, sizeof one));
	char host[8];
	if (platformHostName(host, sizeof host)) {
		EXPECT_LT(strlen(host), sizeof host);
	}
}

TEST(PlatformCpu, NamesAndFeatures) {
	EXPECT_STREQ(platformOSName(), "Linux");
	EXPECT_STRNE(platformArchName(), "");
	// AVX builds on SSE, so the reverse is not required.
	if (platformCpuHasAVX()) {
		EXPECT_TRUE(platformCpuHasSSE());
	}
}

} // namespace
