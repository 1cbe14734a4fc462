// What tests that start programs or touch files share: whole files, a monotonic clock, waiting for a state
// under a deadline, other processes seen through /proc, and temporary folders that never outlive the test.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// The whole file; empty when it cannot be read.
std::string readFile(const std::string &path);
std::vector<uint8_t> readBytes(const std::string &path);
// Replaces the file with data; false when it could not be written whole.
bool writeFile(const std::string &path, const std::string &data);

// Monotonic milliseconds.
uint64_t nowMs();

// Polls pred every stepMs until it holds (true) or timeoutMs have passed (false): a state is waited for,
// the deadline only bounds a wait that would otherwise never end.
template <class P> bool waitFor(P pred, uint32_t timeoutMs, uint32_t stepMs = 20) {
	const uint64_t end = nowMs() + timeoutMs;
	while (!pred()) {
		if (nowMs() > end) return false;
		usleep(stepMs * 1000);
	}
	return true;
}

// The process exists and is no zombie (anyone's process, not only a child).
bool alive(int pid);
// The live children of pid whose program name is comm.
std::vector<int> childrenNamed(int pid, const char *comm);
// The NUL-terminated fields of s, as in /proc/<pid>/cmdline.
std::vector<std::string> splitNul(const std::string &s);
// The first line of a shell command's output, without its line end.
std::string firstLineOf(const std::string &cmd);
// Starts argv[0] with argv through the process layer, its standard output and error going to outFile.
int spawnWithOutput(const std::string &outFile, const char *const argv[]);

// Pictures of a window through ImageMagick, for tests that drive the client under Xvfb: the window's
// picture into png; one pixel of a picture as 0xRRGGBB (-1 when unreadable); the number of distinct colours
// in a rectangle of it.
bool screenGrab(const std::string &window, const std::string &png);
long screenPixelAt(const std::string &png, int x, int y);
int screenColoursIn(const std::string &png, int x, int y, int w, int h);

// A new empty folder under $TMPDIR (else /tmp) whose name starts with tag; empty when it could not be made.
std::string makeTempDir(const char *tag);
// Removes path with everything in it, never following a link out of it; true when nothing is left.
bool removeTree(const std::string &path);

// A fresh temporary folder, removed with everything in it when the object goes.
struct tempDir {
	std::string path;
	explicit tempDir(const char *tag = "skyvara-srv");
	~tempDir();
	tempDir(const tempDir &)            = delete;
	tempDir &operator=(const tempDir &) = delete;
};

// A fresh temporary folder that is the working directory while the object lives. leave() goes back and
// removes it (keeps it when keep is set, for a person to look at); the destructor leaves if nobody did.
struct tempWorkDir {
	std::string path, old;
	bool keep = false;
	explicit tempWorkDir(const char *tag);
	~tempWorkDir();
	bool entered() const { return in; }
	// True when the old working directory is back and the folder is gone (or kept).
	bool leave();
	tempWorkDir(const tempWorkDir &)            = delete;
	tempWorkDir &operator=(const tempWorkDir &) = delete;

private:
	bool in = false, done = false, result = false;
};

// Sets an environment variable (unsets it for a null value) for one scope and puts the old value back.
struct envGuard {
	std::string name, old;
	bool had;
	envGuard(const char *n, const char *v) : name(n) {
		const char *o = getenv(n);
		had           = o != nullptr;
		if (had) old = o;
		if (v) setenv(n, v, 1);
		else unsetenv(n);
	}
	~envGuard() {
		if (had) setenv(name.c_str(), old.c_str(), 1);
		else unsetenv(name.c_str());
	}
	envGuard(const envGuard &)            = delete;
	envGuard &operator=(const envGuard &) = delete;
};
