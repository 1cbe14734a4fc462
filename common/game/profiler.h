// Per-pass profiler and per-message-type network counters. A call site keeps its own index:
//   static const u32 pi = profGetIndex("entityUpdateAll"); profStart(pi); ...; profStop(pi);
#pragma once
#include "common/game/util.h"

struct profEntry {
	const char *name;
	u64 total;   // ns
	u64 start;   // ns, monotonic
	u64 count;
	u64 worst;   // ns
};

// Entry 0 is reserved: index 0 means "not registered yet".
constexpr u32 PROF_ENTRY_MAX = 64;
extern profEntry profEntryList[PROF_ENTRY_MAX];
extern u32 profEntryCount;

// nprofEntry: same five fields per message type; only total (received bytes) and count (received
// messages) are used. Filled by the network receivers for every message that passes the parity check.
typedef profEntry nprofEntry;
extern nprofEntry nprofEntryList[256];

// Registers a pass name; more than 63 names print "ERROR: profEntryList overflow\n" and exit with code 1.
u32 profGetIndex(const char *name);
void profStart(u32 i);
void profStop(u32 i);
void profReset();    // zeroes the counters of all entries, names stay
void nprofReset();   // zeroes the whole network table

// The reports of the prof and nprof natives: a coloured title, then one line per pass (entries 1..63) or per
// message type (1..255) that has a non-zero count. The text lives in one 65,536-byte buffer, overwritten
// by the next call of either.
const char *profGetReport();
const char *nprofGetReport();
