// Save-file plumbing shared by the chungus, world and player files.
#include "server/world/savefile.h"

#include "common/platform/file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// Reads whole files, replaces files through an atomic write, and cuts text saves into lines and
// tokens. Each saveFileWrite feeds two records: saveReports holds the failures a folder's next log
// line will count, and saveUnsaved holds the paths whose latest write failed. Printing a line
// empties only the first, so saveUnsavedCount still sees files already reported.
char optionSavegame[32] = "";

uint8_t *loadFile(const char *path, size_t *len) {
	std::vector<uint8_t> data;
	if (fileReadAll(path, &data) != FILE_READ_OK) return nullptr;
	// The extra byte also makes an empty file return a real buffer, so nullptr means failure.
	auto *buf = static_cast<uint8_t *>(malloc(data.size() + 1));
	if (buf == nullptr) return nullptr;
	// An empty vector's data() may be null, which memcpy must not be given.
	if (!data.empty()) memcpy(buf, data.data(), data.size());
	buf[data.size()] = 0;
	*len             = data.size();
	return buf;
}

namespace {
struct saveFolderReport {
	std::string folder;
	std::set<std::string> failed;   // files not written since the last line
	std::string lastPath;           // the latest failure and why
	fileWriteError lastWhy;
	uint64_t lastMs = 0;            // when the last line was printed
	bool printed    = false;
};
}   // namespace

// One entry per folder ever written to; a server writes into its savegame folder only.
static std::vector<saveFolderReport> saveReports;
static std::set<std::string> saveUnsaved;

static saveFolderReport *saveReportFor(const char *path) {
	const char *slash = strrchr(path, '/');
	const std::string folder = slash ? std::string(path, (size_t)(slash - path)) : std::string(".");
	for (saveFolderReport &r : saveReports) {
		if (r.folder == folder) return &r;
	}
	// Growing the vector can move its entries, so a returned pointer holds only until the next
	// call.
	saveReports.push_back(saveFolderReport{});
	saveReports.back().folder = folder;
	return &saveReports.back();
}

static void saveReportPrint(saveFolderReport *r, uint64_t now) {
	const bool creating = r->lastWhy.step == FILE_WRITE_CREATE;
	// When creating failed, the temporary file is the one that was refused, so its name is shown.
	const std::string shown = creating ? fileTempPath(r->lastPath.c_str()) : r->lastPath;
	fprintf(stderr, "[SRV] Could not write %zu file(s) in %s (last: %s %s: %s)\n", r->failed.size(),
	        r->folder.c_str(), creating ? "creating" : "writing", shown.c_str(), strerror(r->lastWhy.err));
	r->failed.clear();
	r->lastMs  = now;
	r->printed = true;
}

bool saveFileWrite(const char *path, const void *data, size_t len, uint64_t now) {
	fileWriteError why;
	const bool ok        = fileWriteAtomic(path, data, len, &why);
	saveFolderReport *r  = saveReportFor(path);
	if (ok) {
		saveUnsaved.erase(path);
	} else {
		saveUnsaved.insert(path);
		r->failed.insert(path);
		r->lastPath = path;
		r->lastWhy  = why;
	}
	// Good writes reach this too. After a line at 1000, two files failing at 2000 and 30000 wait
	// for the folder's first call at 61000 or later, which reports 2.
	if (!r->failed.empty() && (!r->printed || now >= r->lastMs + SAVE_REPORT_MS)) saveReportPrint(r, now);
	return ok;
}

uint32_t saveUnsavedCount(const char *suffix) {
	const size_t n = strlen(suffix);
	uint32_t count = 0;
	// The size test comes first because p.size() - n would wrap for a shorter path.
	for (const std::string &p : saveUnsaved) count += p.size() >= n && p.compare(p.size() - n, n, suffix) == 0;
	return count;
}

void saveReportReset() {
	saveReports.clear();
	saveUnsaved.clear();
}

char **splitArgs(const char *line, int *count) {
	static char buf[1024];
	static char *args[32];
	int n = 0;
	strncpy(buf, line, sizeof(buf) - 1);
	buf[sizeof(buf) - 1] = 0;
	bool open            = false;
	for (char *s = buf; *s != 0; s++) {
		if (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') {
			*s   = 0;
			open = false;
			continue;
		}
		if (open) continue;
		// Token 32 already has its ending zero here.
		if (n == 32) break;   // the rest of the line is ignored
		if (*s == '"') {
			args[n++] = s + 1;
			char *e   = strchr(s + 1, '"');
			if (e == nullptr) break;   // runs to the end of the line
			*e   = 0;
			// The loop's s++ then steps past the zeroed quote, so "b c"d gives b c and d.
			s    = e;
			open = false;   // the next character starts a new token
			continue;
		}
		args[n++] = s;
		open      = true;
	}
	*count = n;
	return args;
}

void savefileForEachLine(char *text, size_t len, void (*fn)(void *ctx, const char *line), void *ctx) {
	char *start = text;
	for (size_t i = 0; i < len; i++) {
		if (text[i] == '\r') text[i] = 0;
		if (text[i] != '\n') continue;
		text[i] = 0;
		fn(ctx, start);
		start = &text[i + 1];
	}
	// Text ending in a line feed leaves start at the end, so "a\n" gives one line, not two.
	if (start < text + len) {
		text[len] = 0;
		fn(ctx, start);
	}
}
