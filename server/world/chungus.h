// Chunguses: cubes of 256³ blocks made of 16³ chunks, in one fixed pool; writes in chungus-local
// coordinates and the box fills that world generation and the editing natives use.
#pragma once
#include "common/game/being.h"
#include "common/game/vec.h"

#include <cstdint>

struct chunk;
struct animal;
struct chungus;

// What the world needs of the simulation's records. Their pools are shared (common/game); taking and
// giving back their slots is the simulation's, which sets these at start-up (worldStartup): chungus files
// put saved beings back, unloading deletes them, generation places animals. A null entry does nothing
// (a record it would make is skipped).
struct chungusRecordHooks {
	animal *(*animalNew)(vec pos, uint32_t type, int gender);   // null when no slot can be had
	void (*animalDelChungus)(const chungus *c);   // every animal c holds, without loot
	uint32_t (*itemDropNew)();                     // a slot; never fails
	void (*itemDropDel)(uint32_t i);
	uint32_t (*fireNewSlot)();                     // a slot for the caller to fill
	void (*fireDel)(uint32_t i);
	void (*fireSendUpdate)(uint32_t i);            // announces a fire the file put back
	int32_t (*throwableNewSlot)();                 // -1 when all are in use
	void (*throwableFree)(uint32_t i);
};
extern chungusRecordHooks chungusRecords;

constexpr uint32_t CHUNGUS_LIST_SIZE = 16384;

struct chungus {
	uint8_t x, y, z;           // chungus coordinates
	int32_t spawn[3];          // chungus-local spawn point, (-1, -1, -1) when none
	uint64_t clientsSubscribed; // bit c: client slot c subscribed; bit 63: created since the last subscription pass
	uint64_t clientsUpdated;    // bit c: client slot c has the whole chungus; every write clears it
	uint64_t freeTimer;         // freeTime at the last access
	uint64_t saveRetryMs;       // after a failed save: the earliest time an unforced save tries again
	uint32_t saveDelayMs;       // 0 while the last save went well, else the wait after the last failure
	chungus *nextFree;          // link while on the free list
	beingList bl;               // beings inside (no parent)
	chunk *chunks[16][16][16]; // [cx][cy][cz], nullptr where never written (all air)
};

extern chungus *chungusList;      // CHUNGUS_LIST_SIZE records, allocated once, zero pages until touched
extern uint32_t chungusCount;     // high-water mark
extern chungus *chungusFirstFree; // head of the free list
extern uint32_t chungusFreeCount; // length of the free list

// Milliseconds of the current main-loop pass; the main loop sets it, every access stamps freeTimer with it.
extern uint64_t freeTime;

// A diagnostic line printed at most once a second (freeTime): a pool running dry hits it on every access.
struct chungusLogLimit {
	uint64_t lastMs;  // freeTime of the last printed line
	uint32_t pending; // occurrences since then, the current one included
	bool printed;     // a line has been printed since the pool was set up
};

// Counts one occurrence; true when its line is due now, *times then the occurrences the line stands for.
bool chungusLogDue(chungusLogLimit *l, uint32_t *times);

// Ends a line chungusLogDue let through: a bare newline for one occurrence, " (N times)" for more.
void chungusLogEnd(uint32_t times);

// Allocates the pool on the first call, later calls start from a fresh empty pool (exit code 6 on failure).
void chungusInit();

// A new chungus at chungus coordinates (x, y, z), or nullptr when the pool stays exhausted. Does not enter
// it into the world table.
chungus *chungusNew(uint8_t x, uint8_t y, uint8_t z);

// The preemptive check run before a chungus is made or generated: sheds idle chunguses while the chunk pool
// is within 5000 records of its end.
void chungusPreemptiveShedding();

// Chungus-local block access (0..255 on each axis; anything else reads air and is not written). The write is
// false when it was not made: outside, or no chunk record could be had even after shedding.
uint8_t chungusGetB(const chungus *c, int x, int y, int z);
bool chungusSetB(chungus *c, int x, int y, int z, uint8_t block);

// Fills a box cell by cell; a negative extent fills the box on the other side (w = -3 at x = 10: 7..9).
void chungusBox(chungus *c, int x, int y, int z, int w, int h, int d, uint8_t block);

// Fast fill of [x, x+w) × [y, y+h) × [z, z+d) for generation; nothing at all unless x, y, z, x+w, y+h and
// z+d lie in 0..255. Leaves the chungus's clientsUpdated alone (generation marks it at the end).
void chungusBoxF(chungus *c, int x, int y, int z, int w, int h, int d, uint8_t block);

// The unloading pass of the main loop (delay 30,000) and of the allocators when their pool runs out
// (1000): saves and frees up to 9 chunguses that nobody is subscribed to and nobody has touched for
// delay milliseconds (never the spawn area, x and z 127..129, y 0..3), deleting the beings that live in
// them; returns how many. A chungus whose file could not be written stays loaded, and is tried again only
// when its retry is due (chungusSaveDue). Idleness is measured with bigchungusClock.
uint32_t chungusFreeOldChungi(uint64_t delay);

// The chunk (cx, cy, cz) (0..15 each) of c for writing, created when missing (with one load-shedding pass
// and retry); nullptr when no chunk can be had.
chunk *chungusChunkForWrite(chungus *c, int cx, int cy, int cz);

// Whether a being at pos lives in c: the position truncated to whole blocks, shifted right by 8, equals
// c's coordinates (false for non-finite positions). Saving, loading and unloading all use this one test.
bool chungusHoldsPos(const chungus *c, vec pos);

// Client slot s holds nothing of c any more: not subscribed, and neither c nor any of its chunks counts as
// sent to it.
void chungusForgetClient(chungus *c, uint32_t slot);
