// The file layer: atomic replacement and what a failed one leaves behind, whole-file reads that tell a
// missing file from an unreadable one, folder making, the exclusive lock (also across processes and
// after a kill), and tree removal that never follows a link.
#include "common/platform/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed by the standard library so a fault in fileRemoveTree cannot hide.
struct FileTest : testing::Test {
	fs::path dir;
	void SetUp() override {
		std::string t = (fs::temp_directory_path() / "skyvara-file-XXXXXX").string();
		ASSERT_NE(mkdtemp(t.data()), nullptr);
		dir = t;
	}
	void TearDown() override {
		std::error_code ec;
		fs::remove_all(dir, ec);
	}
	std::string at(const char *name) const { return (dir / name).string(); }
};

std::string slurp(const fs::path &p) {
	std::ifstream f(p, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(f), {});
}

void put(const fs::path &p, const std::string &s) { std::ofstream(p, std::ios::binary) << s; }

// Everything in the folder, so a stray temporary file of any name shows.
std::vector<std::string> entries(const fs::path &d) {
	std::vector<std::string> r;
	for (const auto &e : fs::directory_iterator(d)) r.push_back(e.path().filename().string());
	std::sort(r.begin(), r.end());
	return r;
}

TEST_F(FileTest, AtomicWriteCreatesAndReplacesWholeLeavingNoTemporary) {
	const std::string path = at("f.bin");
	EXPECT_EQ(fileTempPath(path.c_str()), path + ".tmp");
	const std::string first("one\0two", 7);
	ASSERT_TRUE(fileWriteAtomic(path.c_str(), first.data(), first.size()));
	EXPECT_EQ(slurp(path), first);
	// A shorter second write must not keep the tail of the first.
	ASSERT_TRUE(fileWriteAtomic(path.c_str(), "2", 1));
	EXPECT_EQ(slurp(path), "2");
	ASSERT_TRUE(fileWriteAtomic(path.c_str(), nullptr, 0));
	EXPECT_EQ(slurp(path), "");
	EXPECT_EQ(entries(dir), std::vector<std::string>{"f.bin"});

	// A temporary file left by a crash is taken over, not a reason to fail.
	put(path + ".tmp", "left over from a crash");
	const std::string big(100000, 'x');
	fileWriteError why;
	ASSERT_TRUE(fileWriteAtomic(path.c_str(), big.data(), big.size(), &why));
	EXPECT_EQ(why.step, FILE_WRITE_DONE);
	EXPECT_EQ(slurp(path), big);
	EXPECT_EQ(entries(dir), std::vector<std::string>{"f.bin"});

	// A path without a folder part goes to the working folder.
	char old[4096];
	ASSERT_NE(getcwd(old, sizeof old), nullptr);
	ASSERT_EQ(chdir(dir.c_str()), 0);
	EXPECT_TRUE(fileWriteAtomic("here.txt", "h", 1));
	ASSERT_EQ(chdir(old), 0);
	EXPECT_EQ(slurp(dir / "here.txt"), "h");
}

// Failures that permission bits cannot cause, so they hold when the tests run as root.
TEST_F(FileTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
	fs::create_directory(dir / "target-is-folder");
	put(dir / "target-is-folder" / "inside", "kept");
	put(dir / "plain", "a file, not a folder");
	fs::create_directory(dir / "old.txt.tmp");   // someone else's folder where the temporary file goes
	put(dir / "old.txt", "the old text");
	struct Case {
		const char *name;
		fileWriteStep step;
		int err;
	};
	const Case cases[] = {
	    {"target-is-folder", FILE_WRITE_DATA, EISDIR},   // the rename cannot replace a folder
	    {"plain/child", FILE_WRITE_CREATE, ENOTDIR},     // the parent is a file
	    {"missing/child", FILE_WRITE_CREATE, ENOENT},
	    {"old.txt", FILE_WRITE_CREATE, EISDIR},
	};
	const std::vector<std::string> before = entries(dir);
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		fileWriteError why;
		errno = 0;
		EXPECT_FALSE(fileWriteAtomic(at(k.name).c_str(), "new", 3, &why));
		EXPECT_EQ(why.step, k.step);
		EXPECT_EQ(why.err, k.err);
		EXPECT_EQ(errno, k.err);
		EXPECT_EQ(entries(dir), before);
	}
	EXPECT_EQ(slurp(dir / "target-is-folder" / "inside"), "kept");
	EXPECT_EQ(slurp(dir / "plain"), "a file, not a folder");
	EXPECT_EQ(slurp(dir / "old.txt"), "the old text");
	EXPECT_TRUE(fs::is_directory(dir / "old.txt.tmp"));   // not ours to remove
}

TEST_F(FileTest, AWriteThatFailsPartWayRemovesItsTemporary) {
	const std::string path = at("f.txt");
	put(path, "old");
	// A file size limit stops the write after the temporary file exists; it binds root too.
	signal(SIGXFSZ, SIG_IGN);
	rlimit old{};
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
	rlimit small = old;
	small.rlim_cur = 64;
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	const std::string big(1000, 'n');
	fileWriteError why;
	const bool ok = fileWriteAtomic(path.c_str(), big.data(), big.size(), &why);
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
	signal(SIGXFSZ, SIG_DFL);
	EXPECT_FALSE(ok);
	EXPECT_EQ(why.step, FILE_WRITE_DATA);
	EXPECT_EQ(why.err, EFBIG);
	EXPECT_EQ(slurp(path), "old");
	EXPECT_EQ(entries(dir), std::vector<std::string>{"f.txt"});
}

TEST_F(FileTest, ReadAllTellsMissingFromUnreadable) {
	put(dir / "plain", std::string("bytes\0and more", 14));
	put(dir / "empty", "");
	fs::create_directory(dir / "folder");
	ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);   // must not hang waiting for a writer
	fs::create_symlink(dir / "plain", dir / "link");
	fs::create_symlink(dir / "nowhere", dir / "dangling");
	struct Case {
		const char *name;
		fileReadResult result;
		int err;
		std::string content;
	};
	const Case cases[] = {
	    {"plain", FILE_READ_OK, 0, std::string("bytes\0and more", 14)},
	    {"link", FILE_READ_OK, 0, std::string("bytes\0and more", 14)},
	    {"empty", FILE_READ_OK, 0, ""},
	    {"absent", FILE_READ_MISSING, ENOENT, ""},
	    {"dangling", FILE_READ_MISSING, ENOENT, ""},
	    {"plain/below", FILE_READ_MISSING, ENOTDIR, ""},
	    {"folder", FILE_READ_UNREADABLE, EISDIR, ""},
	    {"fifo", FILE_READ_UNREADABLE, EINVAL, ""},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		std::vector<uint8_t> bytes{1, 2, 3};   // replaced, never appended to
		int err = -1;
		EXPECT_EQ(fileReadAll(at(k.name).c_str(), &bytes, &err), k.result);
		EXPECT_EQ(err, k.err);
		EXPECT_EQ(std::string(bytes.begin(), bytes.end()), k.content);
		std::string text = "stale";
		EXPECT_EQ(fileReadAll(at(k.name).c_str(), &text), k.result);
		EXPECT_EQ(text, k.content);
	}
}

TEST_F(FileTest, ReadAllReadsToTheEndWhateverTheSizeSays) {
	// Files under /proc report a size of 0 and still hold text, here more than a first guess of a page.
	std::string maps;
	ASSERT_EQ(fileReadAll("/proc/self/smaps", &maps), FILE_READ_OK);
	EXPECT_GT(maps.size(), 3 * 4096u);
	EXPECT_EQ(maps.back(), '\n');
	std::string big(3 << 20, 0);
	for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 7 + i / 4096);
	put(dir / "big", big);
	std::string back;
	ASSERT_EQ(fileReadAll(at("big").c_str(), &back), FILE_READ_OK);
	EXPECT_TRUE(back == big);
}

TEST_F(FileTest, MakeDir) {
	const std::string d = at("save");
	EXPECT_TRUE(fileMakeDir(d.c_str()));
	EXPECT_TRUE(fs::is_directory(d));
	put(dir / "save" / "keep", "k");
	EXPECT_TRUE(fileMakeDir(d.c_str()));   // already there, and left as it was
	EXPECT_EQ(slurp(dir / "save" / "keep"), "k");
	fs::create_directory_symlink(d, dir / "link");
	EXPECT_TRUE(fileMakeDir(at("link").c_str()));

	put(dir / "file", "f");
	errno = 0;
	EXPECT_FALSE(fileMakeDir(at("file").c_str()));
	EXPECT_EQ(errno, EEXIST);
	EXPECT_EQ(slurp(dir / "file"), "f");
	fs::create_symlink(dir / "nowhere", dir / "dangling");
	EXPECT_FALSE(fileMakeDir(at("dangling").c_str()));
	EXPECT_FALSE(fs::exists(dir / "nowhere"));
	errno = 0;
	EXPECT_FALSE(fileMakeDir(at("no/such").c_str()));
	EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileTest, AnExclusiveLockIsHeldAgainstEveryOtherOpenUntilReleased) {
	const std::string path = at("server.lock");
	int first              = fileLockExclusive(path.c_str());
	ASSERT_GE(first, 0);
	EXPECT_TRUE(fs::is_regular_file(path));
	errno = 0;
	EXPECT_EQ(fileLockExclusive(path.c_str()), -1);   // another open in this process is turned away too
	EXPECT_EQ(errno, EWOULDBLOCK);
	fileLockRelease(&first);
	EXPECT_EQ(first, -1);
	fileLockRelease(&first);   // twice is harmless
	int again = fileLockExclusive(path.c_str());
	EXPECT_GE(again, 0);
	fileLockRelease(&again);

	errno = 0;
	EXPECT_EQ(fileLockExclusive(at("no/such").c_str()), -1);
	EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileTest, ALockDiesWithItsProcessHoweverItEnds) {
	const std::string path = at("server.lock"), ready = at("ready");
	for (const int sig : {SIGKILL, SIGTERM}) {
		SCOPED_TRACE(sig);
		fs::remove(ready);
		const pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			if (fileLockExclusive(path.c_str()) < 0) _exit(1);
			put(ready, "1");
			for (;;) pause();
		}
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (!fs::exists(ready) && std::chrono::steady_clock::now() < end) usleep(1000);
		ASSERT_TRUE(fs::exists(ready));
		errno = 0;
		EXPECT_EQ(fileLockExclusive(path.c_str()), -1);
		EXPECT_EQ(errno, EWOULDBLOCK);
		kill(pid, sig);
		int status = 0;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		int fd = fileLockExclusive(path.c_str());
		EXPECT_GE(fd, 0);
		fileLockRelease(&fd);
	}
}

TEST_F(FileTest, RemoveTreeRemovesLinksAsLinksAndNeverWhatTheyPointAt) {
	const fs::path outside = dir / "outside";
	fs::create_directories(outside / "inner");
	put(outside / "keep", "k");
	put(outside / "inner" / "keep", "k");
	const fs::path root = dir / "tree";
	fs::create_directories(root / "a" / "b" / "c");
	put(root / "file", "f");
	put(root / ".hidden", "h");
	fs::create_directory(root / ".hidden-folder");
	put(root / "a" / "b" / "c" / "deep", "d");
	fs::create_directory_symlink(outside, root / "linkdir");
	fs::create_directory_symlink(outside, root / "a" / "b" / "linkdir");
	fs::create_symlink(outside / "keep", root / "a" / "linkfile");
	fs::create_symlink(dir / "nowhere", root / "dangling");

	EXPECT_TRUE(fileRemoveTree(root.c_str()));
	EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
	EXPECT_EQ(slurp(outside / "keep"), "k");
	EXPECT_EQ(slurp(outside / "inner" / "keep"), "k");
	EXPECT_EQ(entries(dir), std::vector<std::string>{"outside"});

	EXPECT_TRUE(fileRemoveTree(root.c_str()));   // already gone

	// Neither a link to a folder nor a file is a tree to remove; both stay as they are.
	fs::create_directory_symlink(outside, dir / "link");
	errno = 0;
	EXPECT_FALSE(fileRemoveTree(at("link").c_str()));
	EXPECT_EQ(errno, ENOTDIR);
	EXPECT_TRUE(fs::is_symlink(dir / "link"));
	put(dir / "plain", "p");
	EXPECT_FALSE(fileRemoveTree(at("plain").c_str()));
	EXPECT_EQ(slurp(dir / "plain"), "p");
	EXPECT_EQ(slurp(outside / "inner" / "keep"), "k");
}

TEST_F(FileTest, TemporaryFilesLeftByACrashAreRemovedAndNothingElse) {
	const fs::path outside = dir / "outside";
	fs::create_directory(outside);
	put(outside / "target", "t");
	fs::create_directory(dir / "save");
	const fs::path d = dir / "save";
	for (const char *name : {"A.chunk.tmp", "world.global.tmp", "Ann.player.tmp", "A.chunk", "world.global", "tmp",
	                         ".tmp", "a.tmpx", "a.tmp.bad"})
		put(d / name, name);
	ASSERT_EQ(mkfifo((d / "f.tmp").c_str(), 0644), 0);
	fs::create_symlink(outside / "target", d / "link.tmp");
	fs::create_directory(d / "folder.tmp");
	int failed        = -1;
	const int removed = fileRemoveTempFiles(d.c_str(), &failed);
	EXPECT_EQ(removed, 5);
	EXPECT_EQ(failed, 0);
	EXPECT_EQ(entries(d), (std::vector<std::string>{".tmp", "A.chunk", "a.tmp.bad", "a.tmpx", "folder.tmp", "tmp",
	                                                "world.global"}));
	EXPECT_EQ(slurp(outside / "target"), "t");   // a link is removed as a link
	EXPECT_EQ(fileRemoveTempFiles(d.c_str()), 0);
	errno = 0;
	EXPECT_EQ(fileRemoveTempFiles((dir / "absent").c_str()), -1);
	EXPECT_EQ(errno, ENOENT);
}

}   // namespace
