// Islands: rock boxes and their bounding box, geo island snapping, shapes and guardians, and the spawn
// that the island layers give the world.
#include "world_fixture.h"
#include "common/game/blockid.h"
#include "server/sim/animal.h"
#include "server/world/wgcluster_testing.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ClusterTest = WorldTest;

struct Box {
	int minX = 256, minY = 256, minZ = 256, maxX = -1, maxY = -1, maxZ = -1;
	int blocks = 0;
};

Box blockBox(const chungus *c) {
	Box b;
	for (int i = 0; i < 4096; i++) {
		const chunk *ch = (&c->chunks[0][0][0])[i];
		if (ch == nullptr) continue;
		for (int j = 0; j < 4096; j++) {
			if ((&ch->data[0][0][0])[j] == 0) continue;
			const int x = (i >> 8) * 16 + (j >> 8), y = ((i >> 4) & 15) * 16 + ((j >> 4) & 15);
			const int z = (i & 15) * 16 + (j & 15);
			b.blocks++;
			b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
			b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
			b.minZ = std::min(b.minZ, z), b.maxZ = std::max(b.maxZ, z);
		}
	}
	return b;
}

TEST_F(ClusterTest, RockBoxesInsideTheChungusOnlyAndTheBoundingBoxGrowsAnyway) {
	// Half-extent 1 on one axis: the box itself and no children.
	struct Case {
		const char *name;
		int x, y, z, w, h, d;
		int blocks; // 0 when the box reaches 256 or below 0
	};
	const Case cases[] = {
	    {"inside", 100, 100, 100, 6, 1, 2, 12 * 2 * 4},
	    {"ends at 255", 249, 100, 100, 6, 1, 2, 12 * 2 * 4},
	    {"touches 256 in x", 250, 100, 100, 6, 1, 2, 0},
	    {"touches 256 in y", 100, 255, 100, 6, 1, 2, 0},
	    {"touches 256 in z", 100, 100, 254, 6, 1, 2, 0},
	    {"starts at 0", 6, 1, 2, 6, 1, 2, 12 * 2 * 4},
	    {"below 0", 5, 100, 100, 6, 1, 2, 0},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		SetUp();
		chungus *c   = chungusNew(128, 4, 128);
		worldgen ctx = worldgenFixture(c);
		ctx.minX = ctx.maxX = k.x;
		ctx.minY = ctx.maxY = k.y;
		ctx.minZ = ctx.maxZ = k.z;
		RNGValue = 9;
		worldgenRock(&ctx, k.x, k.y, k.z, k.w, k.h, k.d);
		EXPECT_EQ(RNGValue, 9u); // no children, no draws
		EXPECT_EQ(blockBox(c).blocks, k.blocks);
		EXPECT_EQ(ctx.minX, k.x - k.w);
		EXPECT_EQ(ctx.maxX, k.x + k.w);
		EXPECT_EQ(ctx.minY, k.y - k.h);
		EXPECT_EQ(ctx.maxY, k.y + k.h);
		EXPECT_EQ(ctx.minZ, k.z - k.d);
		EXPECT_EQ(ctx.maxZ, k.z + k.d);
	}

	// A box touching 256 that still has children: they are built where they fit.
	chungus *c   = chungusNew(128, 4, 128);
	worldgen ctx = worldgenFixture(c);
	ctx.rockVariety = 0;
	worldgenRock(&ctx, 250, 100, 100, 6, 4, 4);
	const Box b = blockBox(c);
	EXPECT_GT(b.blocks, 0);
	EXPECT_LT(b.maxX, 256);
	EXPECT_GT(ctx.maxX, 256); // children centred on the +x face and beyond
}

TEST_F(ClusterTest, RockBoxIsStoneBelowItsTopChunkRowThenDirtForTheRest) {
	// Box y 60..109: its top chunk row is 6 (96..111), so dirt starts at row 5 (80).
	chungus *c   = chungusNew(128, 4, 128);
	worldgen ctx = worldgenFixture(c);
	worldgenRock(&ctx, 40, 85, 40, 4, 25, 1); // x 36..43: one chunk column
	worldgenRock(&ctx, 48, 85, 80, 4, 25, 1); // x 44..51: two chunk columns
	for (int y = 55; y < 115; y++) {
		SCOPED_TRACE(y);
		const uint8_t inBox = y < 60 || y > 109 ? BLOCK_AIR : y < 80 ? BLOCK_STONE : BLOCK_DIRT;
		EXPECT_EQ(chungusGetB(c, 36, y, 40), inBox);
		EXPECT_EQ(chungusGetB(c, 43, y, 39), inBox);
		EXPECT_EQ(chungusGetB(c, 44, y, 80), inBox);
		EXPECT_EQ(chungusGetB(c, 47, y, 79), inBox);
		// The second chunk column of the box is dirt all through.
		EXPECT_EQ(chungusGetB(c, 48, y, 80), y < 60 || y > 109 ? BLOCK_AIR : BLOCK_DIRT);
		EXPECT_EQ(chungusGetB(c, 51, y, 79), y < 60 || y > 109 ? BLOCK_AIR : BLOCK_DIRT);
	}
}

// The draws of a geo island: shell, growth, core and shape come from the first four.
struct GeoDraws {
	uint8_t shell, core;
	uint32_t grow, shape;
	bool guardian;
};
GeoDraws geoDraws(uint64_t state) {
	const uint64_t saved = RNGValue;
	RNGValue             = state;
	GeoDraws g;
	g.shell    = (rngNext() & 1) ? BLOCK_MARBLE_BLOCK : BLOCK_OBSIDIAN;
	g.grow     = rngNext() % 96;
	const uint8_t cores[4] = {BLOCK_CRYSTALS, BLOCK_HEMATITE_ORE, BLOCK_COAL, BLOCK_AIR};
	g.core     = cores[rngNext() & 3];
	g.shape    = rngNext() % 5;
	g.guardian = (rngNext() & 31) == 0;
	RNGValue   = saved;
	return g;
}

TEST_F(ClusterTest, GeoIslandsSnapToTheGridInsideTheBorder) {
	struct Case {
		int in, snapped;
	};
	const Case cases[] = {{3, 16}, {250, 224}, {0, 16}, {15, 16}, {17, 16}, {100, 96}, {240, 224}, {255, 224}, {239, 224}};
	for (const Case &k : cases) {
		for (uint64_t state = 1; state <= 5; state++) {
			SCOPED_TRACE(std::to_string(k.in) + " state " + std::to_string(state));
			SetUp();
			chungus *c   = chungusNew(128, 4, 128);
			worldgen ctx = worldgenFixture(c);
			RNGValue     = state;
			worldgenGeoIsland(&ctx, k.in, k.in, k.in, 5); // size 5 never grows
			const Box b = blockBox(c);
			ASSERT_GT(b.blocks, 0);
			if (geoDraws(state).shape == 0) {
				// The cube grows from its snapped corner.
				EXPECT_EQ(b.minX, k.snapped);
				EXPECT_EQ(b.minY, k.snapped);
				EXPECT_EQ(b.minZ, k.snapped);
			} else {
				EXPECT_EQ(b.minX + b.maxX, 2 * k.snapped);
				EXPECT_EQ(b.minY + b.maxY, 2 * k.snapped);
				EXPECT_EQ(b.minZ + b.maxZ, 2 * k.snapped);
			}
		}
	}
}

TEST_F(ClusterTest, GeoConeAndBallRadiiAreRealsOfAnIntegerHalfWidth) {
	// Search the generator for an island of the shape wanted that does not grow, with a solid core.
	const auto stateFor = [](uint32_t shape) {
		uint64_t s = 1;
		while (geoDraws(s).shape != shape || geoDraws(s).core == BLOCK_AIR || geoDraws(s).grow <= 6) s++;
		return s;
	};
	struct Cell {
		int dx, dy, dz;
		char what; // c core, s shell, . untouched
	};
	struct Case {
		const char *name;
		uint32_t shape;
		int size;
		std::vector<Cell> cells;
	};
	const Case cases[] = {
	    // Ball r 5: core below 12.5 (a real half of 25), shell below 25.
	    {"ball", 4, 5,
	     {{0, 0, 0, 'c'}, {2, 2, 2, 'c'}, {3, 1, 1, 'c'}, {3, 2, 0, 's'}, {0, 0, 4, 's'}, {3, 3, 2, 's'}, {5, 0, 0, '.'},
	      {4, 3, 0, '.'}}},
	    // Ball r 3: Q 9 is below 10, so no core at all.
	    {"small ball", 4, 3, {{0, 0, 0, 's'}, {2, 2, 0, 's'}, {2, 2, 1, '.'}, {3, 0, 0, '.'}}},
	    // Cone r 9, middle layer: half-width (9 - 0) / 2 = 4 as an integer, D = 12.8, E = 6.4.
	    {"cone middle", 3, 9,
	     {{0, 0, 0, 'c'}, {2, 0, 1, 'c'}, {2, 0, 2, 's'}, {3, 0, 1, 's'}, {3, 0, 2, '.'}, {4, 0, 0, '.'}}},
	    // Cone r 9, two layers up: half-width 3, e² 9 below 12.5, so shell only, within 7.2; seven up the
	    // half-width is 1 (D 0.8), eight up it is 0 and nothing is left.
	    {"cone upper", 3, 9,
	     {{0, 2, 0, 's'}, {2, 2, 1, 's'}, {2, 2, 2, '.'}, {0, 3, 0, 's'}, {0, 7, 0, 's'}, {1, 7, 0, '.'}, {0, 8, 0, '.'}}},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		SetUp();
		chungus *c           = chungusNew(128, 4, 128);
		worldgen ctx         = worldgenFixture(c);
		const uint64_t state = stateFor(k.shape);
		const GeoDraws g     = geoDraws(state);
		RNGValue             = state;
		worldgenGeoIsland(&ctx, 128, 128, 128, k.size);
		for (const Cell &cell : k.cells) {
			SCOPED_TRACE(std::to_string(cell.dx) + "," + std::to_string(cell.dy) + "," + std::to_string(cell.dz));
			const uint8_t want = cell.what == 'c' ? g.core : cell.what == 's' ? g.shell : uint8_t(BLOCK_AIR);
			EXPECT_EQ(chungusGetB(c, 128 + cell.dx, 128 + cell.dy, 128 + cell.dz), want);
			EXPECT_EQ(chungusGetB(c, 128 - cell.dx, 128 - cell.dy, 128 - cell.dz), want);
		}
	}
}

TEST_F(ClusterTest, GeoGuardiansStandAboveTheIslandInsideTheChungusOnly) {
	// Centre y 250 snaps to 224: size 30 puts the guardian at 224 + 30 + 1 = 255, size 31 one above the
	// chungus, where it is not made; a grown island's guardian is higher still.
	struct Case {
		int size;
		bool inside;
	};
	for (const Case k : {Case{30, true}, Case{31, false}, Case{4, true}}) {
		SCOPED_TRACE(k.size);
		SetUp();
		chungus *c   = chungusNew(128, 4, 128);
		worldgen ctx = worldgenFixture(c);
		int expected = 0;
		for (uint64_t state = 0; state < 160; state++) {
			const GeoDraws g = geoDraws(state);
			const bool grown = k.size >= 7 && g.grow <= 6;
			expected += g.guardian && k.inside && !grown;
			RNGValue = state;
			const uint32_t before = animalCount;
			worldgenGeoIsland(&ctx, 40, 250, 200, k.size);
			for (uint32_t i = before; i < animalCount; i++) {
				const animal &a = animalList[i];
				EXPECT_EQ(a.type, ANIMAL_GUARDIAN);
				EXPECT_EQ(a.pos.x, float(ctx.gx + 32));
				EXPECT_EQ(a.pos.y, float(ctx.gy + 224 + k.size + 1));
				EXPECT_EQ(a.pos.z, float(ctx.gz + 192));
			}
		}
		EXPECT_EQ(int(animalCount), expected);
		if (k.inside) {
			EXPECT_GT(expected, 0);
		}
	}
}

TEST_F(ClusterTest, AFullAnimalPoolChangesNoBlock) {
	// Guardians and bunnies come from the same generator as the terrain; a full pool draws for its
	// evictions, which must not show in the blocks or in the caller's generator.
	const int32_t seed = 0xbeef;
	struct Where {
		int x, y, z;
	};
	for (const Where w : {Where{136, 3, 146}, Where{121, 1, 133}, Where{128, 16, 128}}) {
		SCOPED_TRACE(std::to_string(w.x) + "," + std::to_string(w.y) + "," + std::to_string(w.z));
		uint64_t hash[2] = {};
		for (int full = 0; full < 2; full++) {
			SetUp();
			optionWorldSeed = seed;
			bigchungusGenNoiseMaps();
			if (full) {
				for (uint32_t i = 0; i < ANIMAL_MAX; i++) animalNew(vec{1, 1, 1}, ANIMAL_BUNNY, 0);
				ASSERT_EQ(animalUsedCount, ANIMAL_MAX);
			}
			RNGValue     = 1234;
			hash[full]   = chungusHash(bigchungusGetChungus(w.x, w.y, w.z));
			EXPECT_EQ(RNGValue, 1234u);
		}
		EXPECT_EQ(hash[0], hash[1]);
	}
}

TEST_F(ClusterTest, TheSpawnAreaGivesAStandableSpawnOnTheIslands) {
	for (const int32_t seed : {0x1234, 0xbeef}) {
		SCOPED_TRACE(seed);
		SetUp();
		optionWorldSeed = seed;
		bigchungusGenNoiseMaps();
		bigchungusGenSpawn();
		const int *s = world.spawn;
		EXPECT_TRUE(bigchungusTrySpawn(s[0], s[1], s[2]));
		// On an island of the spawn area, not the fallback at the origin.
		EXPECT_GE(s[0] >> 8, 127);
		EXPECT_LE(s[0] >> 8, 129);
		EXPECT_GE(s[1] >> 8, 1);
		EXPECT_LE(s[1] >> 8, 3);
		EXPECT_GE(s[2] >> 8, 127);
		EXPECT_LE(s[2] >> 8, 129);
		EXPECT_EQ(chungusCount, 27u);
		const uint8_t ground = worldGetB(s[0], s[1], s[2]);
		EXPECT_NE(ground, BLOCK_AIR);
	}
}

TEST_F(ClusterTest, ABrandNewPassMakesASmallMainRockInTheContextItIsGiven) {
	// The pass is the caller's state; a server's first cluster begins with one never used before. A main
	// rock smaller than 8 places its own box at once, which must go into the context just passed.
	for (uint64_t seed = 1; seed < 400; seed++) {
		SetUp();
		chungus *c      = chungusNew(128, 4, 128);
		worldgen ctx    = worldgenFixture(c);
		ctx.islandSize  = 128;   // sizes as given
		ctx.islandCount = 128;
		wgClusterPass p{};
		RNGValue = seed;
		wgClusterBegin(&p, &ctx, 6, 4, 2, 4);
		if (!p.mainRock) continue;
		EXPECT_EQ(p.ctx, &ctx);
		EXPECT_GT(blockBox(c).blocks, 0);
		EXPECT_LT(ctx.minX, ctx.maxX);
		return;
	}
	FAIL() << "no seed gave a main rock";
}

} // namespace
