// The world table, block access in world coordinates, mining and the world spawn point.
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/worldgen.h"

#include "common/game/profiler.h"
#include "common/platform/exitcode.h"
#include "common/platform/clock.h"
#include "server/world/chungusfile.h"
#include "server/world/savefile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bigchungus world;
uint64_t (*bigchungusClock)() = platformMonoMs;

// Chunguses whose spawn search found nothing, so that a join does not search them again; enough entries
// for the whole start-up search. A block written into one of them forgets it.
struct spawnSearchFailure {
	bool failed;
	int x, y, z;
};
static spawnSearchFailure spawnSearchFailed[32];
static unsigned spawnSearchNext;

static spawnSearchFailure *spawnSearchFind(int cx, int cy, int cz) {
	for (auto &f : spawnSearchFailed) {
		if (f.failed && f.x == cx && f.y == cy && f.z == cz) return &f;
	}
	return nullptr;
}

// The last autosave; none yet means the next call saves whatever the clock says.
static bool safeSaveDone     = false;
static uint64_t safeSaveLast = 0;
// An unforced round walks the pool over as many calls as it takes, writing at most this many files a call:
// with hundreds of chunguses in memory a whole round at once would hold the main loop for a second.
static constexpr uint32_t SAFE_SAVE_WRITES_PER_CALL = 2;
static bool safeSaveRound      = false;
static uint32_t safeSaveCursor = 0;

void bigchungusInit() {
	free(world.chungi);
	world.chungi = static_cast<chungus *(*)[128][256]>(calloc(256, sizeof(*world.chungi)));
	if (world.chungi == nullptr) {
		fprintf(stderr, "Couldn't allocate the world table, exiting!\n");
		exit(EXITCODE_NO_MEMORY);
	}
	world.spawn[0] = world.spawn[1] = world.spawn[2] = 0;
	memset(world.heightModifierMap, 0, sizeof(noiseMap));
	memset(world.vegetationMap, 0, sizeof(noiseMap));
	memset(world.islandSizeMap, 0, sizeof(noiseMap));
	memset(world.islandCountMap, 0, sizeof(noiseMap));
	memset(world.geoIslandMap, 0, sizeof(noiseMap));
	memset(spawnSearchFailed, 0, sizeof(spawnSearchFailed));
	spawnSearchNext = 0;
	safeSaveDone    = false;
	safeSaveRound   = false;
	saveReportReset();
}

void bigchungusGenNoiseMaps() {
	const auto seed = static_cast<uint32_t>(optionWorldSeed);
	generateNoise(seed ^ 0x84407db3u, world.vegetationMap);
	generateNoise(seed ^ 0xc2fb18f4u, world.islandSizeMap);
	generateNoise(seed ^ 0x1ab033cfu, world.islandCountMap);
	generateNoise(seed ^ 0xf79610e3u, world.geoIslandMap);
	generateNoise(seed ^ 0x36ac5890u, world.heightModifierMap);
}

chungus *bigchungusChungusAt(vec p) {
	if (!(p.x >= 0.f && p.x < 65536.f && p.y >= 0.f && p.y < 32768.f && p.z >= 0.f && p.z < 65536.f)) return nullptr;
	if (world.chungi == nullptr) return nullptr;
	return world.chungi[(int)p.x >> 8][(int)p.y >> 8][(int)p.z >> 8];
}

chunk *bigchungusChunkAt(int x, int y, int z) {
	if (world.chungi == nullptr || x < 0 || x > 65535 || y < 0 || y > 32767 || z < 0 || z > 65535) return nullptr;
	const chungus *c = world.chungi[x >> 8][y >> 8][z >> 8];
	return c ? c->chunks[(x >> 4) & 15][(y >> 4) & 15][(z >> 4) & 15] : nullptr;
}

vec bigchungusSpawnPos() {
	const int32_t *s = world.spawn;
	if (!bigchungusTrySpawn(s[0], s[1], s[2])) bigchungusDetermineSpawn(s[0], s[1], s[2]);
	return vec{float(world.spawn[0]) + 0.5f, float(world.spawn[1]) + 2.0f, float(world.spawn[2]) + 0.5f};
}

chungus *bigchungusGetChungus(int x, int y, int z) {
	// y is checked against the table's 128 layers as well: nothing reads past its end.
	if (static_cast<unsigned>(x) >= 256 || static_cast<unsigned>(y) >= 128 || static_cast<unsigned>(z) >= 256) {
		return nullptr;
	}
	chungus *c = world.chungi[x][y][z];
	if (c != nullptr) return c;
	// The report names what a probe of a missing chungus costs the loop: it cannot wait for slices.
	static const u32 pi = profGetIndex("chungusGenerateNow");
	profStart(pi);
	// A pending generation completes first: it may be this chungus, and generators share their scratch.
	if (worldgenJobChungus() != nullptr) {
		worldgenJobComplete();
		c = world.chungi[x][y][z];
	}
	if (c == nullptr && (c = chungusNew(static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(z))) != nullptr) {
		world.chungi[x][y][z] = c;
		chungusWorldGenLoad(c);
	}
	profStop(pi);
	return c;
}

static bool slicedWanted = false;

bool bigchungusSlicedWanted() {
	const bool w = slicedWanted;
	slicedWanted = false;
	return w;
}

chungus *bigchungusGetChungusSliced(int x, int y, int z, uint64_t budgetNs, bool *pending) {
	*pending = false;
	if (static_cast<unsigned>(x) >= 256 || static_cast<unsigned>(y) >= 128 || static_cast<unsigned>(z) >= 256) {
		return nullptr;
	}
	if (world.chungi[x][y][z] != nullptr) return world.chungi[x][y][z];
	slicedWanted = true;
	if (worldgenJobChungus() == nullptr) {
		chungus *c = chungusNew(static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(z));
		if (c == nullptr) return nullptr;
		worldgenJobBegin(c);
	}
	worldgenJobAdvance(budgetNs);
	*pending = world.chungi[x][y][z] == nullptr;
	return world.chungi[x][y][z];
}

static inline bool worldInside(int x, int y, int z) {
	return static_cast<unsigned>(x) < 65536 && static_cast<unsigned>(y) < 32768 && static_cast<unsigned>(z) < 65536;
}

uint8_t worldGetB(int x, int y, int z) {
	if (!worldInside(x, y, z)) return 0;
	chungus *c = bigchungusGetChungus(x >> 8, y >> 8, z >> 8);
	if (c == nullptr) return 0;
	c->freeTimer    = freeTime;
	const chunk *ch = c->chunks[(x >> 4) & 15][(y >> 4) & 15][(z >> 4) & 15];
	return ch == nullptr ? 0 : ch->data[x & 15][y & 15][z & 15];
}

uint8_t bigchungusGetB(int x, int y, int z) { return worldGetB(x, y, z); }

int checkCollision(int x, int y, int z) { return worldGetB(x, y, z) != 0 ? 1 : 0; }

bool bigchungusSetB(int x, int y, int z, uint8_t block) {
	if (!worldInside(x, y, z)) return false;
	chungus *c = bigchungusGetChungus(x >> 8, y >> 8, z >> 8);
	if (c == nullptr) return false;
	if (!chungusSetB(c, x & 255, y & 255, z & 255, block)) return false;
	// Any change may make a spot standable, in this chungus or at the top of the one below.
	if (spawnSearchNext != 0) {
		for (int below = 0; below <= 1; below++) {
			spawnSearchFailure *f = spawnSearchFind(x >> 8, (y >> 8) - below, z >> 8);
			if (f != nullptr) f->failed = false;
		}
	}
	return true;
}

void (*bigchungusMineDrops)(int x, int y, int z, uint8_t block) = nullptr;

static void worldMineBlock(int x, int y, int z, uint8_t block) {
	if (bigchungusMineDrops != nullptr) bigchungusMineDrops(x, y, z, block);
	bigchungusSetB(x, y, z, 0);
}

void worldBoxMine(int x, int y, int z, int w, int h, int d) {
	if (w <= 0 || h <= 0 || d <= 0) return;
	// Positions outside the world are skipped, so the loops run over the part inside it only.
	const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t(x) + w, 65536);
	const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t(y) + h, 32768);
	const int64_t z0 = std::max<int64_t>(z, 0), z1 = std::min<int64_t>(int64_t(z) + d, 65536);
	for (int64_t cx = x0; cx < x1; cx++) {
		for (int64_t cy = y0; cy < y1; cy++) {
			for (int64_t cz = z0; cz < z1; cz++) {
				const uint8_t b = worldGetB(int(cx), int(cy), int(cz));
				if (b != 0) worldMineBlock(int(cx), int(cy), int(cz), b);
			}
		}
	}
}

void bigchungusBoxMineSphere(int x, int y, int z, int r) {
	if (r < 0) return;
	const int64_t rr = int64_t(r) * r;
	for (int64_t dx = -r; dx <= r; dx++) {
		const int64_t px = x + dx;
		if (px < 0 || px >= 65536) continue;
		for (int64_t dy = -r; dy <= r; dy++) {
			const int64_t py = y + dy;
			if (py < 0 || py >= 32768) continue;
			for (int64_t dz = -r; dz <= r; dz++) {
				const int64_t pz = z + dz;
				if (pz < 0 || pz >= 65536) continue;
				// Read first, also outside the sphere: the read loads the chungus as every access does.
				const uint8_t b = worldGetB(int(px), int(py), int(pz));
				if (b != 0 && dx * dx + dy * dy + dz * dz < rr) worldMineBlock(int(px), int(py), int(pz), b);
			}
		}
	}
}

bool bigchungusTrySpawn(int x, int y, int z) {
	if (!worldInside(x, y, z)) return false;
	// Blocks above y 32767 read as air, so a solid block at the very top is standable.
	return worldGetB(x, y, z) != 0 && worldGetB(x, y + 1, z) == 0 && worldGetB(x, y + 2, z) == 0;
}

// The search of bigchungusDetermineSpawn; true when it set the world spawn.
static bool bigchungusSearchSpawn(int x, int y, int z) {
	if (!worldInside(x, y, z)) return false;
	const int cx = x >> 8, cy = y >> 8, cz = z >> 8;
	if (spawnSearchFind(cx, cy, cz) != nullptr) return false;
	chungus *c = bigchungusGetChungus(cx, cy, cz);
	if (c == nullptr) return false;
	const int ox = cx << 8, oy = cy << 8, oz = cz << 8;

	// Only a solid block can be a spawn, so positions in chunks that do not exist are skipped without a
	// test; a chungus without chunks has none at all. The order of the tests is unchanged.
	bool anyChunk = false;
	for (int i = 0; i < 4096 && !anyChunk; i++) anyChunk = (&c->chunks[0][0][0])[i] != nullptr;
	for (int s = 256; anyChunk && s >= 1; s >>= 1) {
		for (int lx = s >> 1; lx < 256; lx += s) {
			for (int ly = s >> 1; ly < 256; ly += s) {
				for (int lz = s >> 1; lz < 256; lz += s) {
					const chunk *ch = c->chunks[lx >> 4][ly >> 4][lz >> 4];
					if (ch == nullptr || ch->data[lx & 15][ly & 15][lz & 15] == 0) continue;
					if (!bigchungusTrySpawn(ox + lx, oy + ly, oz + lz)) continue;
					world.spawn[0]     = ox + lx;
					world.spawn[1]     = oy + ly;
					world.spawn[2] = oz + lz;
					return true;
				}
			}
		}
	}
	spawnSearchFailed[spawnSearchNext++ % 32] = {true, cx, cy, cz};
	return false;
}

void bigchungusDetermineSpawn(int x, int y, int z) { bigchungusSearchSpawn(x, y, z); }

static void bigchungusGenSpawnArea(int xLo, int xHi, int yLo, int yHi, int zLo, int zHi) {
	bool candidate = false;
	for (int x = xLo; x <= xHi; x++) {
		for (int y = yLo; y <= yHi; y++) {
			for (int z = zLo; z <= zHi; z++) {
				const chungus *c = bigchungusGetChungus(x, y, z);
				if (c == nullptr || c->spawn[0] < 0) continue;
				world.spawn[0] = x * 256 + c->spawn[0];
				world.spawn[1] = y * 256 + c->spawn[1];
				world.spawn[2] = z * 256 + c->spawn[2];
				candidate      = true;
			}
		}
	}
	if (candidate) {
		if (bigchungusTrySpawn(world.spawn[0], world.spawn[1], world.spawn[2])) return;
		if (bigchungusSearchSpawn(world.spawn[0], world.spawn[1], world.spawn[2])) return;
	}
	// No usable candidate: look through the whole spawn area before the spawn's own chungus (the empty
	// chungus at the origin when there was no candidate), where players would only fall.
	for (int x = 127; x <= 129; x++) {
		for (int y = 1; y <= 3; y++) {
			for (int z = 127; z <= 129; z++) {
				if (bigchungusSearchSpawn(x * 256, y * 256, z * 256)) return;
			}
		}
	}
	if (!candidate) bigchungusSearchSpawn(world.spawn[0], world.spawn[1], world.spawn[2]);
}

void bigchungusGenSpawn() { bigchungusGenSpawnArea(127, 129, 1, 3, 127, 129); }

void bigchungusGenHugeSpawn() { bigchungusGenSpawnArea(126, 130, 1, 32, 126, 130); }

static bool bigchungusHolds(const chungus *c) {
	return world.chungi != nullptr && !(c->y & 0x80) && world.chungi[c->x][c->y][c->z] == c;   // else on the free list
}

uint32_t bigchungusSafeSave(bool force) {
	const uint64_t now = bigchungusClock();
	uint32_t failed    = 0;
	if (force) {
		for (uint32_t i = 0; i < chungusCount; i++) {
			chungus *c = &chungusList[i];
			if (bigchungusHolds(c)) failed += !chungusSave(c);
		}
		return failed;
	}
	if (!safeSaveRound) {
		if (safeSaveDone && now < safeSaveLast + 60000) return 0;
		safeSaveDone   = true;
		safeSaveLast   = now;
		safeSaveRound  = true;
		safeSaveCursor = 0;
	}
	for (uint32_t writes = 0; safeSaveCursor < chungusCount && writes < SAFE_SAVE_WRITES_PER_CALL;) {
		chungus *c = &chungusList[safeSaveCursor++];
		if (!bigchungusHolds(c)) continue;
		if (!chungusSaveDue(c, now)) {
			failed++;
			continue;
		}
		writes++;
		failed += !chungusSave(c);
	}
	if (safeSaveCursor >= chungusCount) safeSaveRound = false;
	return failed;
}

uint32_t bigchungusUnsavedCount() {
	uint32_t n = 0;
	for (uint32_t i = 0; i < chungusCount; i++) n += bigchungusHolds(&chungusList[i]) && chungusList[i].saveDelayMs != 0;
	return n;
}
