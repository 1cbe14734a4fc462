// Files, the clock, /proc and temporary folders for the tests.
#include "tests/support/process.h"

#include "common/platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <system_error>

namespace {

// Gives the tests small helpers over stdio, /proc, the shell and the filesystem. Both whole-file
// readers share one template, and the /proc queries build on the string reader, so a process that
// vanishes between two steps reads as an empty string. The temporary folder types get their path
// from makeTempDir and give it up through removeTree; an empty path means that no folder was made.
template <class Out> Out readAll(const std::string &path) {
	Out out;
	FILE *f = fopen(path.c_str(), "rb");
	if (!f) return out;
	char buf[65536];
	for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
	fclose(f);
	return out;
}

} // namespace

std::string readFile(const std::string &path) { return readAll<std::string>(path); }

std::vector<uint8_t> readBytes(const std::string &path) { return readAll<std::vector<uint8_t>>(path); }

bool writeFile(const std::string &path, const std::string &data) {
	FILE *f = fopen(path.c_str(), "wb");
	if (!f) return false;
	// A short write is only remembered here, so that the file is closed either way; fclose
	// flushes, and a full disk may show only there.
	const bool whole = fwrite(data.data(), 1, data.size(), f) == data.size();
	return fclose(f) == 0 && whole;
}

uint64_t nowMs() {
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

bool alive(int pid) {
	const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
	// The state follows the program name in parentheses, which may itself hold any character.
	const size_t close = stat.rfind(')');
	// In "42 (a) b) S 1" the last ')' is the second one, and the state S stands two characters
	// after it. A missing process has no ')' and gives false.
	return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::vector<int> childrenNamed(int pid, const char *comm) {
	std::vector<int> out;
	DIR *d = opendir("/proc");
	if (!d) return out;
	while (dirent *e = readdir(d)) {
		const int p = atoi(e->d_name);
		// atoi gives 0 for entries such as "self" or ".", so only the numbered process folders go
		// on.
		if (p <= 0) continue;
		const std::string stat = readFile("/proc/" + std::to_string(p) + "/stat");
		const size_t open = stat.find('('), close = stat.rfind(')');
		if (open == std::string::npos || close == std::string::npos) continue;
		int ppid   = 0;
		char state = 0;
		if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
		// The kernel keeps at most 15 characters of a program's name, so comm has to be given in
		// that cut form.
		if (ppid == pid && state != 'Z' && stat.substr(open + 1, close - open - 1) == comm) out.push_back(p);
	}
	closedir(d);
	return out;
}

std::vector<std::string> splitNul(const std::string &s) {
	std::vector<std::string> out;
	size_t start = 0;
	for (size_t i = 0; i < s.size(); i++)
		if (s[i] == 0) {
			// Only a NUL ends a field: two in a row give an empty one, and text after the last NUL
			// is dropped.
			out.push_back(s.substr(start, i - start));
			start = i + 1;
		}
	return out;
}

std::string firstLineOf(const std::string &cmd) {
	FILE *p = popen(cmd.c_str(), "r");
	if (!p) return "";
	char line[256] = "";
	if (!fgets(line, sizeof line, p)) line[0] = 0;
	pclose(p);
	std::string s = line;
	while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
	return s;
}

int spawnWithOutput(const std::string &outFile, const char *const argv[]) {
	const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd < 0) return PROCESS_NONE;
	// Whatever this process buffered must not end up in the child's file.
	fflush(stdout);
	fflush(stderr);
	// Duplicated before the redirection, because dup2 closes what 1 and 2 referred to.
	const int saved1 = dup(1), saved2 = dup(2);
	dup2(fd, 1);
	dup2(fd, 2);
	close(fd);
	const int pid = processSpawn(argv[0], argv);
	// Without this, whatever the test prints from here on would land in outFile.
	dup2(saved1, 1);
	dup2(saved2, 2);
	close(saved1);
	close(saved2);
	return pid;
}

std::string makeTempDir(const char *tag) {
	std::string base = getenv("TMPDIR") && *getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
	while (base.size() > 1 && base.back() == '/') base.pop_back();
	std::string tmpl = base + "/" + tag + "-XXXXXX";
	// mkdtemp writes the chosen name over the X's, so tmpl itself becomes the path.
	return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

bool removeTree(const std::string &path) {
	if (path.empty()) return false;
	std::error_code ec;
	std::filesystem::remove_all(path, ec);   // removes links themselves, never what they point to
	// symlink_status does not follow links, so even a dangling link left at path counts as
	// something left.
	return !ec && !std::filesystem::exists(std::filesystem::symlink_status(path));
}

tempDir::tempDir(const char *tag) : path(makeTempDir(tag)) {}

tempDir::~tempDir() {
	if (!path.empty()) removeTree(path);
}

tempWorkDir::tempWorkDir(const char *tag) : path(makeTempDir(tag)) {
	char cwd[4096];
	if (path.empty() || !getcwd(cwd, sizeof cwd)) return;
	old = cwd;
	in  = chdir(path.c_str()) == 0;
}

tempWorkDir::~tempWorkDir() { leave(); }

bool tempWorkDir::leave() {
	// A repeated call returns the first answer, so the destructor does nothing more after an
	// explicit leave().
	if (done) return result;
	done   = true;
	result = !path.empty() && in;
	// The old directory comes back before the removal, so the folder is not deleted while it is
	// the working directory.
	if (in) result = chdir(old.c_str()) == 0 && result;
	in = false;
	if (!keep && !path.empty()) result = removeTree(path) && result;
	return result;
}

bool screenGrab(const std::string &window, const std::string &png) {
	return system(("import -window " + window + " '" + png + "' > /dev/null 2>&1").c_str()) == 0;
}

long screenPixelAt(const std::string &png, int x, int y) {
	const std::string line = firstLineOf("convert '" + png + "' -crop 1x1+" + std::to_string(x) + "+" +
	                                     std::to_string(y) + " -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\\{6\\}'");
	// "#FF8000" has seven characters, and the part after '#' gives 0xFF8000; any other length,
	// such as the empty line of a failed command, gives -1.
	return line.size() == 7 ? strtol(line.c_str() + 1, nullptr, 16) : -1;
}

int screenColoursIn(const std::string &png, int x, int y, int w, int h) {
	// -unique-colors leaves one row with a pixel for each distinct colour, so the width %w is the
	// count; a failed command gives 0.
	return atoi(firstLineOf("convert '" + png + "' -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
	                        std::to_string(x) + "+" + std::to_string(y) + " +repage -unique-colors -format %w info:")
	                .c_str());
}
