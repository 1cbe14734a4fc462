// Shared utilities: the generator, vectors, size texts, profiler, data directory and tree removal.
#include "common/game/profiler.h"
#include "common/game/rng.h"
#include "common/game/util.h"
#include "common/game/vec.h"
#include "tests/support/process.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fresh directory under the system's temporary folder, removed with everything in it afterwards.
struct TempDir {
	fs::path path;
	// The process id keeps test programs running at the same time apart. What an earlier process
	// with the same id left behind is removed before the directory is made.
	explicit TempDir(const char *tag) {
		path = fs::temp_directory_path() / (std::string("skyvara-") + tag + "-" + std::to_string(getpid()));
		fs::remove_all(path);
		fs::create_directories(path);
	}
	~TempDir() {
		// The form with an error code doesn't throw; an exception leaving a destructor would end
		// the program.
		std::error_code ec;
		fs::remove_all(path, ec);
	}
};

// The temporary stream is closed at the end of the statement, so the file is written when touch
// returns. Failure to open goes unreported.
void touch(const fs::path &p) { std::ofstream(p) << "x"; }

TEST(Rng, SequenceFromZeroState) {
	// 12345 rotated by 16 bits, then the next steps of the 64-bit state.
	RNGValue              = 0;
	const u32 want[]      = {0x30390000u, 0x167ED3DCu, 0x27DFA704u, 0x1C2CD665u, 0x96F50DAAu};
	// Each draw is the low half of the new state with its two 16-bit halves swapped: 12345 is
	// 0x3039 and comes out as 0x30390000.
	for (u32 w : want) EXPECT_EQ(rngNext(), w);
	// The low half, 0x0DAA96F5, swapped is 0x96F50DAA, the last value drawn above.
	EXPECT_EQ(RNGValue, 0xB0DC844E0DAA96F5ull);   // the state keeps all 64 bits
}

TEST(Rng, FloatAndVectorRanges) {
	RNGValue = 7;
	for (int i = 0; i < 1000; i++) {
		const float f = rngFloat();
		EXPECT_GE(f, 0.f);
		// 1 itself is allowed: a draw close to 2^32 is rounded up when it becomes a float.
		EXPECT_LE(f, 1.f);
		const vec v = vecRng();
		for (float c : {v.x, v.y, v.z}) {
			EXPECT_GE(c, -1.f);
			EXPECT_LE(c, 1.f);
		}
	}
	// vecRng takes three draws in x, y, z order.
	RNGValue    = 0;
	const vec v = vecRng();
	// Back to the same state, so that rngNext repeats the three draws vecRng has just used.
	RNGValue    = 0;
	EXPECT_FLOAT_EQ(v.x, ((float)rngNext() * 0x1p-32f - 0.5f) * 2.f);
	EXPECT_FLOAT_EQ(v.y, ((float)rngNext() * 0x1p-32f - 0.5f) * 2.f);
	EXPECT_FLOAT_EQ(v.z, ((float)rngNext() * 0x1p-32f - 0.5f) * 2.f);
}

// Yaw 0 looks along -z and turns towards +x at 90. A positive pitch looks down, hence -y at 90.
TEST(Vec, DegToVecAxes) {
	struct Case {
		float yaw, pitch;
		vec want;
	} cases[] = {
		{0, 0, {0, 0, -1}},  {90, 0, {1, 0, 0}},   {180, 0, {0, 0, 1}},
		{270, 0, {-1, 0, 0}}, {0, 90, {0, -1, 0}}, {0, -90, {0, 1, 0}},
	};
	for (const Case &c : cases) {
		const vec v = vecDegToVec(c.yaw, c.pitch);
		EXPECT_NEAR(v.x, c.want.x, 1e-5) << c.yaw << "," << c.pitch;
		EXPECT_NEAR(v.y, c.want.y, 1e-5) << c.yaw << "," << c.pitch;
		EXPECT_NEAR(v.z, c.want.z, 1e-5) << c.yaw << "," << c.pitch;
	}
}

TEST(Vec, NormIsUnitAndKeepsZero) {
	const vec cases[] = {{3, 4, 0}, {0, 0, -0.001f}, {1e6f, -2e6f, 3e6f}, {1, 1, 1}};
	for (const vec &v : cases) {
		const vec n = vecNorm(v);
		// The tolerance leaves room for an approximate square root; a change to the exact length
		// would pass as well.
		EXPECT_NEAR(vecMag(n), 1.f, 2e-3);
		EXPECT_NEAR(vecDot(n, v) / vecMag(v), 1.f, 2e-3);   // same direction
	}
	// Dividing by the zero length would give NaN, which compares unequal to 0 and fails here.
	const vec z = vecNorm(vecZero());
	EXPECT_EQ(z.x, 0.f);
	EXPECT_EQ(z.y, 0.f);
	EXPECT_EQ(z.z, 0.f);
}

// Divides by 1024 for each unit and cuts off the fraction: 1572864 is 1.5 * 2^20 and gives "1M".
// The largest u64 is just below 16 * 2^60, so it gives "15E".
TEST(Util, HumanReadableSize) {
	struct Case {
		u64 n;
		const char *want;
	} cases[] = {
		{0, "0"},
		{1023, "1023"},
		{1024, "1K"},
		{1572864, "1M"},
		{(1ull << 30) * 5, "5G"},
		{(1ull << 40) * 1023, "1023T"},
		{1ull << 50, "1P"},
		{~0ull, "15E"},
	};
	for (const Case &c : cases) EXPECT_STREQ(getHumanReadableSize(c.n), c.want) << c.n;
}

TEST(Util, AsmRoutineSelectKeepsChoice) {
	// 0 means that nothing was chosen yet and makes the call look at the processor.
	asmRoutineSupport = 0;
	const int chosen  = asmRoutineSelect();
	EXPECT_GE(chosen, 1);
	EXPECT_LE(chosen, 3);
	asmRoutineSupport = 1;   // an explicit choice is never replaced
	EXPECT_EQ(asmRoutineSelect(), 1);
	// Leaves the choice open again for whatever runs next in this process.
	asmRoutineSupport = 0;
}

TEST(Profiler, IndicesCountersAndReset) {
	const u32 a = profGetIndex("passA");
	const u32 b = profGetIndex("passB");
	EXPECT_GE(a, 1u);   // 0 means "not registered"
	// Indices are handed out one after the other, so two registrations in a row are neighbours.
	EXPECT_EQ(b, a + 1);
	EXPECT_STREQ(profEntryList[a].name, "passA");
	for (int i = 0; i < 3; i++) {
		profStart(a);
		profStop(a);
	}
	EXPECT_EQ(profEntryList[a].count, 3u);
	// The worst run is one of the three that make up the total.
	EXPECT_GE(profEntryList[a].total, profEntryList[a].worst);
	nprofEntryList[18].total = 4104;
	nprofEntryList[18].count = 1;
	// Clears the numbers but keeps the names, so indices that callers have stored stay valid.
	profReset();
	EXPECT_EQ(profEntryList[a].count, 0u);
	EXPECT_EQ(profEntryList[a].total, 0u);
	EXPECT_STREQ(profEntryList[a].name, "passA");
	EXPECT_EQ(nprofEntryList[18].count, 1u);   // the network table has its own reset
	nprofReset();
	EXPECT_EQ(nprofEntryList[18].total, 0u);
	EXPECT_EQ(nprofEntryList[18].count, 0u);
}

// The statement runs in a child process, so neither the full table nor the exit touches the other
// tests. The same name is used each time and still fills the table: registering doesn't look for
// an existing entry.
TEST(ProfilerDeathTest, OverflowExits) {
	EXPECT_EXIT(
		{
			for (int i = 0; i < 64; i++) profGetIndex("many");
		},
		testing::ExitedWithCode(1), "ERROR: profEntryList overflow");
}

TEST(Util, RmDirRRemovesTree) {
	TempDir t("rmtree");
	const fs::path root = t.path / "save";
	fs::create_directories(root / "sub" / "deeper");
	touch(root / "file");
	touch(root / "sub" / "file");
	touch(root / "sub" / "deeper" / "file");
	EXPECT_EQ(rmDirR(root.c_str()), 0);
	EXPECT_FALSE(fs::exists(root));
	EXPECT_EQ(rmDirR((t.path / "missing").c_str()), 0);   // not a directory: nothing done
	touch(t.path / "plain");
	EXPECT_EQ(rmDirR((t.path / "plain").c_str()), 0);
	EXPECT_TRUE(fs::exists(t.path / "plain"));
}

// Names starting with a dot are passed over. The directory is then not empty, so removing it fails
// and the result isn't 0, but the visible file is gone all the same.
TEST(Util, RmDirRLeavesDotEntries) {
	TempDir t("rmdot");
	const fs::path root = t.path / "save";
	fs::create_directories(root);
	touch(root / ".hidden");
	touch(root / "visible");
	EXPECT_NE(rmDirR(root.c_str()), 0);
	EXPECT_TRUE(fs::exists(root / ".hidden"));
	EXPECT_FALSE(fs::exists(root / "visible"));
}

// One link lies at the top and one a level deeper, so the recursion is checked as well as the
// first call. The links have to go, while everything they point to stays.
TEST(Util, RmDirRNeverFollowsLinks) {
	TempDir t("rmlink");
	const fs::path outside = t.path / "outside";
	fs::create_directories(outside / "inner");
	touch(outside / "keep");
	touch(outside / "inner" / "keep");
	const fs::path root = t.path / "save";
	fs::create_directories(root / "sub");
	fs::create_directory_symlink(outside, root / "linkdir");
	fs::create_directory_symlink(outside, root / "sub" / "linkdir");
	fs::create_symlink(outside / "keep", root / "linkfile");

	EXPECT_EQ(rmDirR(root.c_str()), 0);
	// symlink_status looks at the name itself and doesn't follow a link.
	EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
	EXPECT_TRUE(fs::exists(outside / "keep"));
	EXPECT_TRUE(fs::exists(outside / "inner" / "keep"));

	// A link given as the tree itself is not a directory to remove.
	const fs::path link = t.path / "link";
	fs::create_directory_symlink(outside, link);
	EXPECT_EQ(rmDirR(link.c_str()), 0);
	EXPECT_TRUE(fs::exists(outside / "keep"));
	EXPECT_TRUE(fs::is_symlink(link));
}

TEST(Util, RmDirRSkipsPathsTooLongForItsBuffer) {
	TempDir t("rmlong");
	// A directory whose path is 510 characters: "dir/x" needs 513 bytes. Cut to 511 bytes it would
	// name "dir/" itself and recurse forever.
	fs::path dir       = t.path;
	// Sized so that temporary path + 1 + a + 1 + b is 510. Two components are used because file
	// systems commonly limit a single name to 255 bytes.
	const size_t first = 510 - dir.string().size() - 2;   // two components: "/" + a + "/" + b
	ASSERT_GT(first, 20u);
	const size_t a = first / 2, b = first - a;
	dir = dir / std::string(a, 'a') / std::string(b, 'b');
	ASSERT_EQ(dir.string().size(), 510u);
	fs::create_directories(dir);
	touch(dir / "x");
	touch(t.path / "short");

	// The entry that was skipped keeps its directory from being removed, which gives the failure.
	// Its neighbour "short" must still go: one path that is too long doesn't stop the rest.
	EXPECT_NE(rmDirR(t.path.c_str()), 0);
	EXPECT_TRUE(fs::exists(dir / "x"));
	EXPECT_FALSE(fs::exists(t.path / "short"));
}

TEST(Util, ChangeToDataDir) {
	TempDir t("datadir");
	// The working directory belongs to the whole process. It is kept here and restored at the end,
	// before t removes the directory the process would otherwise be in.
	char old[PATH_MAX];
	ASSERT_NE(getcwd(old, sizeof old), nullptr);
	char cwd[PATH_MAX];
	{
		envGuard e("SKYVARA_DIR", t.path.c_str());
		EXPECT_TRUE(changeToDataDir());
		ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
		// getcwd returns the path with links resolved, so the expected one has to be resolved too,
		// in case the temporary folder is reached through a link.
		EXPECT_EQ(fs::path(cwd), fs::canonical(t.path));
	}
	{
		// Without SKYVARA_DIR the documents directory is used, with "Skyvara" below it. Neither
		// "docs" nor "deep" exists yet, so the call has to create the whole path.
		envGuard e("SKYVARA_DIR", nullptr);
		envGuard d("XDG_DOCUMENTS_DIR", (t.path / "docs" / "deep").c_str());
		EXPECT_TRUE(changeToDataDir());
		ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
		EXPECT_EQ(fs::path(cwd), fs::canonical(t.path / "docs" / "deep" / "Skyvara"));
	}
	// A SKYVARA_DIR that cannot be entered is never created and never replaced by the working directory:
	// the message names it and says why, and the caller is to stop.
	touch(t.path / "file");
	// The empty string counts as a value that was set: it fails like a missing directory and
	// doesn't fall back to the documents directory.
	const struct {
		std::string dir;
		const char *why;
	} rows[] = {
		{(t.path / "absent").string(), "No such file or directory"},
		{(t.path / "absent" / "deeper").string(), "No such file or directory"},
		{(t.path / "file").string(), "Not a directory"},
		{"", "No such file or directory"},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.dir);
		envGuard e("SKYVARA_DIR", r.dir.c_str());
		// Starts each row from the same place, so that the comparison at the end shows a failed
		// call leaves the working directory alone.
		ASSERT_EQ(chdir(old), 0);
		testing::internal::CaptureStderr();
		EXPECT_FALSE(changeToDataDir());
		EXPECT_EQ(testing::internal::GetCapturedStderr(),
		          "Can't enter the data directory SKYVARA_DIR='" + r.dir + "': " + r.why + "\n");
		ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
		EXPECT_EQ(std::string(cwd), std::string(old));
	}
	EXPECT_FALSE(fs::exists(t.path / "absent"));
	ASSERT_EQ(chdir(old), 0);
}

}   // namespace
