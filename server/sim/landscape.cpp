// The landscape pass over a slice of the chunk pool.
#include "server/sim/landscape.h"

#include "common/game/blockid.h"
#include "common/game/rng.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"

#include <cstring>

u32 landscapeCounter = 0;
static u8 topBlocks[16][16];   // [x][z]: the bottom layer of the chunk above

// The table entry for a chunk origin, without creating anything.
static void landscapeChunk(chunk *c) {
	const chunk *above = bigchungusChunkAt(c->x, c->y + 16, c->z);
	for (int x = 0; x < 16; x++)
		for (int z = 0; z < 16; z++) topBlocks[x][z] = above ? above->data[x][0][z] : 0;
	for (int x = 0; x < 16; x++) {
		for (int y = 0; y < 16; y++) {
			for (int z = 0; z < 16; z++) {
				const u8 b = c->data[x][y][z];
				if (b != BLOCK_GRASS && b != BLOCK_DRY_GRASS) continue;
				const u8 up = y < 15 ? c->data[x][y + 1][z] : topBlocks[x][z];
				if (up == 0) continue;
				if ((rngNext() & 15) != 0) continue;
				bigchungusSetB(c->x + x, c->y + y, c->z + z, BLOCK_DIRT);
			}
		}
	}
}

void landscapeUpdateAll() {
	for (u32 i = landscapeCounter % 16384; i < chunkCount; i += 16384) {
		chunk *c = &chunkList[i];
		// Freed records keep their old blocks and origin; only a chunk its chungus holds is in the world.
		if (bigchungusChunkAt(c->x, c->y, c->z) != c) continue;
		landscapeChunk(c);
	}
	landscapeCounter++;
}
