// Chunk meshing of a surface chunk, a full chunk and the checkerboard, and the world walk over a full chunk
// store (frustum, distance, queueing, sorting and draw submission with GL calls that do nothing).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "client/game/world.h"
#include "client/render/chunkmesh_testing.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "common/game/weather.h"
#include "client/render/gfx.h"
#include "client/render/gl.h"
#include "client/render/worlddraw.h"
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "bench/render/noopgl.h"

namespace {

chungus *fixtureChungus() {
	worldInit();
	blockTypeInit();
	chungus *c     = chungusNew(1, 0, 1);
	world[1][0][1] = c;
	return c;
}

// Makes the chunk at its block position in the world and hangs it in its slot: chungus x 1, slot 4
// gives 256 + 64 = 320. A null from chunkNew is stored and returned as it is; the full-store
// benchmark takes it as the end of the pool.
chunk *put(chungus *chng, int i, int j, int k) {
	chunk *c = chunkNew((u16)(chng->x * 256 + 16 * i), (u16)(chng->y * 256 + 16 * j), (u16)(chng->z * 256 + 16 * k));
	chng->chunks[i][j][k] = c;
	return c;
}

// Rolling ground crossing the chunk: grass over three dirt over stone, a full stone chunk below it.
chunk *surfaceChunk() {
	chungus *chng = fixtureChungus();
	chunk *below  = put(chng, 4, 3, 4);
	memset(below->blocks, BLOCK_STONE, sizeof below->blocks);
	chunk *c = put(chng, 4, 4, 4);
	for (int x = 0; x < 16; x++)
		for (int z = 0; z < 16; z++) {
			// The waves add at most 5 either way, so h stays within 2 to 12 and the grass is
			// always inside this chunk. At x 4, z 0 it is 12: grass at 12, dirt at 9 to 11, stone
			// from 0 to 8. A column with h 2 has no stone at all.
			const int h = 7 + (int)lrintf(3.f * sinf(x * 0.4f) + 2.f * cosf(z * 0.3f));
			for (int y = 0; y <= h; y++) c->blocks[x][y][z] = y == h ? BLOCK_GRASS : y >= h - 3 ? BLOCK_DIRT : BLOCK_STONE;
		}
	return c;
}

void BM_MeshSurfaceChunk(benchmark::State &state) {
	chunk *c = surfaceChunk();
	u32 quads = 0;
	for (auto _ : state) benchmark::DoNotOptimize(quads = chunkMeshBuild(c));
	state.counters["quads"] = quads;
}
BENCHMARK(BM_MeshSurfaceChunk)->Unit(benchmark::kMicrosecond);

void BM_MeshFullChunk(benchmark::State &state) {
	chunk *c = put(fixtureChungus(), 2, 2, 2);
	memset(c->blocks, BLOCK_STONE, sizeof c->blocks);
	u32 quads = 0;
	for (auto _ : state) benchmark::DoNotOptimize(quads = chunkMeshBuild(c));
	state.counters["quads"] = quads;
}
BENCHMARK(BM_MeshFullChunk)->Unit(benchmark::kMicrosecond);

void BM_MeshCheckerboard(benchmark::State &state) {
	chunk *c = put(fixtureChungus(), 2, 2, 2);
	// Blocks that share a face differ in parity, so none of the 2,048 stones touches another and
	// all 12,288 of their faces are exposed.
	for (int x = 0; x < 16; x++)
		for (int y = 0; y < 16; y++)
			for (int z = 0; z < 16; z++) c->blocks[x][y][z] = ((x + y + z) & 1) ? BLOCK_STONE : 0;
	u32 quads = 0;
	for (auto _ : state) benchmark::DoNotOptimize(quads = chunkMeshBuild(c));
	state.counters["quads"] = quads;
}
BENCHMARK(BM_MeshCheckerboard)->Unit(benchmark::kMicrosecond);

// Every chunk of the pool handed out to the chunguses nearest the camera, all delivered and meshed.
void BM_WorldWalkFullStore(benchmark::State &state) {
	installNoopGL();
	worldInit();
	setRenderDistance(384);
	screenWidth = 1280, screenHeight = 720;
	connectionState = 2;
	character cam{};
	// Near the middle of chungus (3, 2, 3), the one the filling loops below start from.
	cam.pos = {3 * 256 + 128.5f, 2 * 256 + 100.5f, 3 * 256 + 128.5f};
	cam.rot = {30, 15, 0};
	calcProjection(&cam);
	calcView(&cam);
	bool full = false;
	// Fills cubic shells outwards, r being the largest distance along one axis, so the pool runs
	// out on the farthest chunguses. Every loop tests full, which ends them all at once.
	for (int r = 0; r <= 3 && !full; r++)
		for (int X = 3 - r; X <= 3 + r && !full; X++)
			for (int Y = 2 - r; Y <= 2 + r && !full; Y++)
				for (int Z = 3 - r; Z <= 3 + r && !full; Z++) {
					// At r = 3 Y starts at -1, so the range test has to come before the table is
					// indexed.
					if (X < 0 || Y < 0 || Z < 0 || world[X][Y][Z]) continue;
					// Blocks of the cube nearer than r belong to shells already visited.
					if (std::max({abs(X - 3), abs(Y - 2), abs(Z - 3)}) != r) continue;
					chungus *c = chungusNew((u8)X, (u8)Y, (u8)Z);
					world[X][Y][Z] = c;
					c->requestTime = 0;
					for (int i = 0; i < 16 && !full; i++)
						for (int j = 0; j < 16 && !full; j++)
							for (int k = 0; k < 16 && !full; k++) {
								chunk *ch = put(c, i, j, k);
								if (!ch) {
									full = true;
									break;
								}
								// No mesh is built here: nonzero names and rising ends are filled
								// in by hand, and the installed GL functions ignore the names.
								ch->vao = ch->vbo = 1;
								const u16 ends[6] = {20, 40, 90, 100, 120, 140};
								memcpy(ch->sideEnd, ends, sizeof ends);
							}
				}
	chnkChngOverflow = 0;
	for (auto _ : state) worldDraw(&cam);
	state.counters["chunks"] = chunkCount;
	// The queue length left by the last walk; the camera does not move between iterations.
	state.counters["drawn"]  = drawQueueLen;
	connectionState          = 0;
}
BENCHMARK(BM_WorldWalkFullStore)->Unit(benchmark::kMicrosecond);

}   // namespace
