// The vegetation pass: trees, monoliths and ore pockets, then grass, bushes, boulders and animals on
// exposed tops, by biome; and the six tree kinds in small and big forms, each finished with roots.
#include "server/world/wgveg.h"
#include "server/world/wgveg_testing.h"
#include "common/game/animal.h"
#include "common/game/blockid.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/rng.h"
#include "server/world/worldgen.h"

#include <algorithm>
#include <cstring>

static void wgSurroundWithLeafes(chungus *c, int x, int y, int z, uint8_t leaves);

namespace {

enum wgKind : uint8_t { WG_DEAD, WG_ACACIA, WG_OAK, WG_SPRUCE, WG_BIRCH, WG_SAKURA };

// A mask m: the thing happens when the next draw v has (v & m) == 0; 0 disables it.
struct wgBiome {
	wgKind kind;
	uint32_t bigTree, tree, bush, bare, boulder, animal, monolith;
	uint8_t surface;
};

constexpr wgBiome wgBiomes[8] = {
    {WG_DEAD, 0x3ffff, 0x3fff, 0x1ff, 1, 0x1f, 0x7fff, 0x3ffff, BLOCK_DRY_GRASS},
    {WG_DEAD, 0, 0xfff, 0x7f, 3, 0x1f, 0x3fff, 0, BLOCK_DRY_GRASS},
    {WG_ACACIA, 0, 0xfff, 0x3f, 0xf, 0x7f, 0x1fff, 0, BLOCK_DRY_GRASS},
    {WG_ACACIA, 0, 0x3ff, 0x1f, 0x1f, 0xff, 0xfff, 0, BLOCK_DRY_GRASS},
    {WG_OAK, 0x7fff, 0x1ff, 0x3f, 0, 0, 0x7ff, 0, BLOCK_GRASS},
    {WG_OAK, 0x1fff, 0x3f, 0x1f, 0, 0, 0x3ff, 0, BLOCK_GRASS},
    {WG_SPRUCE, 0xfff, 0x1f, 0xf, 0, 0, 0x1ff, 0, BLOCK_GRASS},
    {WG_SPRUCE, 0x1ff, 0x1f, 0xf, 0, 0, 0x1ff, 0, BLOCK_GRASS},
};

bool wgChance(uint32_t mask) { return mask != 0 && (rngNext() & mask) == 0; }

bool wgIsLeaves(uint8_t b) { return b == BLOCK_SPRUCE_LEAFES || b == BLOCK_OAK_LEAVES || b == BLOCK_SAKURA_LEAFES; }

// The 2 × 2 trunk square x..x+1, z..z+1 at height y.
void wgSquare2(chungus *c, int x, int y, int z, uint8_t block) {
	chungusSetB(c, x, y, z, block);
	chungusSetB(c, x + 1, y, z, block);
	chungusSetB(c, x, y, z + 1, block);
	chungusSetB(c, x + 1, y, z + 1, block);
}

// A leaf layer of a small tree: the square of half-width r around (x, z) without its corners, z outer, x
// inner; the centre always, other cells unless the next draw mod m is 0.
void wgLeafLayer(chungus *c, int x, int y, int z, int r, uint32_t m, uint8_t leaves) {
	for (int dz = -r; dz <= r; dz++) {
		for (int dx = -r; dx <= r; dx++) {
			if ((dx == -r || dx == r) && (dz == -r || dz == r)) continue;
			if ((dx != 0 || dz != 0) && rngNext() % m == 0) continue;
			chungusSetB(c, x + dx, y, z + dz, leaves);
		}
	}
}

// A leaf layer of a big tree, around the 2 × 2 trunk: x−r .. x+r+1 × z−r .. z+r+1, each cell unless the
// next draw mod m is 0; with or without its four corners.
void wgBigLeafLayer(chungus *c, int x, int y, int z, int r, uint32_t m, uint8_t leaves, bool corners) {
	for (int pz = z - r; pz <= z + r + 1; pz++) {
		for (int px = x - r; px <= x + r + 1; px++) {
			if (!corners && (px == x - r || px == x + r + 1) && (pz == z - r || pz == z + r + 1)) continue;
			if (rngNext() % m == 0) continue;
			chungusSetB(c, px, y, pz, leaves);
		}
	}
}

// A branch of one or two logs, each wrapped in leaves, off the trunk at (x, y, z).
void wgBranch(chungus *c, int x, int y, int z, uint8_t log, uint8_t leaves) {
	static constexpr int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
	const uint32_t r                = rngNext() & 7;
	if (r < 1 || r > 4) return;
	const int dx = dirs[r - 1][0], dz = dirs[r - 1][1];
	chungusSetB(c, x + dx, y, z + dz, log);
	wgSurroundWithLeafes(c, x + dx, y, z + dz, leaves);
	if ((rngNext() & 3) != 0) return;
	chungusSetB(c, x + 2 * dx, y, z + 2 * dz, log);
	wgSurroundWithLeafes(c, x + 2 * dx, y, z + 2 * dz, leaves);
}

void wgSpruce(chungus *c, int x, int y, int z) {
	const int h      = static_cast<int>(rngNext() & 3) + 12;
	const uint32_t m = (rngNext() & 3) + 2;
	for (int j = 0; j < h; j++) {
		const int r = j <= h / 2 ? 2 : 1;
		if (j > 3) {
			for (int dz = -r; dz <= r; dz++) {
				for (int dx = -r; dx <= r; dx++) {
					if (rngNext() % m != 0) chungusSetB(c, x + dx, y + j, z + dz, BLOCK_SPRUCE_LEAFES);
				}
			}
		}
		chungusSetB(c, x, y + j, z, BLOCK_SPRUCE_LOG);
	}
	chungusSetB(c, x, y + h, z, BLOCK_SPRUCE_LEAFES);
	chungusSetB(c, x, y + h + 1, z, BLOCK_SPRUCE_LEAFES);
	wgRoots(c, x, y - 1, z);
}

void wgAcacia(chungus *c, int x, int y, int z) {
	const int u      = static_cast<int>(rngNext() & 7);
	const uint32_t m = (rngNext() & 3) + 3;
	for (int j = 0; j < 4; j++) chungusSetB(c, x, y + j, z, BLOCK_SPRUCE_LOG);
	for (int j = 4; j <= u + 9; j++) {
		if (j == u + 7) wgLeafLayer(c, x, y + j, z, 1, m, BLOCK_ACACIA_LEAFES);
		else if (j == u + 8) wgLeafLayer(c, x, y + j, z, 5, m, BLOCK_ACACIA_LEAFES);
		else if (j == u + 9) wgLeafLayer(c, x, y + j, z, 2, m, BLOCK_ACACIA_LEAFES);
		if (j <= u + 7) {
			chungusSetB(c, x, y + j, z, BLOCK_SPRUCE_LOG);
			wgBranch(c, x, y + j, z, BLOCK_SPRUCE_LOG, BLOCK_ACACIA_LEAFES);
		}
	}
	wgRoots(c, x, y - 1, z);
}

void wgDead(chungus *c, int x, int y, int z) {
	const int h = static_cast<int>(rngNext() & 3) + 12;
	for (int j = 0; j < h; j++) chungusSetB(c, x, y + j, z, BLOCK_SPRUCE_LOG);
	wgRoots(c, x, y - 1, z);
}

// What every big tree of the spruce, acacia and dead kinds starts with: dry grass under the dirt block and
// the 2 × 2 trunk from y − 2 to yTop. It comes before the leaves, so where a leaf layer crosses the trunk
// its leaves take those cells.
void wgBigTrunk(chungus *c, int x, int y, int z, int yTop) {
	for (int j = y - 5; j <= y - 3; j++) wgSquare2(c, x, j, z, BLOCK_DRY_GRASS);
	for (int j = y - 2; j <= yTop; j++) wgSquare2(c, x, j, z, BLOCK_SPRUCE_LOG);
}

// And ends with: a root strand under each trunk column.
void wgBigRoots(chungus *c, int x, int y, int z) {
	for (int i = 0; i < 4; i++) wgRoots(c, x + (i & 1), y - 5, z + (i >> 1));
}

void wgBigDead(chungus *c, int x, int y, int z) {
	const int k = static_cast<int>(rngNext() % 14);
	wgBigTrunk(c, x, y, z, y + k + 19);
	wgBigRoots(c, x, y, z);
}

void wgPlantTree(chungus *c, wgKind kind, int x, int y, int z) {
	switch (kind) {
	case WG_DEAD: wgDead(c, x, y, z); break;
	case WG_ACACIA: wgAcacia(c, x, y, z); break;
	case WG_OAK: wgTree(c, x, y, z, BLOCK_OAK_LOG, BLOCK_OAK_LEAVES); break;
	case WG_SPRUCE: wgSpruce(c, x, y, z); break;
	case WG_BIRCH: wgTree(c, x, y, z, BLOCK_BIRCH_LOG, BLOCK_OAK_LEAVES); break;
	case WG_SAKURA: wgTree(c, x, y, z, BLOCK_OAK_LOG, BLOCK_SAKURA_LEAFES); break;
	}
}

void wgPlantBigTree(chungus *c, wgKind kind, int x, int y, int z) {
	switch (kind) {
	case WG_DEAD: wgBigDead(c, x, y, z); break;
	case WG_ACACIA: wgBigAcacia(c, x, y, z); break;
	case WG_OAK: wgBigTree(c, x, y, z, BLOCK_OAK_LOG, BLOCK_OAK_LEAVES); break;
	case WG_SPRUCE: wgBigSpruce(c, x, y, z); break;
	case WG_BIRCH: wgBigTree(c, x, y, z, BLOCK_BIRCH_LOG, BLOCK_OAK_LEAVES); break;
	case WG_SAKURA: wgBigTree(c, x, y, z, BLOCK_OAK_LOG, BLOCK_SAKURA_LEAFES); break;
	}
}

using wgPass = wgVegPass;

void wgMonolith(chungus *c, int x, int y, int z) {
	chungusBox(c, x - 3, y, z - 3, 9, 12, 7, BLOCK_AIR);
	chungusBox(c, x - 1, y, z, 5, 10, 1, BLOCK_OBSIDIAN);
	chungusBox(c, x - 3, y - 5, z - 3, 9, 5, 7, BLOCK_STONE);
}

// Which columns of a chunk hold anything: most of an island's box is air, and a run of air only adds to
// the air count in either pass. Per chunk of the current x slice, byte lz of the 16 is not 0 when column lz
// of that chunk holds a block. Entries are good while their stamp is wgStamp, which every write that may
// turn air into a block or back (and every new x) moves on.
struct wgColumnCache {
	uint64_t stamp[16][16]; // [cy][cz]
	uint64_t bytes[16][16][2];
};
wgColumnCache wgColumns;
uint64_t wgStamp = 1; // 64 bits: an old stamp never comes round again

void wgChanged() { wgStamp++; }

// True when column (x, z) of chunk ch (chunk row cy) is all air.
bool wgEmptyColumn(const chunk *ch, int x, int cy, int z) {
	const int cz = z >> 4, lz = z & 15;
	uint64_t *b  = wgColumns.bytes[cy][cz];
	if (wgColumns.stamp[cy][cz] != wgStamp) {
		const uint8_t *slice = &ch->data[x & 15][0][0];
		uint64_t lo = 0, hi = 0;
		for (int ly = 0; ly < 16; ly++) {
			uint64_t v[2];
			memcpy(v, slice + ly * 16, sizeof v);
			lo |= v[0];
			hi |= v[1];
		}
		b[0]                      = lo;
		b[1]                      = hi;
		wgColumns.stamp[cy][cz] = wgStamp;
	}
	uint8_t bytes[16];
	memcpy(bytes, b, sizeof bytes);
	return bytes[lz] == 0;
}

// Walks column (x, z) down from y past missing chunks and all-air parts, adding them to air, to the next
// part that holds a block: its chunk, with yEnd the lowest y of the part; nullptr once below minY.
chunk *wgSkipAir(chungus *c, int x, int z, int minY, int &y, int &yEnd, int &air) {
	while (y >= minY) {
		chunk *ch = c->chunks[x >> 4][y >> 4][z >> 4];
		if (ch == nullptr) {
			air += y & 15;
			y = (y & ~15) - 1;
			continue;
		}
		yEnd = std::max(minY, y & ~15);
		if (!wgEmptyColumn(ch, x, y >> 4, z)) return ch;
		air += y - yEnd + 1;
		y = yEnd - 1;
	}
	return nullptr;
}

// Ore and dirt pockets into the stone at (x, y, z), ending at the first one placed.
void wgPocket(const wgPass &p, int x, int y, int z) {
	static constexpr uint8_t blocks[3] = {BLOCK_HEMATITE_ORE, BLOCK_COAL, BLOCK_DIRT};
	for (int i = 0; i < 3; i++) {
		if ((rngNext() & p.pocketMasks[i]) != 0) continue;
		const int w = static_cast<int>(rngNext() & 3) + 1 + i;
		const int h = static_cast<int>(rngNext() & 3) + 1 + i;
		const int d = static_cast<int>(rngNext() & 3) + 1 + i;
		if (x - w < p.minX || y - h < p.minY || z - d < p.minZ) continue;
		chungusBoxF(p.ctx->chungus, x - w, y - h, z - d, w, h, d, blocks[i]);
		wgChanged();
		return;
	}
}

// Trees, monoliths and ore pockets of row x.
void wgPassTreesRow(wgPass &p, int x) {
	chungus *c           = p.ctx->chungus;
	const wgBiome &biome = wgBiomes[p.biome];
	const auto kind      = wgKind(p.kind);
	wgChanged();
	for (int z = p.minZ; z <= p.maxZ; z++) {
		int air = 8;
		// One chunk at a time: a chunk never disappears while it is walked, and a chunk that a tree makes
		// further down is seen when the walk reaches it.
		int y = p.maxY, yEnd = 0;
		while (const chunk *ch = wgSkipAir(c, x, z, p.minY, y, yEnd, air)) {
			const uint8_t *column = &ch->data[x & 15][0][z & 15];
			for (; y >= yEnd; y--) {
				const uint8_t b = column[(y & 15) * 16];
				if (b == BLOCK_AIR || wgIsLeaves(b)) {
					air++;
				} else if (b == BLOCK_STONE) {
					air = 0;
					wgPocket(p, x, y, z);
				} else if (b == BLOCK_DIRT) {
					if (!p.monolith && wgChance(biome.monolith)) {
						p.monolith = true;
						wgMonolith(c, x, y, z);
						wgChanged();
						air = 0;
						continue;
					}
					bool small = p.treeMask != 0 && air >= 17;
					if (biome.bigTree != 0 && air > 32) {
						if (wgChance(biome.bigTree)) {
							wgPlantBigTree(c, kind, x, y, z);
							wgChanged();
							air = 0;
							continue;
						}
						small = p.treeMask != 0;
					}
					if (small && wgChance(p.treeMask)) {
						wgPlantTree(c, kind, x, y, z);
						wgChanged();
						air = 0;
					}
				} else {
					air = 0;
				}
			}
		}
	}
}

// The animal draw at the exposed block (x, y, z): a werebunny, or a pair of bunnies, two blocks above it.
bool wgAnimals(const wgPass &p, int x, int y, int z) {
	if (!wgChance(wgBiomes[p.biome].animal)) return false;
	if ((rngNext() & 15) == 0) {
		const int gender = static_cast<int>(rngNext() & 1);
		worldgenAnimal(p.ctx, x, y + 2, z, ANIMAL_WEREBUNNY, gender);
	} else {
		worldgenAnimal(p.ctx, x, y + 2, z, ANIMAL_BUNNY, 0);
		worldgenAnimal(p.ctx, x, y + 2, z, ANIMAL_BUNNY, 1);
	}
	return true;
}

bool wgIsGround(uint8_t b) {
	return b == BLOCK_DIRT || b == BLOCK_STONE || b == BLOCK_COAL || b == BLOCK_HEMATITE_ORE || b == BLOCK_CRYSTALS;
}

// Exposed tops of row x: dirt, grass or dry grass, bushes, boulders and animals.
void wgPassSurfaceRow(const wgPass &p, int x) {
	chungus *c           = p.ctx->chungus;
	const wgBiome &biome = wgBiomes[p.biome];
	wgChanged();
	for (int z = p.minZ; z <= p.maxZ; z++) {
		int air = 8, leaves = 0;
		int y = p.maxY, yEnd = 0;
		while (chunk *ch = wgSkipAir(c, x, z, p.minY, y, yEnd, air)) {
			uint8_t *column = &ch->data[x & 15][0][z & 15];
			for (; y >= yEnd; y--) {
				uint8_t &cell = column[(y & 15) * 16];
				if (cell == BLOCK_AIR) {
					air++;
				} else if (wgIsLeaves(cell)) {
					leaves++;
					air++;
				} else if (!wgIsGround(cell)) {
					air    = 0;
					leaves = 0;
				} else if (air == 0) {
					// Buried ground: nothing to dress.
				} else if (air <= 8) {
					// The exposed block's own change goes straight into the chunk: generation marks it all.
					if (air >= 4) cell = BLOCK_DIRT;
					if (air < 5 || !wgAnimals(p, x, y, z)) air = 0;
				} else if (wgChance(biome.bush)) {
					chungusSetB(c, x, y, z, BLOCK_ROOTS);
					if (p.kind == WG_ACACIA) {
						chungusSetB(c, x, y + 1, z, BLOCK_DATE_BUSH);
					} else {
						chungusSetB(c, x, y + 1, z, BLOCK_FLOWER_BUSH);
						if ((rngNext() & 1) == 0) chungusSetB(c, x, y + 2, z, BLOCK_FLOWER_BUSH);
					}
					wgChanged();
					air = 0;
				} else if (wgChance(biome.bare)) {
					air = 0;
				} else if (wgChance(biome.boulder)) {
					chungusSetB(c, x, y, z, BLOCK_STONE);
					chungusSetB(c, x, y + 1, z, BLOCK_STONE);
					wgChanged();
				} else {
					cell = leaves > 2 ? uint8_t(BLOCK_DIRT) : biome.surface;
					if (!wgAnimals(p, x, y, z)) air = 0;
				}
			}
		}
	}
}

} // namespace

static void wgSurroundWithLeafes(chungus *c, int x, int y, int z, uint8_t leaves) {
	for (int px = x - 1; px <= x + 1; px++) {
		for (int py = y; py <= y + 1; py++) {
			for (int pz = z - 1; pz <= z + 1; pz++) {
				if (px < 0 || px > 255 || py < 0 || py > 255 || pz < 0 || pz > 255) continue;
				if (chungusGetB(c, px, py, pz) == BLOCK_AIR) chungusSetB(c, px, py, pz, leaves);
			}
		}
	}
}

void wgRoots(chungus *c, int x, int y, int z) {
	static constexpr int side[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
	const int depth                 = static_cast<int>(rngNext() & 7) + 4;
	// Below y 0 (or beside the chungus) every read is air and every write is skipped: nothing wraps
	// into another cell, and no neighbour there is dirt, so no draw is made for it.
	for (int py = y; py > y - depth; py--) {
		const uint8_t b = chungusGetB(c, x, py, z);
		if (b != BLOCK_AIR && b != BLOCK_DIRT && b != BLOCK_GRASS && b != BLOCK_ROOTS) return;
		chungusSetB(c, x, py, z, BLOCK_ROOTS);
		for (const auto &s : side) {
			const uint8_t n = chungusGetB(c, x + s[0], py, z + s[1]);
			if (n != BLOCK_DIRT && n != BLOCK_GRASS) continue;
			if ((rngNext() & 1) == 0) chungusSetB(c, x + s[0], py, z + s[1], BLOCK_ROOTS);
		}
	}
}

void wgTree(chungus *c, int x, int y, int z, uint8_t log, uint8_t leaves) {
	const int last   = static_cast<int>(rngNext() & 3);
	const uint32_t m = (rngNext() & 3) + 3;
	for (int j = 0;; j++) {
		if (j < last + 6) {
			chungusSetB(c, x, y + j, z, log);
			if (j > 3) wgBranch(c, x, y + j, z, log, leaves);
		}
		if (j + 1 == last + 8) {
			wgRoots(c, x, y - 1, z);
			return;
		}
		if (j + 1 >= 5) wgLeafLayer(c, x, y + j + 1, z, j == last + 6 || j == 4 ? 2 : 3, m, leaves);
	}
}

void wgBigTree(chungus *c, int x, int y, int z, uint8_t log, uint8_t leaves) {
	const uint32_t a = rngNext();
	const int h      = static_cast<int>(a & 15) + 8;
	const uint32_t m = (rngNext() & 3) + 4;
	for (int j = -5; j < h; j++) {
		if (j <= -3) wgSquare2(c, x, y + j, z, BLOCK_DRY_GRASS);
		if (j >= 9) wgBigLeafLayer(c, x, y + j, z, std::min(h - j, j - 9), m, leaves, false);
		if (j >= -2 && j < static_cast<int>(a & 15) + 6) wgSquare2(c, x, y + j, z, log);
	}
	for (int i = 0; i < 4; i++) wgRoots(c, x + (i & 1), y - 5, z + (i >> 1));
}

void wgBigSpruce(chungus *c, int x, int y, int z) {
	const int k      = static_cast<int>(rngNext() % 14);
	const uint32_t m = (rngNext() & 1) + 3;
	wgBigTrunk(c, x, y, z, y + k + 19);
	for (int j = 9; j <= k + 20; j++) {
		const int left = k + 21 - j;
		wgBigLeafLayer(c, x, y + j - 1, z, left < 8 ? 1 : left >> 2, m, BLOCK_SPRUCE_LEAFES, true);
	}
	wgSquare2(c, x, y + k + 20, z, BLOCK_SPRUCE_LEAFES);
	wgSquare2(c, x, y + k + 21, z, BLOCK_SPRUCE_LEAFES);
	wgBigRoots(c, x, y, z);
}

void wgBigAcacia(chungus *c, int x, int y, int z) {
	static constexpr int widths[5] = {0, 1, 3, 2, 1};
	const int u                    = static_cast<int>(rngNext() & 7);
	const uint32_t m               = (rngNext() & 3) + 3;
	wgBigTrunk(c, x, y, z, y + u + 15);
	for (int i = 0; i < 5; i++) wgBigLeafLayer(c, x, y + u + 13 + i, z, widths[i], m, BLOCK_ACACIA_LEAFES, false);
	wgBigRoots(c, x, y, z);
}

bool wgVegBegin(wgVegPass *out, worldgen *ctx) {
	wgPass p   = {};
	p.ctx      = ctx;
	p.biome    = ctx->vegetation & 7;
	p.kind     = wgBiomes[p.biome].kind;
	p.treeMask = wgBiomes[p.biome].tree;
	p.monolith = wgBiomes[p.biome].monolith == 0;
	if (p.kind == WG_OAK) {
		const uint32_t v = rngNext() & 31;
		if (v == 0 || v == 1) {
			p.kind = v == 0 ? WG_BIRCH : WG_SAKURA;
			p.treeMask >>= 2;
		}
	}
	const bool deep = ctx->layer <= 16;
	p.pocketMasks[0] = p.pocketMasks[1] = deep ? 0x7ff : 0xff;
	p.pocketMasks[2]                    = deep ? 0x3ff : 0xff;
	p.minX = std::max(ctx->minX, 0);
	p.minY = std::max(ctx->minY, 0);
	p.minZ = std::max(ctx->minZ, 0);
	p.maxX = std::min(ctx->maxX, 255);
	p.maxY = std::min(ctx->maxY, 255);
	p.maxZ = std::min(ctx->maxZ, 255);
	*out   = p;
	return p.maxX >= p.minX;
}

void wgVegTreesRow(wgVegPass *p, int x) { wgPassTreesRow(*p, x); }

void wgVegSurfaceRow(const wgVegPass *p, int x) { wgPassSurfaceRow(*p, x); }

void worldgenRemoveDirt(worldgen *ctx) {
	wgPass p;
	if (!wgVegBegin(&p, ctx)) return;
	for (int x = p.minX; x <= p.maxX; x++) wgPassTreesRow(p, x);
	for (int x = p.minX; x <= p.maxX; x++) wgPassSurfaceRow(p, x);
}
