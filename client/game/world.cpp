// The client world store and its chunk and chungus pools.
#include "client/game/world.h"

#include "client/game/animal.h"
#include "client/game/fire.h"
#include "client/game/itemdrop.h"
#include "client/game/throwable.h"

#include "client/game/being.h"
#include "common/platform/exitcode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps the received world in nested tables: world holds a pointer per chungus cell, a chungus a
// pointer per chunk, and a chunk its block ids. Block coordinates are shifted and masked down
// these levels, and a null pointer marks a gap. Records come from two fixed pools, which hand out
// freed records first and fresh slots by count after that. worldInit has to run before the
// lookups, since they index world without testing it.
chungus *(*world)[WORLD_SIZE_Y][WORLD_SIZE_Z] = nullptr;
chunk *chunkList                              = nullptr;
u32 chunkCount                                = 0;
chunk *chunkFirstFree                         = nullptr;
u32 chunkFreeCount                            = 0;
chungus *chungusList                          = nullptr;
u32 chungusCount                              = 0;
chungus *chungusFirstFree                     = nullptr;
u8 chnkChngOverflow                           = 0;
void (*chunkFreeGLBuffers)(u32 vao, u32 vbo)  = nullptr;

static constexpr size_t WORLD_CELLS = (size_t)WORLD_SIZE_X * WORLD_SIZE_Y * WORLD_SIZE_Z;

// calloc of these sizes maps fresh zero pages, so memory is only spent where records are touched.
static void *allocZeroed(size_t count, size_t size, const char *what) {
	void *p = calloc(count, size);
	if (!p) {
		fprintf(stderr, "Couldn't allocate %s, exiting!\n", what);
		exit(EXITCODE_NO_MEMORY);
	}
	return p;
}

// A repeated call frees the pools themselves, so chunk and chungus pointers taken earlier dangle
// afterwards. On the first call the pointers are null, which free ignores.
void worldInit() {
	free(world);
	free(chunkList);
	free(chungusList);
	world            = (chungus * (*)[WORLD_SIZE_Y][WORLD_SIZE_Z]) allocZeroed(WORLD_CELLS, sizeof(chungus *), "world");
	chunkList        = (chunk *)allocZeroed(CHUNK_MAX, sizeof(chunk), "chunkList");
	chungusList      = (chungus *)allocZeroed(CHUNGUS_MAX, sizeof(chungus), "chungusList");
	chunkCount       = 0;
	chunkFirstFree   = nullptr;
	chunkFreeCount   = 0;
	chungusCount     = 0;
	chungusFirstFree = nullptr;
	chnkChngOverflow = 0;
	beingListSetLookups(beingGetPos, worldGetBeingList);
}

chungus *worldGetChungus(int x, int y, int z) {
	// One test for three axes: a negative value or one above 65535 has a bit set outside the low
	// 16, and the OR keeps it.
	if ((x | y | z) & ~0xFFFF) return nullptr;
	return world[x >> 8][(y >> 8) & 127][z >> 8];
}

chunk *worldGetChunk(int x, int y, int z) {
	const chungus *chng = worldGetChungus(x, y, z);
	if (!chng) return nullptr;
	// For x = 300 the cell is 300 >> 8 = 1 and the chunk index (300 >> 4) & 15 = 2, so that chunk
	// starts at block 288.
	return chng->chunks[(x >> 4) & 15][(y >> 4) & 15][(z >> 4) & 15];
}

static void markDirty(int x, int y, int z) {
	chunk *c = worldGetChunk(x, y, z);
	if (c) c->flags |= CHUNK_F_DIRTY;
}

void worldSetB(int x, int y, int z, u8 b) {
	chungus *chng = worldGetChungus(x, y, z);
	if (!chng) return;
	chunk *&slot = chng->chunks[(x >> 4) & 15][(y >> 4) & 15][(z >> 4) & 15];
	if (!slot) {
		slot = chunkNew((u16)(chng->x * 256 + (x & 0xF0)), (u16)(chng->y * 256 + (y & 0xF0)),
		                (u16)(chng->z * 256 + (z & 0xF0)));
		if (!slot) return;
	}
	slot->blocks[x & 15][y & 15][z & 15] = b;
	slot->flags |= CHUNK_F_DIRTY;
	// A change on a chunk's face can alter the neighbour's mesh as well: x = 32 has x & 15 = 0 and
	// marks the chunk of 16..31. At x = 65535 the step to 65536 is turned away by worldGetChungus.
	if ((x & 15) == 0 && x != 0) markDirty(x - 1, y, z);
	if ((x & 15) == 15) markDirty(x + 1, y, z);
	if ((y & 15) == 0 && y != 0) markDirty(x, y - 1, z);
	if ((y & 15) == 15) markDirty(x, y + 1, z);
	if ((z & 15) == 0 && z != 0) markDirty(x, y, z - 1);
	if ((z & 15) == 15) markDirty(x, y, z + 1);
}

beingList *worldGetBeingList(int x, int y, int z) {
	chungus *chng = world[(x >> 8) & 255][(y >> 8) & 127][(z >> 8) & 255];
	if (!chng) return nullptr;
	chunk *chnk = chng->chunks[(x >> 4) & 15][(y >> 4) & 15][(z >> 4) & 15];
	return chnk ? &chnk->bl : &chng->bl;
}

static bool inChunkList(const chunk *c) { return c >= chunkList && c < chunkList + CHUNK_MAX; }
static bool inChungusList(const chungus *c) { return c >= chungusList && c < chungusList + CHUNGUS_MAX; }

chunk *chunkNew(u16 x, u16 y, u16 z) {
	chunk *c = chunkFirstFree;
	if (c) {
		if (!inChunkList(c)) {
			fprintf(stderr, "%p thats not a valid pointer... cfp=%i\n", (void *)c, (int)chunkFreeCount);
			return nullptr;
		}
		chunkFirstFree = c->next;
		chunkFreeCount--;
	} else if (chunkCount > CHUNK_MAX - 2) {
		// The flag also keeps the message to one print until it is cleared.
		if (!chnkChngOverflow) fprintf(stderr, "client chunkList Overflow!\n");
		chnkChngOverflow = 1;
		return nullptr;
	} else {
		c = &chunkList[chunkCount++];
	}
	c->x       = x;
	c->y       = y;
	c->z       = z;
	c->vboSize = 0;
	c->flags   = 0;
	c->vao     = 0;
	c->vbo     = 0;
	c->next    = nullptr;
	// A recycled record still holds its former blocks, and worldSetB fills in just one after
	// creating a chunk.
	memset(c->blocks, 0, sizeof c->blocks);
	beingListInit(&c->bl, nullptr);
	return c;
}

void chunkFree(chunk *c) {
	if (!inChunkList(c)) {
		fprintf(stderr, "WTF am I freing\n");
		return;
	}
	chunkFreeCount++;
	// The buffers are released while their names are still known; the next line and chunkNew zero
	// them.
	if ((c->vao || c->vbo) && chunkFreeGLBuffers) chunkFreeGLBuffers(c->vao, c->vbo);
	c->vao = c->vbo = 0;
	beingListFree(&c->bl);
	c->next        = chunkFirstFree;
	chunkFirstFree = c;
}

chungus *chungusNew(u8 x, u8 y, u8 z) {
	chungus *c = chungusFirstFree;
	if (c) {
		chungusFirstFree = c->next;
	} else if (chungusCount >= CHUNGUS_MAX - 1) {
		if (!chnkChngOverflow) fprintf(stderr, "client chungusList Overflow!\n");
		chnkChngOverflow = 1;
		return nullptr;
	} else {
		c = &chungusList[chungusCount++];
	}
	c->x           = x;
	c->y           = y;
	c->z           = z;
	// playerChunkActiveUpdate reads 0 as loaded, so a chungus still waiting for its data needs its
	// request time set after this call.
	c->requestTime = 0;
	c->next        = nullptr;
	memset(c->chunks, 0, sizeof c->chunks);
	beingListInit(&c->bl, nullptr);
	return c;
}

void chungusFree(chungus *c) {
	if (!inChungusList(c)) {
		fprintf(stderr, "chungusFree: %p is not in chungusList\n", (void *)c);
		return;
	}
	for (auto &plane : c->chunks) {
		for (auto &row : plane) {
			for (chunk *&chnk : row) {
				if (!chnk) continue;
				chunkFree(chnk);
				chnk = nullptr;
			}
		}
	}
	beingListFree(&c->bl);
	c->next          = chungusFirstFree;
	chungusFirstFree = c;
}

void worldChungusRelease(chungus *c) {
	animalDelChungus(c);
	fireDelChungus(c);
	itemDropDelChungus(c);
	throwableDelChungus(c);
	// The cell is emptied before chungusFree offers the record for reuse, so a lookup here cannot
	// reach it once it stands for another place.
	world[c->x][c->y & 127][c->z] = nullptr;
	chungusFree(c);
}
