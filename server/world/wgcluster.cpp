// Island clusters: the main island and the small ones of a chungus, rocks made of recursive boxes and
// geo islands in five shapes. Every draw comes from RNGValue, seeded per chungus.
#include "server/world/wgcluster.h"
#include "server/world/wgcluster_testing.h"
#include "common/game/blockid.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/rng.h"
#include "server/world/wgveg.h"
#include "server/world/worldgen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// A noise byte as a factor 0 .. just under 2, applied in float and truncated toward zero.
static int worldgenScale(int n, uint8_t noise) {
	const float f = 1.0f + (static_cast<float>(noise) - 128.0f) / 128.0f;
	return static_cast<int>(static_cast<float>(n) * f);
}

// The fill of a rock box, chunk by chunk: stone up to the chunk row just below the box's top chunk row,
// dirt from there on, and dirt stays for every later chunk column of the box.
static void worldgenRockBox(chungus *c, int x0, int y0, int z0, int x1, int y1, int z1) {
	const int dirtRow = (y1 >> 4) - 1;
	uint8_t block     = BLOCK_STONE;
	for (int cx = x0 >> 4; cx <= (x1 - 1) >> 4; cx++) {
		const int bx0 = std::max(x0, cx * 16), bx1 = std::min(x1, cx * 16 + 16);
		for (int cy = y0 >> 4; cy <= (y1 - 1) >> 4; cy++) {
			if (cy == dirtRow) block = BLOCK_DIRT;
			const int by0 = std::max(y0, cy * 16), by1 = std::min(y1, cy * 16 + 16);
			for (int cz = z0 >> 4; cz <= (z1 - 1) >> 4; cz++) {
				const int bz0 = std::max(z0, cz * 16), bz1 = std::min(z1, cz * 16 + 16);
				chunk *ch     = c->chunks[cx][cy][cz];
				if (ch == nullptr) {
					chungusBoxF(c, bx0, by0, bz0, bx1 - bx0, by1 - by0, bz1 - bz0, block);
					continue;
				}
				// Most boxes are a few blocks inside one chunk that exists: straight into it (generation
				// marks every chunk when it ends).
				for (int lx = bx0 & 15; lx <= ((bx1 - 1) & 15); lx++) {
					for (int ly = by0 & 15; ly <= ((by1 - 1) & 15); ly++) {
						memset(&ch->data[lx][ly][bz0 & 15], block, size_t(bz1 - bz0));
					}
				}
			}
		}
	}
}

static bool worldgenInside(int v) { return v >= 0 && v <= 255; }

// The top of a rock: its own box when it is small, widening the bounding box. True when its 12 children
// follow.
static bool worldgenRockTop(worldgen *ctx, int x, int y, int z, int w, int h, int d) {
	if (w < 8 || h < 8 || d < 8) {
		// A box touching 256 (or below 0) places nothing itself, yet still widens the box and has children.
		if (worldgenInside(x - w) && worldgenInside(y - h) && worldgenInside(z - d) && worldgenInside(x + w) &&
		    worldgenInside(y + h) && worldgenInside(z + d)) {
			worldgenRockBox(ctx->chungus, x - w, y - h, z - d, x + w, y + h, z + d);
		}
		ctx->minX = std::min(ctx->minX, x - w);
		ctx->minY = std::min(ctx->minY, y - h);
		ctx->minZ = std::min(ctx->minZ, z - d);
		ctx->maxX = std::max(ctx->maxX, x + w);
		ctx->maxY = std::max(ctx->maxY, y + h);
		ctx->maxZ = std::max(ctx->maxZ, z + d);
		if (w <= 1 || h <= 1 || d <= 1) return false;
	}
	return true;
}

// One child of a rock: its draws and the rock it is (centre and half-extents into out).
static void worldgenRockChildShape(worldgen *ctx, int x, int y, int z, int w, int h, int d, int out[6]) {
	const uint32_t t = ctx->rockVariety > 0 ? rngNext() : 0;
	const uint32_t s = rngNext();
	const uint32_t p = rngNext();
	const uint32_t q = rngNext();
	int cw = w / 2, ch = h / 2, cd = d / 2;
	if (ctx->rockVariety > 0) {
		switch (t % static_cast<uint32_t>(ctx->rockVariety * 8)) {
		case 0: cw = w & ~1; break;
		case 1:
		case 4: ch = h / 4; break;
		case 2: cd = d & ~1; break;
		case 3: cw = w / 4; break;
		case 5: cd = d / 4; break;
		default: break;
		}
	}
	// Every half-extent is 2 or more here, so the ranges below are never empty.
	const auto along = [](int centre, int extent, uint32_t v) {
		return centre - extent + static_cast<int>(v % static_cast<uint32_t>(2 * extent));
	};
	int nx, ny, nz;
	switch (s % 6) {
	case 0:
	case 1:
		nx = s % 6 == 0 ? x - w : x + w;
		ny = along(y, h, p);
		nz = along(z, d, q);
		break;
	case 2:
	case 3:
		nx = along(x, w, p);
		ny = s % 6 == 2 ? y - h : y + h;
		nz = along(z, d, q);
		break;
	default:
		nx = along(x, w, p);
		ny = along(y, h, q);
		nz = s % 6 == 4 ? z - d : z + d;
		break;
	}
	const int r[6] = {nx, ny, nz, cw, ch, cd};
	std::copy(r, r + 6, out);
}

void worldgenRock(worldgen *ctx, int x, int y, int z, int w, int h, int d) {
	if (!worldgenRockTop(ctx, x, y, z, w, h, d)) return;
	for (int i = 0; i < 12; i++) {
		int c[6];
		worldgenRockChildShape(ctx, x, y, z, w, h, d, c);
		worldgenRock(ctx, c[0], c[1], c[2], c[3], c[4], c[5]);
	}
}

// Cells of the square of half-width e around (x, z) at height y, clipped to the chungus.
static void worldgenSquare(chungus *c, int x, int y, int z, int e, uint8_t block) {
	if (!worldgenInside(y)) return;
	for (int px = std::max(x - e, 0); px <= std::min(x + e, 255); px++) {
		for (int pz = std::max(z - e, 0); pz <= std::min(z + e, 255); pz++) chungusSetB(c, px, y, pz, block);
	}
}

void worldgenGeoIsland(worldgen *ctx, int x, int y, int z, int size) {
	chungus *c          = ctx->chungus;
	const uint8_t shell = (rngNext() & 1) ? BLOCK_MARBLE_BLOCK : BLOCK_OBSIDIAN;
	const auto snap     = [](int v) {
		v &= ~15;
		return v == 0 ? 16 : v == 240 ? 224 : v;
	};
	x = snap(x);
	y = snap(y);
	z = snap(z);

	const uint32_t grow = rngNext() % 96;
	if (size >= 7 && grow == 0) size *= 9;
	else if (size >= 7 && grow <= 6) size *= 3;

	static constexpr uint8_t cores[4] = {BLOCK_CRYSTALS, BLOCK_HEMATITE_ORE, BLOCK_COAL, BLOCK_AIR};
	const uint8_t core                = cores[rngNext() & 3];
	const int r                       = size;

	// Every loop is clipped to the chungus: a grown island can be far larger than it.
	const int iLo = std::max(-r, -y), iHi = std::min(r, 255 - y);
	switch (rngNext() % 5) {
	case 0:
		chungusBox(c, x, y, z, r, r, r, shell);
		if (r > 4) chungusBox(c, x + r / 4, y + r / 4, z + r / 4, r / 2, r / 2, r / 2, core);
		break;
	case 1:
		for (int i = iLo; i <= iHi; i++) {
			const int e = r - std::abs(i);
			worldgenSquare(c, x, y + i, z, e / 2, shell);
			if (e > 3) worldgenSquare(c, x, y + i, z, e / 4, core);
		}
		break;
	case 2:
		for (int i = iLo; i <= iHi; i++) {
			const int e = r - std::abs(i);
			worldgenSquare(c, x, y + i, z, e, shell);
			if (e >= 2) worldgenSquare(c, x, y + i, z, e / 2, core);
		}
		break;
	case 3:
		// The cone's half-width is halved as an integer; its two radii are reals (double), so a cell is
		// core when k² + l² < 0.4 e² and shell when below 0.8 e².
		for (int i = iLo; i <= iHi; i++) {
			const int e    = (r - std::abs(i)) / 2;
			const double D = 0.8 * double(e) * double(e);
			const double E = double(e) * double(e) < 12.5 ? 0.0 : D / 2.0;
			for (int k = std::max(-e, -x); k <= e && x + k <= 255; k++) {
				for (int l = std::max(-e, -z); l <= e && z + l <= 255; l++) {
					const double n = double(k * k + l * l);
					if (n < E) chungusSetB(c, x + k, y + i, z + l, core);
					else if (n < D) chungusSetB(c, x + k, y + i, z + l, shell);
				}
			}
		}
		break;
	default: {
		// The ball's core radius² is r² / 2 as a real: 12.5 for r = 5, not 12.
		const double Q = double(r) * double(r);
		const double E = Q < 10.0 ? 0.0 : Q / 2.0;
		for (int dx = std::max(-r, -x); dx <= r && x + dx <= 255; dx++) {
			for (int dy = iLo; dy <= iHi; dy++) {
				for (int dz = std::max(-r, -z); dz <= r && z + dz <= 255; dz++) {
					const double n = double(dx * dx + dy * dy + dz * dz);
					if (n < E) chungusSetB(c, x + dx, y + dy, z + dz, core);
					else if (n < Q) chungusSetB(c, x + dx, y + dy, z + dz, shell);
				}
			}
		}
		break;
	}
	}

	if ((rngNext() & 31) == 0) worldgenGuardian(ctx, x, y + r + 1, z);
}

// One island at chungus-local (x, y, z); v is the value that decides a small geo island. True when it is
// a rock, still to be made from rock[] (centre and half-extents) and dressed by the vegetation pass.
static bool worldgenIslandShape(worldgen *ctx, int x, int y, int z, int size, uint32_t v, int rock[6]) {
	if (ctx->smallGeo && (v & 7) == 0) {
		worldgenGeoIsland(ctx, x, y, z, std::min(size, 6));
		return false;
	}
	if (ctx->smallGeo) v = rngNext();
	int w = size, h = size, d = size;
	switch (v % 48) {
	case 1: w /= 2; break;
	case 2:
	case 3: h /= 2; break;
	case 4: d /= 2; break;
	default: break;
	}
	const int r[6] = {x, y, z, w, h, d};
	std::copy(r, r + 6, rock);
	return true;
}

static void worldgenStartBox(worldgen *ctx, int x, int y, int z) {
	ctx->minX = ctx->maxX = x;
	ctx->minY = ctx->maxY = y;
	ctx->minZ = ctx->maxZ = z;
}

// The rock in p->rock begun: its top made, its children waiting on the stack. False when it has none.
static bool wgClusterRockBegin(wgClusterPass *p) {
	const int *r = p->rock;
	p->depth     = 0;
	if (!worldgenRockTop(p->ctx, r[0], r[1], r[2], r[3], r[4], r[5])) return false;
	std::copy(r, r + 6, p->stack[0].r);
	p->stack[0].child = 0;
	p->depth          = 1;
	return true;
}

void wgClusterBegin(wgClusterPass *p, worldgen *ctx, int size, int islandSize, int islandMin, int islandMax) {
	int iMin  = worldgenScale(islandMin, ctx->islandCount);
	int iMax  = worldgenScale(islandMax, ctx->islandCount);
	size      = worldgenScale(size, ctx->islandSize);
	int iSize = worldgenScale(islandSize, ctx->islandSize);

	const uint32_t d1 = rngNext(), d2 = rngNext(), d3 = rngNext(), d4 = rngNext(), d5 = rngNext();
	const auto m      = static_cast<uint32_t>(64 - size); // size stays below 64, so m >= 1
	const int cx      = static_cast<int>(d1 % (4 * m)) - static_cast<int>(2 * m) + 128;
	const int cy      = static_cast<int>(d2 % (4 * m)) - static_cast<int>(2 * m) + 128;
	const int cz      = static_cast<int>(d3 % (4 * m)) - static_cast<int>(2 * m) + 128;

	const bool main = d4 % 6 == 1;
	p->ctx          = ctx;   // before the main rock's top, which draws into it
	p->mainRock     = false;
	p->depth        = 0;
	if (main) {
		worldgenStartBox(ctx, cx, cy, cz);
		// The main island reseeds the generator with the value d5 itself (not the state that drew it,
		// which RNGValue already is), so its shape does not continue the cluster's sequence.
		RNGValue         = d5;
		ctx->rockVariety = static_cast<int>(d5 & 3) * 8;
		if (ctx->geo) worldgenGeoIsland(ctx, cx, cy, cz, size);
		else p->mainRock = worldgenIslandShape(ctx, cx, cy, cz, size, rngNext(), p->rock);
		if (p->mainRock) wgClusterRockBegin(p);
	} else {
		iMin *= 2;
	}

	if (ctx->geo) {
		iMin *= 12;
		iMax *= 12;
		iSize /= 2;
	}
	if (iMax <= iMin + 1) iMax = iMin + 1;
	p->cx    = cx;
	p->cz    = cz;
	p->iSize = iSize;
	p->iMin  = iMin;
	p->iMax  = iMax;
	p->main  = main;
	p->w     = d5;
	p->n = p->i = 0;
	p->counted  = false;
}

bool wgClusterRockStep(wgClusterPass *p) {
	// The recursion of worldgenRock, depth first with the same draws in the same order, a bounded number of
	// children a call.
	// A child costs little unless its box is big (one extent below 8 places the whole box): the work of a
	// step counts children and the cells of their boxes.
	for (int work = 0; work < WG_ROCK_WORK_PER_STEP && p->depth > 0;) {
		wgRockFrame &f = p->stack[p->depth - 1];
		if (f.child == 12) {
			p->depth--;
			continue;
		}
		f.child++;
		int c[6];
		worldgenRockChildShape(p->ctx, f.r[0], f.r[1], f.r[2], f.r[3], f.r[4], f.r[5], c);
		work += 1 + (c[3] < 8 || c[4] < 8 || c[5] < 8 ? 8 * c[3] * c[4] * c[5] / WG_ROCK_CELLS_PER_WORK : 0);
		if (p->depth == WG_ROCK_DEPTH) {
			worldgenRock(p->ctx, c[0], c[1], c[2], c[3], c[4], c[5]);   // deeper than the stack: at once
			continue;
		}
		if (!worldgenRockTop(p->ctx, c[0], c[1], c[2], c[3], c[4], c[5])) continue;
		wgRockFrame &n = p->stack[p->depth++];
		std::copy(c, c + 6, n.r);
		n.child = 0;
	}
	return p->depth == 0;
}

void wgClusterCount(wgClusterPass *p) {
	const uint32_t w = p->main ? rngNext() : p->w;
	p->n             = static_cast<int>(w % static_cast<uint32_t>(p->iMax - p->iMin)) + p->iMin;
	p->i             = 0;
	p->counted       = true;
}

bool wgClusterIsland(wgClusterPass *p) {
	worldgen *ctx = p->ctx;
	const int x   = static_cast<int>(rngNext() % 224) + 16;
	const int y   = static_cast<int>(rngNext() % 224) + 16;
	const int z   = static_cast<int>(rngNext() % 224) + 16;
	worldgenStartBox(ctx, x, y, z);
	const uint32_t v = rngNext();
	ctx->rockVariety = static_cast<int>(v & 3) * 8;
	p->i++;
	p->depth = 0;
	if (ctx->geo) {
		worldgenGeoIsland(ctx, x, y, z, p->iSize);
		return false;
	}
	if (!worldgenIslandShape(ctx, x, y, z, p->iSize, v, p->rock)) return false;
	wgClusterRockBegin(p);
	return true;
}

void wgClusterEnd(const wgClusterPass *p) { worldgenFindSpawn(p->ctx, p->cx, p->cz); }
