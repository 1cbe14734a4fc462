// Saves that fail: a folder that refuses every write is retried with a growing delay and reported once a
// minute, forced saves try at once, and what could not be written stays loaded until the disk allows it.
// Writes are made to fail with a folder where the temporary file must go, which stops root as well.
#include "save_fixture.h"

#include "common/game/character.h"
#include "server/world/chungusfile.h"
#include "server/world/worldfile.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

class SaveFailTest : public SaveTest {
protected:
	// One main-loop pass as far as the world's saves go.
	static void pass() {
		freeTime = clockMs;
		chungusFreeOldChungi(30000);
		bigchungusSafeSave(false);
	}
};

std::vector<std::string> lines(const std::string &text) {
	std::vector<std::string> out;
	std::istringstream in(text);
	for (std::string l; std::getline(in, l);) out.push_back(l);
	return out;
}

TEST_F(SaveFailTest, AFolderThatRefusesEveryWriteCostsOneLineAMinuteAndRecovers) {
	constexpr int N = 20;
	std::vector<chungus *> cs;
	for (int i = 0; i < N; i++) {
		chungus *c = makeChungus(100, 0, 100 + i);
		chungusSetB(c, 1, 1, 1, 5);
		c->clientsSubscribed = 0;
		c->freeTimer         = clockMs - 40000;
		ASSERT_TRUE(block(chunkPath(100, 0, 100 + i)));
		cs.push_back(c);
	}
	const uint64_t start = clockMs;
	struct Try {
		uint64_t atMs;      // since the start
		uint32_t delayMs;   // the wait it set
	};
	std::vector<Try> tries;   // of the first chungus
	uint64_t retry = cs[0]->saveRetryMs;
	for (int minute = 0; minute < 5; minute++) {
		testing::internal::CaptureStderr();
		for (int step = 0; step < 6000; step++, clockMs += 10) {
			pass();
			if (cs[0]->saveRetryMs != retry) tries.push_back({clockMs - start, cs[0]->saveDelayMs});
			retry = cs[0]->saveRetryMs;
		}
		const std::vector<std::string> out = lines(testing::internal::GetCapturedStderr());
		SCOPED_TRACE(minute);
		ASSERT_EQ(out.size(), 1u);
		// The first line comes with the first failure; later ones count every file of their minute.
		const std::string count = minute == 0 ? "1 file(s)" : std::to_string(N) + " file(s)";
		EXPECT_NE(out[0].find("[SRV] Could not write " + count + " in save/test"), std::string::npos) << out[0];
		EXPECT_NE(out[0].find(".chunk.tmp: Is a directory"), std::string::npos) << out[0];
	}
	const std::vector<Try> want = {{0, 1000},         {1000, 2000},     {3000, 4000},     {7000, 8000},
	                               {15000, 16000},    {31000, 32000},   {63000, 60000},   {123000, 60000},
	                               {183000, 60000},   {243000, 60000}};
	ASSERT_EQ(tries.size(), want.size());
	for (size_t i = 0; i < want.size(); i++) {
		EXPECT_EQ(tries[i].atMs, want[i].atMs) << i;
		EXPECT_EQ(tries[i].delayMs, want[i].delayMs) << i;
	}
	EXPECT_EQ(bigchungusUnsavedCount(), (uint32_t)N);
	for (int i = 0; i < N; i++) {
		EXPECT_EQ(world.chungi[100][0][100 + i], cs[i]);   // still loaded, block and all
		EXPECT_EQ(chungusGetB(cs[i], 1, 1, 1), 5);
		EXPECT_FALSE(exists(chunkPath(100, 0, 100 + i)));
	}

	// The disk takes writes again: the next due retry writes and frees them. The only line left is the one
	// owed for the failures after the last line (the other chunguses of the pass that printed it).
	for (int i = 0; i < N; i++) ASSERT_TRUE(unblock(chunkPath(100, 0, 100 + i)));
	testing::internal::CaptureStderr();
	for (int step = 0; step < 6000 && bigchungusUnsavedCount() > 0; step++, clockMs += 10) pass();
	pass();   // nine a pass: the last ones go one pass after the last write
	pass();
	const std::vector<std::string> owed = lines(testing::internal::GetCapturedStderr());
	ASSERT_EQ(owed.size(), 1u);
	EXPECT_NE(owed[0].find("Could not write " + std::to_string(N - 1) + " file(s)"), std::string::npos) << owed[0];
	EXPECT_EQ(bigchungusUnsavedCount(), 0u);
	for (int i = 0; i < N; i++) {
		EXPECT_EQ(world.chungi[100][0][100 + i], nullptr) << i;
		EXPECT_TRUE(exists(chunkPath(100, 0, 100 + i))) << i;
	}
	bigchungusGetChungus(100, 0, 107);
	EXPECT_EQ(bigchungusGetB(100 * 256 + 1, 1, 107 * 256 + 1), 5);
}

TEST_F(SaveFailTest, ForcedSavesTryAtOnceWhateverTheDelay) {
	chungus *c = makeChungus(100, 0, 100);
	chungusSetB(c, 2, 2, 2, 7);
	c->clientsSubscribed = 0;
	c->freeTimer         = clockMs - 40000;
	const std::string path = chunkPath(100, 0, 100);
	ASSERT_TRUE(block(path));
	testing::internal::CaptureStderr();
	EXPECT_EQ(chungusFreeOldChungi(30000), 0u);
	clockMs += 1000;
	EXPECT_EQ(chungusFreeOldChungi(30000), 0u);
	EXPECT_EQ(c->saveDelayMs, 2000u);
	EXPECT_EQ(bigchungusSafeSave(true), 1u);   // forced: tried although its retry is not due
	EXPECT_EQ(c->saveDelayMs, 4000u);
	EXPECT_EQ(lines(testing::internal::GetCapturedStderr()).size(), 1u);

	ASSERT_TRUE(unblock(path));
	clockMs += 1500;
	EXPECT_FALSE(chungusSaveDue(c, clockMs));
	EXPECT_EQ(chungusFreeOldChungi(30000), 0u);   // the unforced pass waits for the retry
	EXPECT_FALSE(exists(path));
	EXPECT_EQ(bigchungusUnsavedCount(), 1u);
	EXPECT_EQ(bigchungusSafeSave(true), 0u);
	EXPECT_TRUE(exists(path));
	EXPECT_EQ(bigchungusUnsavedCount(), 0u);
	EXPECT_TRUE(chungusSaveDue(c, clockMs));
	EXPECT_EQ(chungusFreeOldChungi(30000), 1u);   // saved well: nothing holds it any more
}

TEST_F(SaveFailTest, ReportsGoPerFolderAtMostOnceAMinuteWithTheFilesOfThatMinute) {
	ASSERT_EQ(mkdir("save/other", 0755), 0);
	for (const char *p : {"save/test/a", "save/test/b", "save/other/c"}) ASSERT_TRUE(block(p));
	auto write = [](const char *path) { return saveFileWrite(path, "x", 1, clockMs); };
	struct Step {
		uint64_t advanceMs;
		const char *path;
		bool ok;
		const char *line;   // the line this write prints, nullptr for none
	};
	const Step steps[] = {
	    {0, "save/test/a", false, "[SRV] Could not write 1 file(s) in save/test (last: creating save/test/a.tmp: "},
	    {0, "save/other/c", false, "[SRV] Could not write 1 file(s) in save/other (last: creating save/other/c.tmp"},
	    {1000, "save/test/a", false, nullptr},
	    {0, "save/other/c", false, nullptr},
	    {1000, "save/test/b", false, nullptr},
	    {1000, "save/test/ok", true, nullptr},
	    {56999, "save/test/a", false, nullptr},   // 59,999 ms after the last line
	    // Due: the line owed to save/test, not the one owed to save/other.
	    {1, "save/test/ok", true, "[SRV] Could not write 2 file(s) in save/test (last: creating save/test/a.tmp"},
	    {60000, "save/test/ok", true, nullptr},   // nothing failed there since its last line
	    {0, "save/other/ok", true, "[SRV] Could not write 1 file(s) in save/other (last: creating save/other/c.tmp"},
	};
	for (const Step &s : steps) {
		SCOPED_TRACE(std::string(s.path) + " after " + std::to_string(s.advanceMs));
		clockMs += s.advanceMs;
		testing::internal::CaptureStderr();
		EXPECT_EQ(write(s.path), s.ok);
		const std::string out = testing::internal::GetCapturedStderr();
		if (s.line == nullptr) {
			EXPECT_EQ(out, "");
		} else {
			EXPECT_EQ(out.rfind(s.line, 0), 0u) << out;
			EXPECT_EQ(lines(out).size(), 1u) << out;
		}
	}
	EXPECT_EQ(saveUnsavedCount(""), 3u);
	EXPECT_EQ(saveUnsavedCount("c"), 1u);
	ASSERT_TRUE(unblock("save/test/a"));
	EXPECT_TRUE(write("save/test/a"));
	EXPECT_EQ(saveUnsavedCount(""), 2u);
}

TEST_F(SaveFailTest, PlayerFilesThatCouldNotBeWrittenAreCountedUntilALaterSaveSucceeds) {
	character c = {};
	c.pos       = {32768.5f, 600.f, 32768.5f};
	ASSERT_TRUE(block("save/test/Alice.player"));
	testing::internal::CaptureStderr();
	EXPECT_FALSE(characterSaveData(&c, "Alice"));
	EXPECT_FALSE(characterSaveData(&c, "Alice"));
	EXPECT_TRUE(characterSaveData(&c, "Bob"));
	EXPECT_EQ(characterUnsavedCount(), 1u);
	EXPECT_EQ(lines(testing::internal::GetCapturedStderr()).size(), 1u);
	EXPECT_FALSE(characterSaveData(&c, "a/b"));   // no file for such a name, so nothing unsaved
	EXPECT_EQ(characterUnsavedCount(), 1u);
	ASSERT_TRUE(unblock("save/test/Alice.player"));
	EXPECT_TRUE(characterSaveData(&c, "Alice"));
	EXPECT_EQ(characterUnsavedCount(), 0u);
	EXPECT_TRUE(exists("save/test/Alice.player"));
}

}   // namespace
