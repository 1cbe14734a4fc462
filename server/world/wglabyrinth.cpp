// The labyrinth: a 16³ grid of cells filled at random and thinned, then a marble platform on every cell
// left, bridges to neighbours on the same level and staircases one level up. Every block written lies
// inside the chungus: the grid's last planes (15) build nothing that leaves it.
#include "server/world/wglabyrinth.h"
#include "server/world/wglabyrinth_testing.h"
#include "common/game/blockid.h"
#include "server/world/chungus.h"
#include "server/world/rng.h"
#include "server/world/worldgen.h"

#include <cstdlib>
#include <initializer_list>

// Rewritten completely by every worldgenLabyrinthBegin and read until its last plane is built (a generation
// never begins while another is pending); cell (x, y, z) at index x·256 + y·16 + z.
static uint8_t labMap[16 * 16 * 16];

static int labGet(int x, int y, int z) {
	if (x < 0 || x > 15 || y < 0 || y > 15 || z < 0 || z > 15) return 0;
	return labMap[x * 256 + y * 16 + z];
}

void labPavillon(chungus *c, labCell cell, uint8_t roof, uint8_t top) {
	const int X = cell.x * 16, Y = cell.y * 16, Z = cell.z * 16;
	chungusBox(c, X + 3, Y + 13, Z + 3, 10, 1, 10, roof);
	chungusBox(c, X + 4, Y + 14, Z + 4, 8, 1, 8, top);
	chungusBox(c, X + 4, Y + 13, Z + 4, 8, 1, 8, BLOCK_AIR);
	chungusBox(c, X + 2, Y + 12, Z + 2, 12, 1, 12, roof);
	chungusBox(c, X + 3, Y + 12, Z + 3, 10, 1, 10, BLOCK_AIR);
	for (const int px : {X + 3, X + 12}) {
		for (const int pz : {Z + 3, Z + 12}) chungusBox(c, px, Y + 8, pz, 1, 5, 1, BLOCK_MARBLE_PILLAR);
	}
}

// The four edges of the square x0..x0+n-1 × z0..z0+n-1, rows along x first, then the columns along z.
static void labRing(chungus *c, int x0, int y, int z0, int n, int h, uint8_t block) {
	chungusBox(c, x0, y, z0, n, h, 1, block);
	chungusBox(c, x0, y, z0 + n - 1, n, h, 1, block);
	chungusBox(c, x0, y, z0, 1, h, n, block);
	chungusBox(c, x0 + n - 1, y, z0, 1, h, n, block);
}

void labWell(chungus *c, labCell cell) {
	const int X = cell.x * 16, Y = cell.y * 16, Z = cell.z * 16;
	chungusBox(c, X + 6, Y + 5, Z + 6, 4, 2, 4, BLOCK_AIR);
	labRing(c, X + 6, Y + 6, Z + 6, 4, 2, BLOCK_MARBLE_BLOCK);
}

// The distance 1..3 to the next set cell along +x (alongX) or +z with nothing set in between, or 0.
static int labBridgeDistance(int x, int y, int z, bool alongX) {
	const int i = alongX ? x : z;
	for (int d = 1; d <= 3; d++) {
		if (i + d > 15) return 0;
		if (labGet(alongX ? x + d : x, y, alongX ? z : z + d)) return d;
	}
	return 0;
}

// A bridge of d cells along +x or +z; the table gives the narrow deck's offset across.
static void labBridge(chungus *c, int X, int Y, int Z, int d, bool alongX) {
	const uint32_t s = rngNext() & 3;
	const int L = 16 * d - 10, M = 16 * d - 8;
	// Boxes in bridge coordinates: a runs along the bridge, b across it; both from this cell's corner.
	const auto box = [&](int a, int y, int b, int la, int h, int lb, uint8_t block) {
		if (alongX) chungusBox(c, X + a, Y + y, Z + b, la, h, lb, block);
		else chungusBox(c, X + b, Y + y, Z + a, lb, h, la, block);
	};
	if (d <= 2 && s == 0) {
		box(12, 7, 4, M, 2, 8, BLOCK_AIR);
		box(13, 6, 4, L, 1, 8, BLOCK_MARBLE_BLOCKS);
		box(13, 7, 3, L, 1, 1, BLOCK_MARBLE_BLOCK);
		box(13, 7, 12, L, 1, 1, BLOCK_MARBLE_BLOCK);
		return;
	}
	static constexpr int near[4] = {0, 6, 9, 3}, far[4] = {6, 9, 3, 6};
	const int b = d == 3 ? far[s] : near[s];
	box(13, 6, b, L, 1, 4, BLOCK_MARBLE_BLOCKS);
	box(12, 7, b + 1, M, 2, 2, BLOCK_AIR);
	box(13, 7, b, L, 1, 1, BLOCK_MARBLE_BLOCK);
	box(13, 7, b + 3, L, 1, 1, BLOCK_MARBLE_BLOCK);
}

// A staircase up one level along +x or +z: steep (16 columns, rise 1 each) or shallow (32, rise 1 in 2).
static void labStairs(chungus *c, int X, int Y, int Z, bool steep, bool alongX) {
	// (a along, b across) to chungus-local x and z.
	const auto set = [&](int a, int y, int b, uint8_t block) {
		if (alongX) chungusSetB(c, a, y, b, block);
		else chungusSetB(c, b, y, a, block);
	};
	const int A = alongX ? X : Z; // along
	const int B = alongX ? Z : X; // across: the step lies at B+10, B+11 along x, B+5, B+6 along z
	const int s = alongX ? B + 10 : B + 5;
	set(A + 12, Y + 7, s, BLOCK_AIR);
	set(A + 12, Y + 7, s + 1, BLOCK_AIR);
	const int n = steep ? 16 : 32;
	for (int i = 0; i < n; i++) {
		const int a = A + 8 + i;
		const int t = Y + 6 + (steep ? i : i / 2);
		set(a, t - 1, s, BLOCK_MARBLE_BLOCK);
		set(a, t - 1, s + 1, BLOCK_MARBLE_BLOCK);
		set(a, t, s - 1, BLOCK_MARBLE_BLOCK);
		set(a, t, s, BLOCK_MARBLE_BLOCKS);
		set(a, t, s + 1, BLOCK_MARBLE_BLOCKS);
		set(a, t, s + 2, BLOCK_MARBLE_BLOCK);
		set(a, t + 1, s - 1, BLOCK_MARBLE_BLOCK);
		set(a, t + 1, s + 2, BLOCK_MARBLE_BLOCK);
		set(a, t + 1, s, BLOCK_AIR);
		set(a, t + 1, s + 1, BLOCK_AIR);
		for (int k = 2; k <= 4; k++) {
			set(a, t + k, s, BLOCK_AIR);
			set(a, t + k, s + 1, BLOCK_AIR);
		}
	}
}

// Staircase kind from cell (x, y, z) along +x or +z: 1 steep, 2 shallow, 0 none.
static int labStairsKind(int x, int y, int z, bool alongX) {
	const int dx = alongX ? 1 : 0, dz = alongX ? 0 : 1;
	const int i  = alongX ? x : z;
	if (i <= 14 && y <= 14 && labGet(x + dx, y + 1, z + dz)) return 1;
	if (i <= 13 && y <= 14 && labGet(x + 2 * dx, y + 1, z + 2 * dz) && !labGet(x + dx, y + 1, z + dz) &&
	    !labGet(x + dx, y, z + dz)) {
		return 2;
	}
	return 0;
}

static void labBuildCell(worldgen *ctx, int x, int y, int z) {
	chungus *c  = ctx->chungus;
	const int X = x * 16, Y = y * 16, Z = z * 16;
	chungusBox(c, X + 4, Y + 5, Z + 4, 8, 1, 8, BLOCK_MARBLE_BLOCK);
	chungusBox(c, X + 3, Y + 6, Z + 3, 10, 1, 10, BLOCK_MARBLE_BLOCKS);
	labRing(c, X + 3, Y + 7, Z + 3, 10, 1, BLOCK_MARBLE_BLOCK);

	const labCell cell = {x, y, z};
	switch (rngNext() & 31) {
	case 1: labPavillon(c, cell, BLOCK_MARBLE_BLOCK, BLOCK_AIR); break;
	case 2: labPavillon(c, cell, BLOCK_OBSIDIAN, BLOCK_OBSIDIAN); break;
	case 3: labPavillon(c, cell, BLOCK_CRYSTALS, BLOCK_CRYSTALS); break;
	case 4:
		labPavillon(c, cell, BLOCK_CRYSTALS, BLOCK_CRYSTALS);
		labWell(c, cell);
		break;
	case 5: labWell(c, cell); break;
	default: break;
	}

	for (const bool alongX : {true, false}) {
		const int d = labBridgeDistance(x, y, z, alongX);
		if (d != 0) labBridge(c, X, Y, Z, d, alongX);
	}
	for (const bool alongX : {true, false}) {
		const int kind = labStairsKind(x, y, z, alongX);
		if (kind != 0) labStairs(c, X, Y, Z, kind == 1, alongX);
	}
	if ((rngNext() & 7) == 0) worldgenGuardian(ctx, X + 6, Y + 9, Z + 6);
}

void worldgenLabyrinthBegin(worldgen *ctx) {
	const auto k = static_cast<uint32_t>(10 - 2 * std::abs(12 - ctx->layer));
	for (int i = 4095; i >= 0; i--) labMap[i] = rngNext() % k == 0;
	// Thinning in place: a set cell directly above or below, or no set neighbour at all, removes a cell.
	for (int pass = 0; pass < 4; pass++) {
		for (int x = 15; x >= 0; x--) {
			for (int y = 15; y >= 0; y--) {
				for (int z = 15; z >= 0; z--) {
					const int n = labGet(x - 1, y, z) + labGet(x + 1, y, z) + labGet(x, y, z - 1) + labGet(x, y, z + 1) +
					              6 * labGet(x, y - 1, z) + 6 * labGet(x, y + 1, z);
					if (n > 5 || n == 0) labMap[x * 256 + y * 16 + z] = 0;
				}
			}
		}
	}
}

void worldgenLabyrinthPlane(worldgen *ctx, int x) {
	for (int y = 15; y >= 0; y--) {
		for (int z = 15; z >= 0; z--) {
			if (labGet(x, y, z)) labBuildCell(ctx, x, y, z);
		}
	}
}

void worldgenLabyrinth(worldgen *ctx) {
	worldgenLabyrinthBegin(ctx);
	for (int x = 15; x >= 0; x--) worldgenLabyrinthPlane(ctx, x);
}
