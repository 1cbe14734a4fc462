// The chunk pool: allocation from the free list or the high-water mark, with one load-shedding retry.
#include "server/world/chunk.h"
#include "server/world/chungus.h"

#include "common/platform/exitcode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

chunk *chunkList        = nullptr;
uint32_t chunkCount     = 0;
chunk *chunkFirstFree   = nullptr;
uint32_t chunkFreeCount = 0;

static chungusLogLimit chunkLogShed, chunkLogOverflow, chunkLogAverted;

void chunkInit() {
	// A fresh calloc hands back untouched zero pages, far cheaper than clearing a used gigabyte. No huge
	// pages here, unlike the chungus records: generation touches new chunk memory all the time, and the
	// first touch of a 2 MiB page can hold the loop for milliseconds where memory is faulted in lazily.
	free(chunkList);
	chunkList = static_cast<chunk *>(calloc(CHUNK_LIST_SIZE, sizeof(chunk)));
	if (chunkList == nullptr) {
		fprintf(stderr, "Couldn't allocate chunkList, exiting!\n");
		exit(EXITCODE_NO_MEMORY);
	}
	chunkCount     = 0;
	chunkFirstFree = nullptr;
	chunkFreeCount = 0;
	chunkLogShed = chunkLogOverflow = chunkLogAverted = {};
}

static chunk *chunkTakeFree() {
	chunk *c       = chunkFirstFree;
	chunkFirstFree = c->nextFree;
	chunkFreeCount--;
	// A recycled record still holds its old blocks; records from the high-water mark are zero already.
	memset(c->data, 0, sizeof(c->data));
	return c;
}

chunk *chunkNew(uint16_t x, uint16_t y, uint16_t z) {
	chunk *c = nullptr;
	if (chunkFirstFree != nullptr) {
		c = chunkTakeFree();
	} else if (chunkCount < CHUNK_LIST_SIZE) {
		c = &chunkList[chunkCount++];
	} else {
		uint32_t times = 0;
		if (chungusLogDue(&chunkLogShed, &times)) {
			fprintf(stderr, "[SRV] chunk load shedding [%u / %u chunks]!", chunkFreeCount, chunkCount);
			chungusLogEnd(times);
		}
		const uint32_t n = chungusFreeOldChungi(1000);
		if (chunkFirstFree == nullptr) {
			if (chungusLogDue(&chunkLogOverflow, &times)) {
				fprintf(stderr, "[SRV] server chunkList Overflow!");
				chungusLogEnd(times);
			}
			return nullptr;
		}
		if (chungusLogDue(&chunkLogAverted, &times)) {
			fprintf(stderr, "[SRV] chunkList overflow averted, freed some memory [%u chungi | %u chunks]!", n,
			        chunkFreeCount);
			chungusLogEnd(times);
		}
		c = chunkTakeFree();
		if (chunkFreeCount > CHUNK_LIST_SIZE) printf("SOMETHING HAPPENED!!!");
	}
	c->x              = x & ~15;
	c->y              = y & ~15;
	c->z              = z & ~15;
	c->clientsUpdated = 0;
	c->pristine       = true;
	c->nextFree       = nullptr;
	// The chungus that takes the chunk links its list as the parent (chungusChunkForWrite).
	beingListInit(&c->bl, nullptr);
	return c;
}
