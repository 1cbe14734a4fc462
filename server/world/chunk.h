// Server chunks: 16³ block ids each, in one fixed pool recycled through a free list.
#pragma once
#include "common/game/being.h"

#include <cstdint>

constexpr uint32_t CHUNK_LIST_SIZE = 262144;

struct chunk {
	uint16_t x, y, z;        // origin in block coordinates, multiples of 16
	uint32_t clientsUpdated; // bit c: client slot c has the current blocks; every write clears it
	bool pristine;           // blocks are exactly what generation made (left out of the chungus file)
	chunk *nextFree;         // link while on the free list
	beingList bl;             // beings inside; its parent is the chungus's list
	uint8_t data[16][16][16]; // [lx][ly][lz], 0 is air
};

extern chunk *chunkList;        // CHUNK_LIST_SIZE records, allocated once, zero pages until touched
extern uint32_t chunkCount;     // high-water mark of records ever handed out
extern chunk *chunkFirstFree;   // head of the free list (last in, first out)
extern uint32_t chunkFreeCount; // length of the free list

// Allocates the pool on the first call; later calls give it back and start from a fresh, empty pool.
// A failed allocation prints a message and exits with code 6.
void chunkInit();

// A chunk for the block (x, y, z) (any block of it), all air, or nullptr when the pool stays exhausted after
// one load-shedding pass. The caller enters it into its chungus.
chunk *chunkNew(uint16_t x, uint16_t y, uint16_t z);
