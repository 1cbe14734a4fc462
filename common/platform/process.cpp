// Child processes, quit signals and facts about the running program, over POSIX and Linux's prctl.
#include "common/platform/process.h"

#include "common/platform/exitcode.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Only async-signal-safe calls between fork and exec: the parent may have other threads (SDL's audio).
[[noreturn]] static void childExec(const char *path, const char *const argv[], pid_t parent, int errFd) {
	// Its own process group: a Ctrl+C in the terminal reaches the parent alone, which then ends the child in
	// order (a second signal while the child saves would make it quit at once).
	setpgid(0, 0);
	prctl(PR_SET_PDEATHSIG, SIGTERM);
	// The parent may have ended before the line above took effect; then nobody would ever end this child.
	if (getppid() != parent) _exit(EXITCODE_EXEC_FAILED);
	struct sigaction sa {};
	sa.sa_handler = SIG_DFL;
	for (int sig = 1; sig < NSIG; sig++) sigaction(sig, &sa, nullptr);
	sigset_t none;
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);
	// Sockets and files of the parent stay the parent's; the error pipe closes itself at exec.
	if (errFd > 3) close_range(3, static_cast<unsigned>(errFd - 1), 0);
	close_range(static_cast<unsigned>(errFd + 1), ~0U, 0);
	execv(path, const_cast<char *const *>(argv));
	const int err = errno;
	ssize_t w;
	do w = write(errFd, &err, sizeof err);
	while (w < 0 && errno == EINTR);
	_exit(EXITCODE_EXEC_FAILED);
}

static bool reap(int *pid, bool block) {
	if (*pid == PROCESS_NONE) return true;
	for (;;) {
		const pid_t r = waitpid(*pid, nullptr, block ? 0 : WNOHANG);
		if (r == 0) return false;
		if (r < 0 && errno == EINTR) continue;
		// Reaped now, or not our child any more (ECHILD): either way it is gone for us.
		*pid = PROCESS_NONE;
		return true;
	}
}

int processSpawn(const char *path, const char *const argv[]) {
	if (!path || !argv || !argv[0]) return PROCESS_NONE;
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0) return PROCESS_NONE;
	const pid_t parent = getpid();
	const pid_t pid    = fork();
	if (pid < 0) {
		close(fds[0]);
		close(fds[1]);
		return PROCESS_NONE;
	}
	if (pid == 0) {
		close(fds[0]);
		childExec(path, argv, parent, fds[1]);
	}
	close(fds[1]);
	int err = 0;
	ssize_t n;
	do n = read(fds[0], &err, sizeof err);
	while (n < 0 && errno == EINTR);
	close(fds[0]);
	int child = pid;
	if (n > 0) {
		// The exec failed: the child ends at once; take its exit status so no zombie is left.
		reap(&child, true);
		return PROCESS_NONE;
	}
	return child;
}

bool processRunning(int *pid) { return !reap(pid, false); }

static uint64_t monoMs() {
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

bool processWait(int *pid, uint32_t timeoutMs) {
	const uint64_t end = monoMs() + timeoutMs;
	for (;;) {
		if (reap(pid, false)) return true;
		if (monoMs() >= end) return false;
		const timespec ts{0, 2 * 1000 * 1000};
		nanosleep(&ts, nullptr);
	}
}

processEnd processTerminate(int *pid, uint32_t graceMs, uint32_t termMs) {
	if (*pid == PROCESS_NONE) return PROCESS_ENDED_NONE;
	if (processWait(pid, graceMs)) return PROCESS_ENDED_ITSELF;
	kill(*pid, SIGTERM);
	if (processWait(pid, termMs)) return PROCESS_ENDED_TERM;
	kill(*pid, SIGKILL);
	reap(pid, true);
	return PROCESS_ENDED_KILL;
}

static volatile sig_atomic_t *quitSignalFlag;
static const char *quitSignalLine = "";
static size_t quitSignalLineLen;

static void quitSignalHandler(int) {
	if (*quitSignalFlag) {
		ssize_t w = write(STDERR_FILENO, quitSignalLine, quitSignalLineLen);
		(void)w;
		_exit(EXITCODE_OK);
	}
	*quitSignalFlag = 1;
}

void processQuitSignals(volatile sig_atomic_t *quitFlag, const char *secondSignalLine) {
	quitSignalFlag    = quitFlag;
	quitSignalLine    = secondSignalLine ? secondSignalLine : "";
	quitSignalLineLen = strlen(quitSignalLine);
	struct sigaction sa {};
	sa.sa_handler = quitSignalHandler;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = SA_RESTART;
	for (int sig : {SIGTERM, SIGABRT, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool processExecutablePath(char *buf, size_t len) {
	if (len == 0) return false;
	const ssize_t n = readlink("/proc/self/exe", buf, len);
	if (n <= 0 || static_cast<size_t>(n) >= len) {
		buf[0] = 0;
		return false;
	}
	buf[n] = 0;
	return true;
}

bool processWorkingDir(char *buf, size_t len) {
	if (len == 0) return false;
	if (!getcwd(buf, len)) {
		buf[0] = 0;
		return false;
	}
	return true;
}

bool processIsExecutable(const char *path) {
	struct stat st;
	if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
	return access(path, R_OK | X_OK) == 0;
}
