// Profiler tables and their counters.
#include "common/game/profiler.h"

#include "common/game/network.h"
#include "common/platform/clock.h"
#include "common/platform/exitcode.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

profEntry profEntryList[PROF_ENTRY_MAX];
u32 profEntryCount = 1;
nprofEntry nprofEntryList[256];

// Keeps the pointer, not a copy, so name must outlive the table; a string literal does.
u32 profGetIndex(const char *name) {
	if (profEntryCount >= PROF_ENTRY_MAX) {
		fprintf(stderr, "ERROR: profEntryList overflow\n");
		exit(EXITCODE_FAILED);
	}
	const u32 i             = profEntryCount++;
	profEntryList[i].name   = name;
	return i;
}

// An entry holds one start time, so a pass must not be started again under the same index before
// its profStop.
void profStart(u32 i) {
	if (i >= PROF_ENTRY_MAX) return;
	profEntryList[i].start = platformMonoNs();
}

void profStop(u32 i) {
	if (i >= PROF_ENTRY_MAX) return;
	profEntry &e = profEntryList[i];
	const u64 now = platformMonoNs();
	// Guards the unsigned subtraction. A run the clock could not resolve adds no time but still
	// counts, which lowers the average.
	if (now > e.start) {
		const u64 t = now - e.start;
		e.total += t;
		if (t > e.worst) e.worst = t;
	}
	e.count++;
}

// Call it between passes: start is cleared too, and a running pass's profStop measures from it.
void profReset() {
	for (profEntry &e : profEntryList) {
		e.total = e.start = e.count = e.worst = 0;
	}
}

void nprofReset() { memset(nprofEntryList, 0, sizeof nprofEntryList); }

static char profReport[65536];

// Appends printf output to the report, cut at the buffer's end.
__attribute__((format(printf, 2, 3))) static void profAppend(size_t *len, const char *format, ...) {
	if (*len >= sizeof profReport - 1) return;
	va_list ap;
	va_start(ap, format);
	const int n = vsnprintf(profReport + *len, sizeof profReport - *len, format, ap);
	va_end(ap);
	// vsnprintf returns the uncut length, so len is capped at 65,535, the place of the final NUL;
	// later appends then return at once.
	if (n > 0) *len += (size_t)n < sizeof profReport - *len ? (size_t)n : sizeof profReport - 1 - *len;
}

const char *profGetReport() {
	size_t len = 0;
	profReport[0] = 0;
	profAppend(&len, "%sProfiling Report%s\n", "\033[0;32m", "\033[0m");
	u64 sum = 0;
	for (u32 i = 1; i < PROF_ENTRY_MAX; i++) sum += profEntryList[i].total;
	for (u32 i = 1; i < PROF_ENTRY_MAX; i++) {
		const profEntry &e = profEntryList[i];
		if (e.count == 0) continue;
		const double share = sum ? (double)e.total / (double)sum * 100.0 : 0.0;
		// Times are stored in nanoseconds and shown in milliseconds: 3,000,000 ns over 2 runs
		// gives an average of 1.5000 ms.
		profAppend(&len, "%5.2f%% %-24s Avg.: %7.4fms Count: %6u WorstCase: %8.4fms\n", share, e.name ? e.name : "",
		           (double)e.total / (double)e.count / 1e6, (unsigned)e.count, (double)e.worst / 1e6);
	}
	return profReport;
}

// The colour of a byte total: red above 1 GiB, yellow above 1 MiB, white above 1 KiB, grey otherwise.
static const char *nprofColour(u64 bytes) {
	// The limits are exclusive: exactly 1,024 bytes is still grey.
	if (bytes > (1ull << 30)) return "\033[0;31m";
	if (bytes > (1ull << 20)) return "\033[0;33m";
	if (bytes > (1ull << 10)) return "\033[1;37m";
	return "\033[1;30m";
}

const char *nprofGetReport() {
	size_t len = 0;
	profReport[0] = 0;
	profAppend(&len, "%sNetwork Profiling Report%s\n", "\033[0;34m", "\033[0m");
	u64 sum = 0;
	// Type 255 stays out of the sum, so its line below shows a share of 0 while the other listed
	// types add up to 100%.
	for (u32 i = 1; i < 255; i++) sum += nprofEntryList[i].total;
	for (u32 i = 1; i < 256; i++) {
		const nprofEntry &e = nprofEntryList[i];
		if (e.count == 0) continue;
		const double share = i < 255 && sum ? (double)e.total / (double)sum * 100.0 : 0.0;
		profAppend(&len, "[%02X] %5.2f%% %-24s Count: %8u Total: %s%s%s\n", i, share, networkGetMessageName(i),
		           (unsigned)e.count, nprofColour(e.total), getHumanReadableSize(e.total), "\033[0m");
	}
	return profReport;
}
