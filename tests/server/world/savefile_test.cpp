// Whole-file reads and atomic writes, the token split and the line walk; and a process killed while it
// saves never leaves a chungus file that fails to load or mixes two saves.
#include "save_fixture.h"

#include "common/platform/file.h"
#include "server/sim/animal.h"
#include "server/world/chungusfile.h"

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <vector>

namespace {

using SaveFileTest = SaveTest;

TEST(SplitArgs, Tokens) {
	struct Case {
		std::string line;
		std::vector<std::string> tokens;
	};
	const Case cases[] = {
	    {"", {}},
	    {"   \t ", {}},
	    {"Time 3000000000", {"Time", "3000000000"}},
	    {"  a\tb  c ", {"a", "b", "c"}},
	    {"CloudOffset \"1.5\" 2 3", {"CloudOffset", "1.5", "2", "3"}},
	    {"say \"two words\" x", {"say", "two words", "x"}},
	    {"\"a\"b c", {"a", "b", "c"}},
	    {"x \"runs to the end", {"x", "runs to the end"}},
	    {"\"\" y", {"", "y"}},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.line);
		int n      = -1;
		char **arg = splitArgs(k.line.c_str(), &n);
		ASSERT_EQ(n, (int)k.tokens.size());
		for (int i = 0; i < n; i++) EXPECT_EQ(arg[i], k.tokens[i]);
	}
}

TEST(SplitArgs, LimitsOf32TokensAnd1023Characters) {
	std::string many;
	for (int i = 0; i < 40; i++) many += std::to_string(i) + " ";
	int n      = 0;
	char **arg = splitArgs(many.c_str(), &n);
	EXPECT_EQ(n, 32);
	EXPECT_STREQ(arg[31], "31");

	const std::string longLine = "k " + std::string(2000, 'v');
	arg                        = splitArgs(longLine.c_str(), &n);
	ASSERT_EQ(n, 2);
	EXPECT_EQ(strlen(arg[1]), 1021u);
}

TEST(SavefileForEachLine, LinesCarriageReturnsAndALastLineWithoutFeed) {
	struct Case {
		std::string text;
		std::vector<std::string> lines;
	};
	const Case cases[] = {
	    {"", {}},
	    {"a\nb\n", {"a", "b"}},
	    {"a\nb", {"a", "b"}},
	    {"a\r\nb\r\n", {"a", "b"}},
	    {"\n\nc", {"", "", "c"}},
	    {"x\ry\n", {"x"}},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.text);
		std::string buf = k.text + '\0';
		std::vector<std::string> got;
		savefileForEachLine(
		    buf.data(), k.text.size(), [](void *ctx, const char *l) { static_cast<std::vector<std::string> *>(ctx)->push_back(l); },
		    &got);
		EXPECT_EQ(got, k.lines);
	}
}

TEST_F(SaveFileTest, SaveFileReplacesWholeAndAFailureKeepsTheOldFile) {
	const char *path = "save/test/f.txt";
	size_t len       = 99;
	EXPECT_EQ(loadFile(path, &len), nullptr);
	ASSERT_TRUE(fileWriteAtomicReport(path, "first", 5));
	ASSERT_TRUE(fileWriteAtomicReport(path, "second!", 7));
	uint8_t *b = loadFile(path, &len);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(b), len), "second!");
	EXPECT_EQ(b[len], 0);
	free(b);
	EXPECT_FALSE(exists("save/test/f.txt.tmp"));

	ASSERT_EQ(mkdir("save/test/f.txt.tmp", 0755), 0);
	EXPECT_FALSE(fileWriteAtomicReport(path, "third", 5));
	b = loadFile(path, &len);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(b), len), "second!");
	free(b);

	EXPECT_FALSE(fileWriteAtomicReport("save/missing-folder/f.txt", "x", 1));
	EXPECT_EQ(loadFile("save/test", &len), nullptr);   // a folder is not a file
}

// Each save writes generation k into every changed block and into an animal, so a file holding parts of
// two saves shows two values.
static void saveGeneration(chungus *c, int k) {
	for (int i = 0; i < 64; i++) {
		chunk *ch = chungusChunkForWrite(c, i & 3, (i >> 2) & 3, i >> 4);
		memset(&ch->data[0][0][0], (k % 250) + 1, 4096);
		ch->pristine = false;
	}
	animalList[0].stateTicks = k;
}

TEST_F(SaveFileTest, KilledWhileSavingNeverLeavesABrokenOrMixedFile) {
	chungus *c = makeChungus(100, 0, 100);
	animalNew({100 * 256 + 5.f, 5.f, 100 * 256 + 5.f}, ANIMAL_BUNNY, 0);
	saveGeneration(c, 0);
	ASSERT_TRUE(chungusSave(c));
	const std::string path = chunkPath(100, 0, 100);

	std::mt19937 rng(99);
	int last = 0;
	for (int round = 0; round < 25; round++) {
		SCOPED_TRACE(round);
		const pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			for (int k = animalList[0].stateTicks + 1;; k++) {
				saveGeneration(c, k);
				chungusSave(c);
			}
		}
		usleep(2000 + rng() % 40000);
		kill(pid, SIGKILL);
		int status = 0;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);

		// Load into a fresh chungus record: one generation everywhere.
		world.chungi[100][0][100] = nullptr;
		animalListReset();
		chungus *l = makeChungus(100, 0, 100);
		ASSERT_TRUE(chungusLoad(l));
		ASSERT_EQ(animalUsedCount, 1u);
		const int k       = animalList[0].stateTicks;
		const uint8_t val = (uint8_t)((k % 250) + 1);
		int wrong         = 0;
		for (int i = 0; i < 64; i++) {
			const chunk *ch = l->chunks[i & 3][(i >> 2) & 3][i >> 4];
			ASSERT_NE(ch, nullptr);
			for (int j = 0; j < 4096; j++) wrong += (&ch->data[0][0][0])[j] != val;
		}
		EXPECT_EQ(wrong, 0);
		EXPECT_GE(k, last);   // a save never goes back to an older one
		last = k;
		EXPECT_FALSE(exists(path + ".bad"));
		c = l;
		animalListReset();
		animalNew({100 * 256 + 5.f, 5.f, 100 * 256 + 5.f}, ANIMAL_BUNNY, 0);
		animalList[0].stateTicks = k;
	}
	EXPECT_GT(last, 0);   // the children did get saves done before they were killed
}

}   // namespace
