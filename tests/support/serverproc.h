// Runs the real skyvara-server for end-to-end tests: a fresh data folder, a free loopback port, its output
// read through pipes, waits for lines rather than for fixed times, and never leaves a process behind.
#pragma once
#include "tests/support/process.h"   // tempDir for the data folders

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct serverProc {
	pid_t pid = -1;
	int outFd = -1, errFd = -1;
	std::string out, err;   // everything read so far
	bool exited  = false;
	int exitCode = -1;      // exit status, or 128 + signal
	~serverProc();          // SIGKILL and reap when still running
};

// A port the kernel handed out for 127.0.0.1 a moment ago and that is free again (the program itself takes
// no port 0, so it is given this one).
int serverProcFreePort();

// Starts the program with SKYVARA_DIR = dataDir and args after argv[0]; CLICOLOR is removed from the
// environment unless env sets it. env entries replace or add variables.
bool serverProcStart(serverProc *s, const std::string &dataDir, const std::vector<std::string> &args,
                     const std::vector<std::pair<std::string, std::string>> &env = {});

// Reads output until needle appears in standard output (true), the program exits or timeoutMs pass.
bool serverProcWaitOut(serverProc *s, const std::string &needle, int timeoutMs);
// Reads output until the program exits; its exit code, or -1 after timeoutMs (it is then killed).
int serverProcWaitExit(serverProc *s, int timeoutMs);
void serverProcSignal(serverProc *s, int sig);
// Reads whatever output is there within timeoutMs without waiting for anything in particular.
void serverProcDrain(serverProc *s, int timeoutMs);

// Starts the program and waits for its banner line (the start-up is complete and it listens).
bool serverProcStartServing(serverProc *s, const std::string &dataDir, const std::vector<std::string> &args);
// SIGTERM, then waits for the exit; the exit code, or -1 when it did not end in time.
int serverProcStop(serverProc *s);

// Runs the program to its end and returns the exit code (-1 on a time-out).
int serverProcRun(serverProc *s, const std::string &dataDir, const std::vector<std::string> &args,
                  const std::vector<std::pair<std::string, std::string>> &env = {}, int timeoutMs = 20000);

// The kernel's view of TCP over IPv4 (/proc/net/tcp), to tell which server a program really talks to.
// The address a socket listens on at port ("127.0.0.1", "0.0.0.0"); empty when nothing listens there.
std::string serverProcListenAddress(int port);
// Whether process pid holds an established connection to 127.0.0.1:port (its descriptors matched by inode).
bool serverProcConnectedTo(int pid, int port);
