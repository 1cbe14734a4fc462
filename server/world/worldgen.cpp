// Chungus generation by layer: the per-chungus seed, the layer table, the layer-17 surface with its ore
// features and the test pattern of the upper layers, and the job that runs a generation in steps; islands,
// vegetation and the labyrinth have their own files. Blocks depend only on the world seed and the chungus
// position; the caller's random sequence is given back.
#include "server/world/worldgen.h"
#include "server/world/chungusfile.h"
#include "server/world/bigchungus.h"
#include "common/game/animal.h"
#include "common/game/blockid.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "common/game/noise.h"
#include "server/world/rng.h"
#include "server/world/wgcluster.h"
#include "server/world/wglabyrinth.h"
#include "server/world/wgveg.h"
#include "common/platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int32_t optionWorldSeed = 0;

uint64_t (*worldgenClock)() = platformMonoNs;

// The island cluster of a layer: size, island size, island count minimum and maximum.
struct worldgenClusterParams {
	int size, islandSize, islandMin, islandMax;
};
static constexpr worldgenClusterParams worldgenClusterLayers[20] = {
    {},           {14, 11, 5, 12}, {18, 10, 2, 5}, {32, 8, 1, 3}, {21, 11, 4, 8}, {11, 9, 4, 16}, {8, 8, 6, 22},
    {6, 6, 7, 22}, {5, 5, 4, 12},  {},             {},            {},             {},             {},
    {},           {},              {},             {},            {4, 4, 3, 9},   {4, 4, 3, 9},
};

namespace {

// Where a generation stands. The surface and the labyrinth go in rows and planes, island clusters island by
// island; the other layers are one step.
enum worldgenStage : uint8_t {
	WG_STAGE_WHOLE,
	WG_STAGE_CLUSTER,        // the cluster's draws and its main island, whose rock is made in ROCK
	WG_STAGE_ROCK,           // some of the rock's children; then the rock is dressed in TREES, TOPS
	WG_STAGE_ISLANDS,        // one further island a step: a geo one whole, a rock's top (then ROCK)
	WG_STAGE_SPAWN,
	WG_STAGE_SURFACE_MAPS,
	WG_STAGE_SURFACE_FILL,   // row: the next x
	WG_STAGE_TREES,          // likewise, minX..maxX of the vegetation box
	WG_STAGE_TOPS,
	WG_STAGE_LABYRINTH_GRID,
	WG_STAGE_LABYRINTH,      // row: the next plane, 15 down to 0
	WG_STAGE_DONE,
};

// An animal generation placed. It is made when its chungus is complete, from the generator state of the
// moment it was placed, so it draws what it would have drawn then.
struct worldgenPlacement {
	vec pos;
	uint32_t type;
	int32_t gender;
	uint64_t rng;
};

// The one generation under way. Its chungus is in no table until it is complete, and everything a step
// needs from one step to the next is here, apart from the labyrinth grid: a generation never begins while
// another is pending, so that is not touched in between.
struct worldgenJob {
	chungus *pending;   // null when there is no job
	worldgen ctx;
	uint32_t seed;
	uint64_t rng;       // the generation's RNGValue between two steps
	worldgenStage stage;
	int row;
	wgVegPass veg;
	wgClusterPass cluster;
	noiseMap heightmap, diffmap;   // the layer-17 surface's, [local x][local z]
	uint32_t placements;
	// Enough: once ANIMAL_MAX were placed the pool is full, as nothing is freed while a chungus generates.
	worldgenPlacement placed[ANIMAL_MAX];
};
worldgenJob job;

} // namespace

// Each byte of the word holds the coordinate, so neighbouring chunguses get unrelated sequences.
static uint32_t worldgenChungusSeed(const chungus *c) {
	const auto seed = static_cast<uint32_t>(optionWorldSeed);
	return (c->x * 0x01010101u) ^ (c->y * 0x01010101u) ^ (c->z * 0x01010101u) ^ (seed | seed << 16);
}

// A solid ball of squared distance below r² around (x, y, z), written over whatever is there.
static void worldgenBall(chungus *c, int x, int y, int z, int r, uint8_t block) {
	for (int dx = std::max(-r, -x); dx <= r && x + dx < 256; dx++) {
		for (int dy = std::max(-r, -y); dy <= r && y + dy < 256; dy++) {
			for (int dz = std::max(-r, -z); dz <= r && z + dz < 256; dz++) {
				if (dx * dx + dy * dy + dz * dz < r * r) chungusSetB(c, x + dx, y + dy, z + dz, block);
			}
		}
	}
}

static void worldgenSpike(chungus *c, int x, int z, int H) {
	const uint32_t k    = rngNext() % 78;
	const uint8_t block = k == 0 ? BLOCK_CRYSTALS : k == 1 ? BLOCK_COAL : BLOCK_STONE;
	for (int cx = x - 3; cx <= x + 3; cx++) {
		for (int cz = z - 3; cz <= z + 3; cz++) {
			const int e    = 6 - std::abs(cx - x) - std::abs(cz - z);
			const auto S   = static_cast<uint32_t>(e * e);
			const uint32_t b = rngNext();
			const uint32_t w = rngNext();
			uint32_t U;
			if ((b & 0xff) == 0) U = w % (S + 1) + S;
			else if ((b & 0xff) >= 9) U = w % ((S >> 1) + 1 - (S >> 2)) + (S >> 2);
			else U = w % (S + 1 - (S >> 1)) + (S >> 1);
			if (cx < 0 || cx > 255 || cz < 0 || cz > 255) continue; // the draws above happen regardless
			const int y0 = std::max(128 - H - static_cast<int>(U), 0);
			const int y1 = std::min(127 - H + static_cast<int>(U), 255);
			for (int y = y0; y <= y1; y++) chungusSetB(c, cx, y, cz, block);
		}
	}
}

// Clears y 0..yTop of a column. Chunks that do not exist are air already and are not made for it.
static void worldgenClearColumn(chungus *c, int x, int z, int yTop) {
	for (int y = 0; y <= yTop; y++) {
		const chunk *ch = c->chunks[x >> 4][y >> 4][z >> 4];
		if (ch == nullptr) {
			y |= 15;
			continue;
		}
		if (ch->data[x & 15][y & 15][z & 15] != 0) chungusSetB(c, x, y, z, 0);
	}
}

static void worldgenCrater(chungus *c, int x, int z) {
	if ((rngNext() & 3) != 0) return;
	const int r = static_cast<int>(rngNext() % 12) + 4;
	const int cx = x - 16, cz = z - 16, half = r / 2;
	// x, z > 31 and r <= 15 keep the whole crater inside the chungus.
	for (int dx = -r; dx <= r; dx++) {
		for (int dz = -r; dz <= r; dz++) {
			const int d2 = dx * dx + dz * dz;
			if (d2 < half * half) worldgenClearColumn(c, cx + dx, cz + dz, 255);
			else if (d2 < r * r) worldgenClearColumn(c, cx + dx, cz + dz, 127 - (d2 - half * half) / 4);
		}
	}
}

// The block at (x, y, z), inside the chungus, when that cell is air. Straight into the chunk where it
// exists (the marks of the writes are set for the whole chungus when generation ends).
static inline void worldgenFillAir(chungus *c, int x, int y, int z, uint8_t block) {
	chunk *ch = c->chunks[x >> 4][y >> 4][z >> 4];
	if (ch == nullptr) chungusSetB(c, x, y, z, block);
	else if (ch->data[x & 15][y & 15][z & 15] == 0) ch->data[x & 15][y & 15][z & 15] = block;
}

static void worldgenSurfaceMaps(worldgen *ctx, uint32_t seed) {
	const uint32_t base = static_cast<uint32_t>(ctx->gx ^ ctx->gy ^ ctx->gz);
	memset(job.heightmap, ctx->heightModifier, sizeof(noiseMap));
	RNGValue = base ^ 0xa39c13f1u;
	perlin_step(26, 0.25f, job.heightmap);
	memset(job.diffmap, 0, sizeof(noiseMap));
	RNGValue = base ^ 0x49d5ab08u;
	perlin_step(142, 0.5f, job.diffmap);
	RNGValue = seed;
	for (int x = 0; x < 256; x++) {
		for (int z = 0; z < 256; z++) {
			job.heightmap[x][z] = job.heightmap[x][z] / 2 + job.diffmap[(x + 128) & 255][(z + 128) & 255] / 4;
		}
	}
}

// Dirt over stone in every column of row x, and the ore balls, spikes and craters drawn for them.
static void worldgenSurfaceRow(worldgen *ctx, int x) {
	chungus *c = ctx->chungus;
	for (int z = 0; z < 256; z++) {
		const int u = job.heightmap[x][z] >> 2, half = u >> 1;
		for (int y = 128 + half; y <= 131 + half; y++) worldgenFillAir(c, x, y, z, BLOCK_DIRT);
		for (int y = 128 - half; y <= 127 - half + u; y++) worldgenFillAir(c, x, y, z, BLOCK_STONE);
		const uint32_t feature = rngNext() & 0xfff;
		if (feature >= 16) continue;
		const int G = std::max(u, 1), H = G >> 1;
		if (feature <= 9) {
			const int r = 2 + static_cast<int>(rngNext() & 1);
			const int h = static_cast<int>(rngNext() % static_cast<uint32_t>(G));
			worldgenBall(c, x, 128 + h - H, z, r, feature <= 5 ? BLOCK_COAL : BLOCK_HEMATITE_ORE);
		} else if (feature <= 11) {
			const int r = 1 + static_cast<int>(rngNext() & 1);
			const int h = static_cast<int>(rngNext() % static_cast<uint32_t>(G));
			worldgenBall(c, x, 128 + h - H, z, r, BLOCK_CRYSTALS);
		} else if (feature == 12) {
			const int r = 6 + static_cast<int>(rngNext() & 1);
			const int h = static_cast<int>(rngNext() % static_cast<uint32_t>(std::max(G, 13) - 12));
			worldgenBall(c, x, 128 - H + h, z, r, BLOCK_COAL);
		} else if (feature <= 14) {
			worldgenSpike(c, x, z, H);
		} else if (x > 31 && z > 31) {
			worldgenCrater(c, x, z);
		}
	}
}

// Every other chunk in each direction solid, ids 1..21 over and over in chunk order x, y, z.
static void worldgenTestPattern(chungus *c) {
	uint8_t v = 1;
	for (int cx = 0; cx < 16; cx += 2) {
		for (int cy = 0; cy < 16; cy += 2) {
			for (int cz = 0; cz < 16; cz += 2) {
				chungusBoxF(c, cx * 16, cy * 16, cz * 16, 16, 16, 16, v);
				v = v == 21 ? 1 : v + 1;
			}
		}
	}
}

// The layers with island clusters; 17 has its surface and 9..16 the labyrinth instead.
static bool worldgenHasCluster(int layer) { return layer >= 1 && layer <= 19 && worldgenClusterLayers[layer].size != 0; }

// A cluster's main island stands, dressed: the count of further islands, then the first of them or the spawn.
static worldgenStage worldgenClusterIslands() {
	wgClusterCount(&job.cluster);
	return job.cluster.n > 0 ? WG_STAGE_ISLANDS : WG_STAGE_SPAWN;
}

// After the vegetation pass: the surface is complete; a cluster goes on with its further islands.
static worldgenStage worldgenAfterVegetation() {
	if (!worldgenHasCluster(job.ctx.layer)) return WG_STAGE_DONE;
	if (!job.cluster.counted) return worldgenClusterIslands();
	return job.cluster.i < job.cluster.n ? WG_STAGE_ISLANDS : WG_STAGE_SPAWN;
}

// The vegetation pass of the context's box in rows, or what comes after it when the box is empty.
static void worldgenVegetationBegin(worldgen *ctx) {
	job.stage = wgVegBegin(&job.veg, ctx) ? WG_STAGE_TREES : worldgenAfterVegetation();
	job.row   = job.veg.minX;
}

// One step of the job, with the generation's own random sequence.
static void worldgenStep() {
	worldgen *ctx = &job.ctx;
	switch (job.stage) {
	case WG_STAGE_WHOLE:
		// Layers 0 and 127 stay empty.
		if (ctx->layer >= 20 && ctx->layer <= 126) worldgenTestPattern(ctx->chungus);
		job.stage = WG_STAGE_DONE;
		break;
	case WG_STAGE_CLUSTER: {
		const worldgenClusterParams &p = worldgenClusterLayers[ctx->layer];
		wgClusterBegin(&job.cluster, ctx, p.size, p.islandSize, p.islandMin, p.islandMax);
		if (job.cluster.depth > 0) {
			job.stage = WG_STAGE_ROCK;
		} else if (job.cluster.mainRock) {
			worldgenVegetationBegin(ctx);
		} else {
			job.stage = worldgenClusterIslands();
		}
		break;
	}
	case WG_STAGE_ROCK:
		if (wgClusterRockStep(&job.cluster)) worldgenVegetationBegin(ctx);
		break;
	case WG_STAGE_ISLANDS:
		if (!wgClusterIsland(&job.cluster)) {
			if (job.cluster.i >= job.cluster.n) job.stage = WG_STAGE_SPAWN;
		} else if (job.cluster.depth > 0) {
			job.stage = WG_STAGE_ROCK;
		} else {
			worldgenVegetationBegin(ctx);
		}
		break;
	case WG_STAGE_SPAWN:
		wgClusterEnd(&job.cluster);
		job.stage = WG_STAGE_DONE;
		break;
	case WG_STAGE_SURFACE_MAPS:
		worldgenSurfaceMaps(ctx, job.seed);
		job.stage = WG_STAGE_SURFACE_FILL;
		job.row   = 0;
		break;
	case WG_STAGE_SURFACE_FILL:
		worldgenSurfaceRow(ctx, job.row);
		if (++job.row < 256) break;
		ctx->minX = ctx->minY = ctx->minZ = 0;
		ctx->maxX = ctx->maxY = ctx->maxZ = 256;
		worldgenVegetationBegin(ctx);
		break;
	case WG_STAGE_TREES:
		wgVegTreesRow(&job.veg, job.row);
		if (++job.row <= job.veg.maxX) break;
		job.stage = WG_STAGE_TOPS;
		job.row   = job.veg.minX;
		break;
	case WG_STAGE_TOPS:
		wgVegSurfaceRow(&job.veg, job.row);
		if (++job.row > job.veg.maxX) job.stage = worldgenAfterVegetation();
		break;
	case WG_STAGE_LABYRINTH_GRID:
		worldgenLabyrinthBegin(ctx);
		job.stage = WG_STAGE_LABYRINTH;
		job.row   = 15;
		break;
	case WG_STAGE_LABYRINTH:
		worldgenLabyrinthPlane(ctx, job.row);
		if (--job.row < 0) job.stage = WG_STAGE_DONE;
		break;
	case WG_STAGE_DONE: break;
	}
}

// The chungus enters the table complete: its animals made in the order they were placed, every chunk
// marked sent to nobody and pristine, then the saved file laid over it.
static void worldgenJobFinish() {
	chungus *c  = job.pending;
	job.pending = nullptr;
	if (world.chungi != nullptr) world.chungi[c->x][c->y][c->z] = c;
	for (uint32_t i = 0; i < job.placements && chungusRecords.animalNew != nullptr; i++) {
		const worldgenPlacement &p = job.placed[i];
		const uint64_t saved       = RNGValue;
		RNGValue                   = p.rng;
		chungusRecords.animalNew(p.pos, p.type, p.gender);
		RNGValue = saved;
	}
	c->clientsUpdated = 0;
	for (auto &plane : c->chunks) {
		for (auto &row : plane) {
			for (chunk *ch : row) {
				if (ch == nullptr) continue;
				ch->clientsUpdated = 0;
				ch->pristine       = true;
			}
		}
	}
	chungusLoad(c);   // the saved file overlays what generation made
}

void worldgenJobBegin(chungus *c) {
	worldgenJobComplete();
	chungusPreemptiveShedding();
	worldgen *ctx       = &job.ctx;
	*ctx                = {};
	ctx->chungus        = c;
	ctx->gx             = c->x * 256;
	ctx->gy             = c->y * 256;
	ctx->gz             = c->z * 256;
	ctx->layer          = c->y;
	ctx->geoValue       = world.geoIslandMap[c->x][c->z];
	ctx->heightModifier = world.heightModifierMap[c->x][c->z];
	ctx->vegetation     = world.vegetationMap[c->x][c->z] >> 5;
	ctx->islandSize     = world.islandSizeMap[c->x][c->z];
	ctx->islandCount    = world.islandCountMap[c->x][c->z];
	ctx->rockVariety    = 64;
	ctx->geo            = ctx->geoValue > 188;
	ctx->smallGeo       = ctx->geoValue >= 157 && ctx->geoValue <= 188;
	job.seed            = worldgenChungusSeed(c);
	job.rng             = job.seed;
	job.stage           = c->y == 17 ? WG_STAGE_SURFACE_MAPS
	                      : c->y >= 9 && c->y <= 16 ? WG_STAGE_LABYRINTH_GRID
	                      : worldgenHasCluster(c->y) ? WG_STAGE_CLUSTER
	                                                : WG_STAGE_WHOLE;
	job.row             = 0;
	job.placements      = 0;
	job.pending         = c;
}

chungus *worldgenJobChungus() { return job.pending; }

bool worldgenJobAdvance(uint64_t budgetNs) {
	if (job.pending == nullptr) return true;
	const uint64_t start = worldgenClock();
	for (;;) {
		const uint64_t saved = RNGValue;
		RNGValue             = job.rng;
		worldgenStep();
		job.rng  = RNGValue;
		RNGValue = saved;
		if (job.stage == WG_STAGE_DONE) break;
		if (worldgenClock() - start >= budgetNs) return false;
	}
	worldgenJobFinish();
	return true;
}

void worldgenJobComplete() { worldgenJobAdvance(UINT64_MAX); }

void worldgenJobReset() { job.pending = nullptr; }

void chungusWorldGenLoad(chungus *c) {
	worldgenJobBegin(c);
	worldgenJobComplete();
}

void worldgenFindSpawn(worldgen *ctx, int x, int z) {
	chungus *c = ctx->chungus;
	for (int attempt = 0; attempt <= 8; attempt++) {
		if (attempt > 0) {
			z = static_cast<int>(rngNext() & 255);
			x = static_cast<int>(rngNext() & 255);
		}
		for (int y = 255; y >= 0; y--) {
			if (chungusGetB(c, x, y, z) == 0) continue;
			c->spawn[0] = x;
			c->spawn[1] = y;
			c->spawn[2] = z;
			return;
		}
	}
	c->spawn[0] = c->spawn[1] = c->spawn[2] = -1;
}

static bool worldgenInChungus(int x, int y, int z) {
	return static_cast<unsigned>(x) < 256 && static_cast<unsigned>(y) < 256 && static_cast<unsigned>(z) < 256;
}

// The job's animals wait for their chungus; a context made by hand (the passes' tests) places at once.
static void worldgenPlace(worldgen *ctx, int x, int y, int z, uint32_t type, int gender) {
	if (!worldgenInChungus(x, y, z)) return;
	if (chungusRecords.animalNew == nullptr) return;
	const vec pos = vecNew(float(ctx->gx + x), float(ctx->gy + y), float(ctx->gz + z));
	if (ctx == &job.ctx) {
		if (job.placements < ANIMAL_MAX) job.placed[job.placements++] = {pos, type, gender, RNGValue};
		return;
	}
	const uint64_t saved = RNGValue;
	chungusRecords.animalNew(pos, type, gender);
	RNGValue = saved;
}

void worldgenAnimal(worldgen *ctx, int x, int y, int z, unsigned type, int gender) {
	worldgenPlace(ctx, x, y, z, type, gender);
}

void worldgenGuardian(worldgen *ctx, int x, int y, int z) { worldgenPlace(ctx, x, y, z, ANIMAL_GUARDIAN, -1); }
