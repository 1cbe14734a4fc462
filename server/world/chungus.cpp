// The chungus pool, its unloading pass and chungus-local writes. Every write clears what clients have of
// the chunk and the chungus, which is how chunk streaming learns what to resend.
#include "server/world/chungus.h"
#include "server/world/chunk.h"

#include "common/game/entity.h"
#include "common/platform/exitcode.h"
#include "common/platform/memory.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"
#include "server/world/bigchungus.h"
#include "server/world/chungusfile.h"
#include "server/world/worldgen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Hands out chungus records from one fixed array, takes them back when idle, and reads and writes
// blocks inside a single chungus. A record comes from the free list first, then from the untouched
// end of the array, and at last from an unloading pass that saves idle chunguses and recycles
// them. Writes run through chungusChunkForWrite, which makes missing chunks and may start that
// same pass. Entering a new record into world.chungi is left to the caller of chungusNew, while
// unloading clears the entry itself. chungusInit must run before any record is taken.
chungus *chungusList        = nullptr;
uint32_t chungusCount       = 0;
chungus *chungusFirstFree   = nullptr;
uint32_t chungusFreeCount   = 0;
uint64_t freeTime           = 0;
chungusRecordHooks chungusRecords{};
static chungusLogLimit chungusLogPreempt, chungusLogShed, chungusLogOverflow, chungusLogAverted;

// Dropping the old array invalidates each chungus pointer still held elsewhere. The world table is
// not touched here, and neither are the chunk pool and freeTime.
void chungusInit() {
	free(chungusList);
	chungusList = static_cast<chungus *>(calloc(CHUNGUS_LIST_SIZE, sizeof(chungus)));
	if (chungusList == nullptr) {
		fprintf(stderr, "Couldn't allocate chungusList, exiting!\n");
		exit(EXITCODE_NO_MEMORY);
	}
	platformMemoryPreferHugePages(chungusList, CHUNGUS_LIST_SIZE * sizeof(chungus));   // probes read it all over
	chungusCount     = 0;
	chungusFirstFree = nullptr;
	chungusFreeCount = 0;
	chungusLogPreempt = chungusLogShed = chungusLogOverflow = chungusLogAverted = {};
	worldgenJobReset();   // its record was in the old pool
}

// The range test comes before the cast because converting a float that does not fit an int is
// undefined. Truncation goes towards zero, so -0.5 counts as block 0 and belongs to chungus 0;
// 255.9 gives 255 >> 8 = 0, and 256.0 gives 1.
static bool chungusHoldsCoord(float f, unsigned c) {
	// NaN fails both comparisons; beyond 65536 or at -1 and below no chungus matches.
	return f > -1.0f && f < 65536.0f && ((int)f >> 8) == (int)c;
}

bool chungusHoldsPos(const chungus *c, vec pos) {
	return chungusHoldsCoord(pos.x, c->x) && chungusHoldsCoord(pos.y, c->y) && chungusHoldsCoord(pos.z, c->z);
}

// Writes c's file, deletes the beings living in it and returns its chunks and the record to their free
// lists. False, with c untouched, when the file could not be written or its retry is not due yet.
static bool chungusFree(chungus *c, uint64_t now) {
	// Saving comes first: the beings and chunks deleted below exist nowhere else once they are
	// gone, so a failed write must end the unload here.
	if (!chungusSaveDue(c, now) || !chungusSave(c)) return false;
	const chungusRecordHooks &h = chungusRecords;
	if (h.animalDelChungus) h.animalDelChungus(c);
	// Walks downwards, so a deletion that pulls the last entry into slot i moves one that has
	// already been checked.
	for (uint32_t i = itemDropCount; h.itemDropDel && i-- > 0;) {
		const itemDrop *d = &itemDropList[i];
		if (d->ent != nullptr && chungusHoldsPos(c, d->ent->pos)) h.itemDropDel(i);
	}
	// Fires store block coordinates, so a shift finds their chungus: x = 32600 gives 127.
	for (uint32_t i = fireCount; h.fireDel && i-- > 0;) {
		const fire *f = &fireList[i];
		if ((f->x >> 8) == c->x && (f->y >> 8) == c->y && (f->z >> 8) == c->z) h.fireDel(i);
	}
	for (uint32_t i = 0; h.throwableFree && i < throwableCount; i++) {
		const throwable *t = &throwableList[i];
		if (t->ent != nullptr && chungusHoldsPos(c, t->ent->pos)) h.throwableFree(i);
	}
	for (auto &plane : c->chunks) {
		for (auto &row : plane) {
			for (chunk *&ch : row) {
				if (ch == nullptr) continue;
				// The being list is released and its parent link cut before the chunk joins the
				// free list; otherwise a recycled chunk would still point into this chungus.
				beingListFree(&ch->bl);
				ch->bl.parent  = nullptr;
				ch->nextFree   = chunkFirstFree;
				chunkFirstFree = ch;
				chunkFreeCount++;
				ch = nullptr;
			}
		}
	}
	beingListFree(&c->bl);
	c->nextFree      = chungusFirstFree;
	chungusFirstFree = c;
	chungusFreeCount++;
	return true;
}

uint32_t chungusFreeOldChungi(uint64_t delay) {
	if (world.chungi == nullptr) return 0;
	const uint64_t now = bigchungusClock();
	uint32_t freed     = 0;
	for (uint32_t i = 0; i < chungusCount; i++) {
		chungus *c = &chungusList[i];
		// Bit 63 of clientsSubscribed also makes it non-zero, so a chungus just created is passed
		// over. With delay 30000 and freeTimer 100000 the chungus becomes eligible at now =
		// 130000.
		if (c->clientsSubscribed != 0 || c->freeTimer + delay > now) continue;
		// The world table has 128 levels in y, so this must be tested before y is used as an index
		// below.
		if (c->y & 0x80) {
			fprintf(stderr, "Y >= 128, something went wrong!!! [%u,%u,%u]\n", c->x, c->y, c->z);
			continue;
		}
		// Records on the free list are not in the world table.
		if (world.chungi[c->x][c->y][c->z] != c) continue;
		// The spawn area stays in memory however long nobody has touched it.
		if (c->x >= 127 && c->x <= 129 && c->z >= 127 && c->z <= 129 && c->y <= 3) continue;
		if (!chungusFree(c, now)) continue;
		// chungusFree does not know the table; without this line the table would keep pointing at
		// a record on the free list.
		world.chungi[c->x][c->y][c->z] = nullptr;
		// The cap bounds how many files one pass writes successfully; chunguses that could not be
		// freed do not count towards it.
		if (++freed == 9) break;
	}
	return freed;
}

// The first occurrence prints at once with *times = 1. If 40 more follow within the second they
// are just counted, and the next one after it prints with *times = 41. When the result is false
// *times is left alone.
bool chungusLogDue(chungusLogLimit *l, uint32_t *times) {
	l->pending++;
	if (l->printed && freeTime - l->lastMs < 1000) return false;
	*times     = l->pending;
	l->pending = 0;
	l->lastMs  = freeTime;
	l->printed = true;
	return true;
}

void chungusLogEnd(uint32_t times) {
	if (times > 1) fprintf(stderr, " (%u times)", times);
	fputc('\n', stderr);
}

void chungusPreemptiveShedding() {
	// Unsigned on purpose: true only while high-water mark plus free list lies in 262,144..267,144.
	if (chunkCount + chunkFreeCount - CHUNK_LIST_SIZE > 5000) return;
	// Shedding happens on each call that gets this far; the log limit below governs the message
	// alone.
	const uint32_t n = chungusFreeOldChungi(1000);
	uint32_t times   = 0;
	if (!chungusLogDue(&chungusLogPreempt, &times)) return;
	fprintf(stderr, "[SRV] preemptive chunk load shedding! [Free:%i Used:%i]\n", static_cast<int>(chunkFreeCount),
	        static_cast<int>(chunkCount));
	fprintf(stderr, "[SRV] disaster  averted, freed some memory [%u chungi | %u chunks]!", n, chunkFreeCount);
	chungusLogEnd(times);
}

// The free list must not be empty; both callers check that first.
static chungus *chungusTakeFree() {
	chungus *c       = chungusFirstFree;
	chungusFirstFree = c->nextFree;
	chungusFreeCount--;
	return c;
}

chungus *chungusNew(uint8_t x, uint8_t y, uint8_t z) {
	// These two lines are diagnostics and refuse nothing: the record is made with the coordinates
	// as given.
	if (y > 128) fprintf(stderr, "Y seems a bit high! %u %u %u\n", x, y, z);
	if (x < 64 || z < 64) fprintf(stderr, "X/Z seems low, warn %u %u %u\n", x, y, z);

	chungus *c = nullptr;
	bool fresh = false;
	if (chungusFirstFree != nullptr) {
		c = chungusTakeFree();
	} else if (chungusCount < CHUNGUS_LIST_SIZE) {
		c     = &chungusList[chungusCount++];
		fresh = true;
	} else {
		uint32_t times = 0;
		if (chungusLogDue(&chungusLogShed, &times)) {
			fprintf(stderr, "chungus load shedding [%u chungi]!", chungusCount);
			chungusLogEnd(times);
		}
		// A pass may free nothing, when all chunguses are in use or their saves fail, so the free
		// list has to be looked at again.
		chungusFreeOldChungi(1000);
		if (chungusFirstFree == nullptr) {
			if (chungusLogDue(&chungusLogOverflow, &times)) {
				fprintf(stderr, "server chungusList Overflow!");
				chungusLogEnd(times);
			}
			return nullptr;
		}
		if (chungusLogDue(&chungusLogAverted, &times)) {
			fprintf(stderr, "chungusList overflow averted, freed some memory!");
			chungusLogEnd(times);
		}
		c = chungusTakeFree();
	}
	c->x                 = x;
	c->y                 = y;
	c->z                 = z;
	c->spawn[0]          = -1;
	c->spawn[1]          = -1;
	c->spawn[2]          = -1;
	// Bit 63 keeps the record from being unloaded before a subscription pass has seen it.
	c->clientsSubscribed = 1ULL << 63;
	c->clientsUpdated    = 0;
	c->freeTimer         = freeTime;
	c->saveRetryMs       = 0;
	// Zero makes chungusSaveDue true at once, so a failure of the record's previous owner does not
	// delay the first save.
	c->saveDelayMs       = 0;
	c->nextFree          = nullptr;
	beingListInit(&c->bl, nullptr);
	// A recycled record may still hold references; a fresh one is zero pages, left untouched.
	if (!fresh) memset(c->chunks, 0, sizeof(c->chunks));
	// Runs after the record is filled in. The pass scans the whole array, and c is protected by
	// its non-zero clientsSubscribed and by not being in the world table yet.
	chungusPreemptiveShedding();
	return c;
}

// One more shedding pass and retry on top of the allocator's own; nullptr means the write is dropped.
chunk *chungusChunkForWrite(chungus *c, int cx, int cy, int cz) {
	chunk *ch = c->chunks[cx][cy][cz];
	if (ch != nullptr) return ch;
	// World block coordinates of the chunk's corner: x = 127 with cx = 3 gives 32512 + 48 = 32560.
	// The largest, 255 * 256 + 240 = 65520, still fits 16 bits.
	const auto bx = static_cast<uint16_t>(c->x * 256 + cx * 16);
	const auto by = static_cast<uint16_t>(c->y * 256 + cy * 16);
	const auto bz = static_cast<uint16_t>(c->z * 256 + cz * 16);
	ch            = chunkNew(bx, by, bz);
	if (ch == nullptr) {
		chungusFreeOldChungi(1000);
		ch = chunkNew(bx, by, bz);
		if (ch == nullptr) return nullptr;
	}
	ch->bl.parent         = &c->bl;
	c->chunks[cx][cy][cz] = ch;
	return ch;
}

// The cast turns negative values into huge ones (-1 becomes 4294967295), so one comparison per
// axis covers both ends.
static inline bool chungusInside(int x, int y, int z) {
	return static_cast<unsigned>(x) < 256 && static_cast<unsigned>(y) < 256 && static_cast<unsigned>(z) < 256;
}

// The high four bits choose the chunk and the low four the cell: x = 37 is cell 5 of chunk 2.
uint8_t chungusGetB(const chungus *c, int x, int y, int z) {
	if (!chungusInside(x, y, z)) return 0;
	const chunk *ch = c->chunks[x >> 4][y >> 4][z >> 4];
	return ch == nullptr ? 0 : ch->data[x & 15][y & 15][z & 15];
}

bool chungusSetB(chungus *c, int x, int y, int z, uint8_t block) {
	if (!chungusInside(x, y, z)) return false;
	// Stamped before a chunk is requested, because that request may start an unloading pass, which
	// judges idleness by this field.
	c->freeTimer = freeTime;
	chunk *ch    = chungusChunkForWrite(c, x >> 4, y >> 4, z >> 4);
	if (ch == nullptr) return false;
	ch->data[x & 15][y & 15][z & 15] = block;
	ch->clientsUpdated               = 0;
	// chungusSave leaves pristine chunks out of the file, so without this the change would be lost
	// on unload.
	ch->pristine                     = false;
	c->clientsUpdated                = 0;
	return true;
}

void chungusBox(chungus *c, int x, int y, int z, int w, int h, int d, uint8_t block) {
	c->freeTimer = freeTime;
	// Each call turns one negative extent positive, so the recursion goes at most three deep.
	if (w < 0) return chungusBox(c, x + w, y, z, -w, h, d, block);
	if (h < 0) return chungusBox(c, x, y + h, z, w, -h, d, block);
	if (d < 0) return chungusBox(c, x, y, z + d, w, h, -d, block);
	// Cells outside 0..255 are skipped, so the loops only run over the part inside the chungus.
	const int x0 = x < 0 ? 0 : x, x1 = x + w > 256 ? 256 : x + w;
	const int y0 = y < 0 ? 0 : y, y1 = y + h > 256 ? 256 : y + h;
	const int z0 = z < 0 ? 0 : z, z1 = z + d > 256 ? 256 : z + d;
	for (int cx = x0; cx < x1; cx++) {
		for (int cy = y0; cy < y1; cy++) {
			for (int cz = z0; cz < z1; cz++) chungusSetB(c, cx, cy, cz, block);
		}
	}
	c->clientsUpdated = 0;
}

void chungusBoxF(chungus *c, int x, int y, int z, int w, int h, int d, uint8_t block) {
	c->freeTimer = freeTime;
	// The exclusive end is checked too, so x = 240 with w = 15 fills 240..254, while w = 16 ends
	// at 256 and fills nothing.
	if (!chungusInside(x, y, z) || !chungusInside(x + w, y + h, z + d)) return;
	const int x1 = x + w, y1 = y + h, z1 = z + d;
	// The x < x1 test stops empty and negative extents: at x = 20 with w = 0 the chunk range alone
	// would still admit chunk 1 and create it for no cell.
	for (int cx = x >> 4; cx <= (x1 - 1) >> 4 && x < x1; cx++) {
		for (int cy = y >> 4; cy <= (y1 - 1) >> 4 && y < y1; cy++) {
			for (int cz = z >> 4; cz <= (z1 - 1) >> 4 && z < z1; cz++) {
				chunk *ch = chungusChunkForWrite(c, cx, cy, cz);
				if (ch == nullptr) continue;
				// Cuts the box to this chunk. With x = 10 and w = 30 the end is 40: chunk 0 gets
				// cells 10..15, chunk 1 gets 0..15 and chunk 2 gets 0..7.
				const int lx0 = cx * 16 > x ? 0 : x & 15, lx1 = (cx + 1) * 16 < x1 ? 16 : x1 - cx * 16;
				const int ly0 = cy * 16 > y ? 0 : y & 15, ly1 = (cy + 1) * 16 < y1 ? 16 : y1 - cy * 16;
				const int lz0 = cz * 16 > z ? 0 : z & 15, lz1 = (cz + 1) * 16 < z1 ? 16 : z1 - cz * 16;
				for (int lx = lx0; lx < lx1; lx++) {
					// z is the last array index, so a run along z is contiguous and can be set in
					// one go.
					for (int ly = ly0; ly < ly1; ly++) memset(&ch->data[lx][ly][lz0], block, lz1 - lz0);
				}
				ch->clientsUpdated = 0;
				ch->pristine       = false;
			}
		}
	}
}

void chungusForgetClient(chungus *c, uint32_t slot) {
	// The slot must be below 32, as the chunk masks are shifted as 32-bit values.
	const uint64_t mask = ~((1ull << slot) | 0xFFFFFFFF00000000ull);
	c->clientsSubscribed &= mask;
	c->clientsUpdated &= mask;
	// Treats the 16 * 16 * 16 pointers as one flat run of 4096.
	chunk *const *p = &c->chunks[0][0][0];
	for (uint32_t k = 0; k < 4096; k++) {
		if (p[k] != nullptr) p[k]->clientsUpdated &= ~(1u << slot);
	}
}
