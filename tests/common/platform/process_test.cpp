// The process layer with a real child program: arguments arrive as given (no shell), failed starts, the
// three ways a child is ended, reaping, and a child that dies with its parent.
#include "common/platform/process.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef CHILD_PROGRAM
#error "CHILD_PROGRAM names the test child"
#endif

namespace {

// A file in this test program's own temporary folder, which goes when the program ends.
std::string tempPath(const char *name) {
	static const tempDir dir("process-test");
	return dir.path + "/" + name;
}

// Waits for content and not mere existence, since a child creates its file a moment before writing
// to it.
bool waitForFile(const std::string &path, uint32_t ms) {
	return waitFor([&] { return !readFile(path).empty(); }, ms, 5);
}

// ECHILD means the pid is no longer a child of this process, so it was reaped. A running child
// would give 0 and an unreaped one its pid, and both count as not gone.
bool gone(int pid) { return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

TEST(Process, ArgumentsArriveExactlyAsGivenWithoutAShell) {
	const std::string out = tempPath("args");
	const std::vector<std::string> cases[] = {
		{"-singleplayer", "-worldSeed=4660", "-savegame=My World"},
		{"a\"b", "$(touch /tmp/skyvara-injected)", "; rm -rf x", "'q'", "`id`", "*"},
		{""},
	};
	for (const auto &extra : cases) {
		std::vector<const char *> argv{CHILD_PROGRAM, "args", out.c_str()};
		for (const std::string &s : extra) argv.push_back(s.c_str());
		argv.push_back(nullptr);
		remove(out.c_str());
		int pid = processSpawn(CHILD_PROGRAM, argv.data());
		ASSERT_NE(pid, PROCESS_NONE);
		EXPECT_TRUE(processWait(&pid, 5000));
		EXPECT_EQ(pid, PROCESS_NONE);
		std::string expect;
		// The bound leaves out the closing null pointer. Each argument ends in a zero byte, so the
		// empty argument of the last case still shows, as a second zero right after the one that
		// ends the output path.
		for (size_t i = 0; i + 1 < argv.size(); i++) expect += std::string(argv[i]) + '\0';
		EXPECT_EQ(readFile(out), expect);
	}
	struct stat st;
	// This file would exist only if a shell had run the $(touch ...) argument.
	EXPECT_NE(stat("/tmp/skyvara-injected", &st), 0);
	remove(out.c_str());
}

TEST(Process, AProgramThatCannotRunGivesNoPidAndLeavesNoZombie) {
	const std::string notExec = tempPath("plain");
	{
		std::ofstream(notExec) << "not a program";
	}
	// A missing file, a text file without execute permission and a folder.
	const char *cases[] = {"/nonexistent/skyvara-server", notExec.c_str(), "/"};
	for (const char *path : cases) {
		const char *const argv[] = {path, "-singleplayer", nullptr};
		EXPECT_EQ(processSpawn(path, argv), PROCESS_NONE) << path;
	}
	// Asks about any child, so one left unreaped by an earlier test in the same run would fail
	// here too.
	EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);   // nothing left to reap
	EXPECT_EQ(errno, ECHILD);
	remove(notExec.c_str());
}

TEST(Process, TerminateWaitsThenSignalsThenKillsAndAlwaysReaps) {
	const std::string ready = tempPath("ready");
	struct Case {
		std::vector<const char *> argv;
		processEnd expect;
	} cases[] = {
		{{CHILD_PROGRAM, "exit", "0", nullptr}, PROCESS_ENDED_ITSELF},
		{{CHILD_PROGRAM, "sleep", nullptr}, PROCESS_ENDED_TERM},
		{{CHILD_PROGRAM, "stubborn", ready.c_str(), nullptr}, PROCESS_ENDED_KILL},
	};
	for (const Case &c : cases) {
		remove(ready.c_str());
		int pid = processSpawn(CHILD_PROGRAM, c.argv.data());
		ASSERT_NE(pid, PROCESS_NONE);
		const int saved = pid;
		// Before it reports ready, this child might still die from SIGTERM, and the result would
		// be TERM instead of KILL.
		if (c.expect == PROCESS_ENDED_KILL) {
			ASSERT_TRUE(waitForFile(ready, 5000));
		}
		// The exiting child is left out because it may be over already. processRunning would then
		// reap it and clear pid, and processTerminate would return PROCESS_ENDED_NONE.
		if (c.expect != PROCESS_ENDED_ITSELF) {
			EXPECT_TRUE(processRunning(&pid));
		}
		// The first time is how long the child may take to end by itself, the second how long it
		// gets after SIGTERM. The exiting child gets 5000 ms so that a slow start is not cut
		// short; the others are signalled after 50 ms.
		EXPECT_EQ(processTerminate(&pid, c.expect == PROCESS_ENDED_ITSELF ? 5000 : 50, 300), c.expect) << c.argv[1];
		EXPECT_EQ(pid, PROCESS_NONE);
		EXPECT_TRUE(gone(saved)) << c.argv[1];
	}
	int none = PROCESS_NONE;
	EXPECT_EQ(processTerminate(&none, 10, 10), PROCESS_ENDED_NONE);
	EXPECT_FALSE(processRunning(&none));
	remove(ready.c_str());
}

TEST(Process, AChildHasItsOwnProcessGroup) {
	// A terminal's Ctrl+C goes to the client's group only; the client then ends the server in order.
	const char *argv[] = {CHILD_PROGRAM, "sleep", nullptr};
	int pid            = processSpawn(CHILD_PROGRAM, argv);
	ASSERT_NE(pid, PROCESS_NONE);
	// A group id equal to the pid makes the child the leader of a new group.
	EXPECT_EQ(getpgid(pid), pid);
	EXPECT_NE(getpgid(pid), getpgrp());
	EXPECT_EQ(processTerminate(&pid, 50, 300), PROCESS_ENDED_TERM);
}

TEST(Process, RunningReapsAChildThatEndedByItself) {
	const char *const argv[] = {CHILD_PROGRAM, "exit", "7", nullptr};
	int pid         = processSpawn(CHILD_PROGRAM, argv);
	const int saved = pid;
	ASSERT_NE(pid, PROCESS_NONE);
	// The result can be ignored, because after a timeout pid is still set and the next check
	// fails.
	waitFor([&] { return !processRunning(&pid); }, 5000, 5);
	EXPECT_EQ(pid, PROCESS_NONE);
	EXPECT_TRUE(gone(saved));
}

TEST(Process, AChildDiesWithItsParent) {
	// Orphans come to this test process instead of init, so their end can be observed and reaped here.
	ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
	const std::string pidFile = tempPath("grandchild");
	remove(pidFile.c_str());
	const char *const argv[] = {CHILD_PROGRAM, "spawn", pidFile.c_str(), nullptr};
	int parent = processSpawn(CHILD_PROGRAM, argv);
	ASSERT_NE(parent, PROCESS_NONE);
	ASSERT_TRUE(waitForFile(pidFile, 5000));
	const int grandchild = atoi(readFile(pidFile).c_str());
	ASSERT_GT(grandchild, 0);
	kill(parent, SIGKILL);   // no chance to clean up: only the death signal can end the grandchild
	// The parent must be dead and reaped first, since only then does the grandchild become a child
	// of this process that waitpid accepts. The SIGKILL came from the test and not from
	// processTerminate, so the end counts as the parent's own.
	EXPECT_EQ(processTerminate(&parent, 5000, 10), PROCESS_ENDED_ITSELF);
	int status = 0;
	pid_t r;
	do r = waitpid(grandchild, &status, 0);
	while (r < 0 && errno == EINTR);
	ASSERT_EQ(r, grandchild);
	ASSERT_TRUE(WIFSIGNALED(status));
	EXPECT_EQ(WTERMSIG(status), SIGTERM);
	prctl(PR_SET_CHILD_SUBREAPER, 0);
	remove(pidFile.c_str());
}

TEST(Process, OwnPathAndWorkingDirectory) {
	char exe[PATH_MAX], real[PATH_MAX], cwd[PATH_MAX];
	ASSERT_TRUE(processExecutablePath(exe, sizeof exe));
	ASSERT_NE(realpath("/proc/self/exe", real), nullptr);
	EXPECT_STREQ(exe, real);
	EXPECT_EQ(exe[0], '/');
	char tiny[4];
	EXPECT_FALSE(processExecutablePath(tiny, sizeof tiny));
	// A path that does not fit leaves an empty string, not a cut one.
	EXPECT_EQ(tiny[0], 0);
	ASSERT_TRUE(processWorkingDir(cwd, sizeof cwd));
	// The earlier content of real is no longer needed, so it serves as the buffer here.
	EXPECT_STREQ(cwd, getcwd(real, sizeof real));
	EXPECT_TRUE(processIsExecutable(CHILD_PROGRAM));
	// A folder usually has its execute bits set, so permission alone must not be enough.
	EXPECT_FALSE(processIsExecutable("/"));
	EXPECT_FALSE(processIsExecutable("/nonexistent"));
	EXPECT_FALSE(processIsExecutable(nullptr));
}

} // namespace

namespace {

TEST(Process, TheFirstQuitSignalSetsTheFlagAndASecondEndsTheProgramWithZero) {
	const std::string file = tempPath("quit");
	// The first signal is SIGTERM in each round, so the second is tried both as a repeat and as a
	// different signal.
	for (int second : {SIGINT, SIGTERM, SIGHUP}) {
		remove(file.c_str());
		const char *const argv[] = {CHILD_PROGRAM, "quit", file.c_str(), nullptr};
		int pid = processSpawn(CHILD_PROGRAM, argv);
		ASSERT_NE(pid, PROCESS_NONE);
		waitFor([&] { return readFile(file) == "ready"; }, 5000, 5);
		ASSERT_EQ(readFile(file), "ready");
		kill(pid, SIGTERM);
		// The second signal must wait until the first has been handled: a SIGTERM sent while
		// another is pending merges with it, and the child would see only one.
		waitFor([&] { return readFile(file) == "quit"; }, 5000, 5);
		EXPECT_EQ(readFile(file), "quit");   // the first signal only asked
		kill(pid, second);
		int status = 0;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		// A signal's default action would show as WIFSIGNALED, so this proves the child ended
		// through an exit of its own.
		ASSERT_TRUE(WIFEXITED(status)) << second;
		EXPECT_EQ(WEXITSTATUS(status), 0);
	}
	remove(file.c_str());
}

} // namespace
