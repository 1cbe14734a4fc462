// Starting, reading and stopping the real server program for end-to-end tests.
#include "tests/support/serverproc.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Drives the server program as a child whose standard output and error arrive through two pipes.
// Starting it fills in the pid and the read ends; after that the timed waits all go through
// readSome, which appends output, closes a pipe at its end and reaps the child, so the record
// advances only while a caller waits. A run counts as finished once the child is reaped and both
// pipes have ended. The functions at the end read /proc/net/tcp to tell who listens and who is
// connected.
extern char **environ;

serverProc::~serverProc() {
	// Once exited is set the child has been reaped and its number may belong to another process,
	// so it must not be signalled.
	if (pid > 0 && !exited) {
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
	}
	if (outFd >= 0) close(outFd);
	if (errFd >= 0) close(errFd);
}

int serverProcFreePort() {
	const int fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in a{};
	a.sin_family      = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// Port 0 lets the kernel choose, and getsockname tells which port it took; 0 is returned when
	// either call fails.
	a.sin_port        = 0;
	socklen_t len     = sizeof a;
	int port          = 0;
	if (bind(fd, (sockaddr *)&a, sizeof a) == 0 && getsockname(fd, (sockaddr *)&a, &len) == 0) port = ntohs(a.sin_port);
	close(fd);
	return port;
}

bool serverProcStart(serverProc *s, const std::string &dataDir, const std::vector<std::string> &args,
                     const std::vector<std::pair<std::string, std::string>> &env) {
	std::vector<std::string> envs;
	for (char **e = environ; *e; e++) {
		const std::string v = *e;
		// Both are dropped from the inherited variables: SKYVARA_DIR is added again below,
		// CLICOLOR only if env holds it.
		if (v.rfind("CLICOLOR=", 0) == 0 || v.rfind("SKYVARA_DIR=", 0) == 0) continue;
		bool replaced = false;
		// The '=' keeps a key from matching a longer one: PATH matches "PATH=/bin" but not
		// "PATHX=1".
		for (const auto &kv : env) replaced |= v.rfind(kv.first + "=", 0) == 0;
		if (!replaced) envs.push_back(v);
	}
	envs.push_back("SKYVARA_DIR=" + dataDir);
	for (const auto &kv : env) envs.push_back(kv.first + "=" + kv.second);
	std::vector<std::string> argv{SKYVARA_SERVER_PATH};
	argv.insert(argv.end(), args.begin(), args.end());

	// These pointers lead into the strings of argv and envs, which must not change until execve
	// has used them. They are built before the fork, so the child has nothing left to allocate.
	std::vector<char *> cargv, cenv;
	for (auto &a : argv) cargv.push_back(a.data());
	cargv.push_back(nullptr);
	for (auto &e : envs) cenv.push_back(e.data());
	cenv.push_back(nullptr);

	int outPipe[2], errPipe[2];
	// Close-on-exec keeps the pipe ends themselves out of the started program; the copies dup2
	// makes on 1 and 2 lack the flag and stay open.
	if (pipe2(outPipe, O_CLOEXEC) != 0) return false;
	if (pipe2(errPipe, O_CLOEXEC) != 0) return false;
	const pid_t pid = fork();
	if (pid < 0) return false;
	if (pid == 0) {
		dup2(outPipe[1], 1);
		dup2(errPipe[1], 2);
		execve(cargv[0], cargv.data(), cenv.data());
		// Reached only when execve failed. _exit leaves the stdio buffers copied from the parent
		// unflushed, and the caller sees exit code 127.
		_exit(127);
	}
	// With a write end still open in this process, the reads would never see the end of the
	// output.
	close(outPipe[1]);
	close(errPipe[1]);
	s->pid   = pid;
	s->outFd = outPipe[0];
	s->errFd = errPipe[0];
	return true;
}

// One round of reading: waits up to ms for output, appends it, and notices the exit once both pipes end.
static void readSome(serverProc *s, int ms) {
	// A pipe that has ended has descriptor -1, which poll skips with revents 0; with both ended
	// the call merely sleeps for ms.
	pollfd p[2] = {{s->outFd, POLLIN, 0}, {s->errFd, POLLIN, 0}};
	poll(p, 2, ms);
	char buf[8192];
	for (int i = 0; i < 2; i++) {
		int &fd = i == 0 ? s->outFd : s->errFd;
		if (fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
		const ssize_t n = read(fd, buf, sizeof buf);
		if (n > 0) {
			(i == 0 ? s->out : s->err).append(buf, (size_t)n);
		} else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
			close(fd);
			fd = -1;
		}
	}
	if (!s->exited && s->pid > 0) {
		int status = 0;
		// While a pipe is open this only looks whether the child has ended; once both are closed
		// it blocks until the child does.
		if (waitpid(s->pid, &status, s->outFd < 0 && s->errFd < 0 ? 0 : WNOHANG) == s->pid) {
			s->exited   = true;
			// A child ended by SIGKILL (9) gives 128 + 9 = 137.
			s->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
		}
	}
}

bool serverProcWaitOut(serverProc *s, const std::string &needle, int timeoutMs) {
	const uint64_t end = nowMs() + (uint64_t)timeoutMs;
	while (s->out.find(needle) == std::string::npos) {
		// The exit alone is no reason to give up, since the needle may still sit unread in the
		// pipe.
		if (s->exited && s->outFd < 0) {
			// What it said on its way out is the caller's only clue.
			for (const uint64_t drained = nowMs() + 1000; s->errFd >= 0 && nowMs() < drained;) readSome(s, 20);
			return false;
		}
		if (nowMs() >= end) return false;
		readSome(s, 20);
	}
	return true;
}

int serverProcWaitExit(serverProc *s, int timeoutMs) {
	const uint64_t end = nowMs() + (uint64_t)timeoutMs;
	// Waiting for both pipes as well makes out and err complete when the exit code is returned.
	while (!(s->exited && s->outFd < 0 && s->errFd < 0)) {
		if (nowMs() >= end) {
			kill(s->pid, SIGKILL);
			return -1;
		}
		readSome(s, 20);
	}
	return s->exitCode;
}

void serverProcSignal(serverProc *s, int sig) {
	if (s->pid > 0 && !s->exited) kill(s->pid, sig);
}

void serverProcDrain(serverProc *s, int timeoutMs) {
	// A running server is read for the whole of timeoutMs; only an exit with standard output at
	// its end cuts this short.
	const uint64_t end = nowMs() + (uint64_t)timeoutMs;
	while (nowMs() < end && !(s->exited && s->outFd < 0)) readSome(s, 10);
}

int serverProcRun(serverProc *s, const std::string &dataDir, const std::vector<std::string> &args,
                  const std::vector<std::pair<std::string, std::string>> &env, int timeoutMs) {
	if (!serverProcStart(s, dataDir, args, env)) return -1;
	return serverProcWaitExit(s, timeoutMs);
}

bool serverProcStartServing(serverProc *s, const std::string &dataDir, const std::vector<std::string> &args) {
	if (!serverProcStart(s, dataDir, args) || !serverProcWaitOut(s, "} built ", 60000)) return false;
	// The whole banner line, up to its line feed.
	const uint64_t end = nowMs() + 5000;
	// The banner text is known to be in out by now, and searching from it keeps line feeds of
	// earlier lines from counting.
	while (s->out.find('\n', s->out.find("} built ")) == std::string::npos) {
		if ((s->exited && s->outFd < 0) || nowMs() >= end) return false;
		readSome(s, 20);
	}
	return true;
}

int serverProcStop(serverProc *s) {
	serverProcSignal(s, SIGTERM);
	return serverProcWaitExit(s, 30000);
}

namespace {
struct tcpEntry {
	uint32_t localAddr = 0, remoteAddr = 0;   // as the kernel prints them: network order read as a number
	int localPort = 0, remotePort = 0, state = 0;
	unsigned long inode = 0;
};

std::vector<tcpEntry> tcpEntries() {
	std::vector<tcpEntry> r;
	FILE *f = fopen("/proc/net/tcp", "r");
	if (!f) return r;
	char line[512];
	if (!fgets(line, sizeof line, f)) line[0] = 0;   // the heading
	while (fgets(line, sizeof line, f)) {
		tcpEntry e;
		unsigned la, lp, ra, rp, st;
		// The starred fields are read over, so six values must be stored. "0100007F:1F90" gives
		// address 0x0100007F and port 8080.
		if (sscanf(line, " %*d: %8X:%4X %8X:%4X %2X %*s %*s %*s %*d %*d %lu", &la, &lp, &ra, &rp, &st, &e.inode) != 6)
			continue;
		e.localAddr  = la;
		e.localPort  = (int)lp;
		e.remoteAddr = ra;
		e.remotePort = (int)rp;
		e.state      = (int)st;
		r.push_back(e);
	}
	fclose(f);
	return r;
}

// These appear as 01 and 0A in the table's hexadecimal state column.
constexpr int TCP_ESTABLISHED_STATE = 1, TCP_LISTEN_STATE = 10;
}   // namespace

std::string serverProcListenAddress(int port) {
	for (const tcpEntry &e : tcpEntries()) {
		if (e.state != TCP_LISTEN_STATE || e.localPort != port) continue;
		in_addr a;
		a.s_addr = e.localAddr;   // /proc prints the address bytes in memory order
		char text[INET_ADDRSTRLEN];
		return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "?";
	}
	return "";
}

bool serverProcConnectedTo(int pid, int port) {
	std::vector<unsigned long> inodes;
	const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
	if (DIR *d = opendir(fdDir.c_str())) {
		while (dirent *de = readdir(d)) {
			char target[64];
			// readlink adds no terminator, hence the byte kept free for the zero set below.
			const ssize_t n = readlink((fdDir + "/" + de->d_name).c_str(), target, sizeof target - 1);
			if (n <= 0) continue;
			target[n]         = 0;
			unsigned long ino = 0;
			// A socket's descriptor links to text such as "socket:[12345]"; files and pipes do not
			// match and are passed over.
			if (sscanf(target, "socket:[%lu]", &ino) == 1) inodes.push_back(ino);
		}
		closedir(d);
	}
	for (const tcpEntry &e : tcpEntries()) {
		// htonl puts the loopback address into the same byte order as remoteAddr. The table also
		// lists sockets of other processes, so the inode has to match too.
		if (e.state != TCP_ESTABLISHED_STATE || e.remotePort != port || e.remoteAddr != htonl(INADDR_LOOPBACK)) continue;
		for (const unsigned long ino : inodes)
			if (ino == e.inode) return true;
	}
	return false;
}
