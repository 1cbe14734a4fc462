// Processes for both programs over POSIX: starting a child program from an argument vector (never through a
// shell) that dies with its parent, ending it politely then firmly and always reaping it, the quit signals,
// and the facts about the running program (its own path, its working directory). A pid of -1 is "none".
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>

constexpr int PROCESS_NONE = -1;

// Starts path with argv (argv[0] first, null-terminated) in the caller's environment and working directory.
// The child gets SIGTERM when the caller ends, inherits no descriptor above standard error and starts with
// default signal dispositions. Returns its pid, or PROCESS_NONE when it could not be created or the program
// could not be executed (the exec failure is reported back before this returns).
int processSpawn(const char *path, const char *const argv[]);

// True while the child runs. A child found to have ended is reaped here; *pid then becomes PROCESS_NONE.
bool processRunning(int *pid);
// Waits up to timeoutMs for the child to end by itself and reaps it; true (and *pid = PROCESS_NONE) when
// it ended. A pid of PROCESS_NONE counts as ended.
bool processWait(int *pid, uint32_t timeoutMs);

enum processEnd {
	PROCESS_ENDED_ITSELF,   // it quit within the grace period
	PROCESS_ENDED_TERM,     // it quit after SIGTERM
	PROCESS_ENDED_KILL,     // it had to be killed
	PROCESS_ENDED_NONE,     // there was no child
};
// Ends the child: waits graceMs for it to quit by itself, then sends SIGTERM and waits termMs, then sends
// SIGKILL. It is always reaped and *pid becomes PROCESS_NONE.
processEnd processTerminate(int *pid, uint32_t graceMs, uint32_t termMs);

// Routes SIGINT, SIGTERM, SIGHUP and SIGABRT to a handler that sets *quitFlag to 1. A signal that arrives
// while the flag is already set writes secondSignalLine to standard error and ends the program with exit
// code 0 at once. The flag and the text must live for the whole run.
void processQuitSignals(volatile sig_atomic_t *quitFlag, const char *secondSignalLine);

// The running program's own file, from /proc/self/exe (an absolute, resolved path); false when it cannot
// be read or does not fit.
bool processExecutablePath(char *buf, size_t len);
// The working directory; false when it does not fit.
bool processWorkingDir(char *buf, size_t len);
// A regular file that the process may read and execute.
bool processIsExecutable(const char *path);
