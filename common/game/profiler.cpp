// Profiler tables and their counters.
#include "common/game/profiler.h"

#include "common/platform/clock.h"
#include "common/platform/exitcode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

profEntry profEntryList[PROF_ENTRY_MAX];
u32 profEntryCount = 1;
nprofEntry nprofEntryList[256];

u32 profGetIndex(const char *name) {
	if (profEntryCount >= PROF_ENTRY_MAX) {
		fprintf(stderr, "ERROR: profEntryList overflow\n");
		exit(EXITCODE_FAILED);
	}
	const u32 i             = profEntryCount++;
	profEntryList[i].name   = name;
	return i;
}

void profStart(u32 i) {
	if (i >= PROF_ENTRY_MAX) return;
	profEntryList[i].start = platformMonoNs();
}

void profStop(u32 i) {
	if (i >= PROF_ENTRY_MAX) return;
	profEntry &e = profEntryList[i];
	const u64 now = platformMonoNs();
	if (now > e.start) {
		const u64 t = now - e.start;
		e.total += t;
		if (t > e.worst) e.worst = t;
	}
	e.count++;
}

void profReset() {
	for (profEntry &e : profEntryList) {
		e.total = e.start = e.count = e.worst = 0;
	}
}

void nprofReset() { memset(nprofEntryList, 0, sizeof nprofEntryList); }
