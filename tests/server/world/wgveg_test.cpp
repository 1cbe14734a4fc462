// The vegetation pass and its trees: roots, trees at the chungus border, monoliths, exposed tops by the air
// and leaves above them, and the animals it places.
#include "world_fixture.h"
#include "common/game/blockid.h"
#include "server/world/wgveg_testing.h"

#include <array>
#include <string>
#include <vector>

namespace {

using VegetationTest = WorldTest;

// A generator state whose next draw v has (v & mask) == want.
uint64_t stateWithDraw(uint32_t mask, uint32_t want) {
	for (uint64_t s = 1;; s++) {
		RNGValue = s;
		if ((rngNext() & mask) == want) return s;
	}
}

uint32_t drawsBetween(uint64_t from, uint64_t to) {
	uint32_t n = 0;
	for (RNGValue = from; RNGValue != to && n < 100000; n++) rngNext();
	return n;
}

TEST_F(VegetationTest, RootsGrowThroughSoftGroundOnlyAndNeverWrap) {
	struct Case {
		const char *name;
		std::vector<std::pair<int, uint8_t>> column; // (y, block) of the column, air elsewhere
		int dirtNeighbours;                         // dirt at x+1 for y 0..this-1
		int from;
		std::vector<int> roots; // ys that become roots
		int below;              // first y under the strand that must keep its block (-1: none)
	};
	const Case cases[] = {
	    {"stops at stone", {{20, 1}, {19, 1}, {18, 1}, {17, 1}, {16, 1}, {15, 1}, {14, 3}, {13, 1}}, 0, 20,
	     {20, 19, 18, 17, 16, 15}, 14},
	    {"through grass, roots and air", {{20, 2}, {19, 7}, {18, 0}, {17, 1}, {10, 3}}, 0, 20,
	     {20, 19, 18, 17, 16, 15, 14, 13, 12, 11}, 10},
	    {"stops at a log", {{20, 1}, {19, 10}}, 0, 20, {20}, 19},
	    {"below y 0 reads air", {{2, 1}, {1, 1}, {0, 1}, {255, 1}, {250, 1}}, 0, 2, {2, 1, 0}, -1},
	    {"neighbours draw", {{5, 1}, {4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 1}}, 6, 5, {5, 4, 3, 2, 1, 0}, -1},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		SetUp();
		chungus *c = chungusNew(128, 4, 128);
		for (const auto &[y, b] : k.column) chungusSetB(c, 50, y, 60, b);
		for (int y = 0; y < k.dirtNeighbours; y++) chungusSetB(c, 51, y, 60, BLOCK_DIRT);
		chungusSetB(c, 50, 255, 61, BLOCK_DIRT); // where a wrapped neighbour read would land
		const uint64_t start = stateWithDraw(7, 7); // the longest strand: 11 blocks
		RNGValue             = start;
		wgRoots(c, 50, k.from, 60);
		for (const int y : k.roots) EXPECT_EQ(chungusGetB(c, 50, y, 60), BLOCK_ROOTS) << y;
		for (const auto &[y, b] : k.column) {
			if (y == k.below) {
				EXPECT_EQ(chungusGetB(c, 50, y, 60), b);
			}
		}
		// Nothing else changed: the column above the strand, the top of the chungus, the far neighbour.
		int roots = 0;
		for (int y = 0; y < 256; y++) roots += chungusGetB(c, 50, y, 60) == BLOCK_ROOTS;
		int neighbourRoots = 0;
		for (int y = 0; y < 256; y++) neighbourRoots += chungusGetB(c, 51, y, 60) == BLOCK_ROOTS;
		EXPECT_EQ(roots, int(k.roots.size()));
		EXPECT_EQ(chungusGetB(c, 50, 255, 61), BLOCK_DIRT);
		if (k.dirtNeighbours == 0) {
			EXPECT_EQ(neighbourRoots, 0);
		}
		// One draw for the strand and one per dirt neighbour met; none for cells outside.
		EXPECT_EQ(drawsBetween(start, RNGValue), 1u + uint32_t(k.dirtNeighbours));
	}
}

TEST_F(VegetationTest, TreesAreCutAtTheChungusBorder) {
	using Planter = void (*)(chungus *, int, int, int);
	constexpr uint8_t OL = BLOCK_OAK_LOG, BL = BLOCK_BIRCH_LOG, OLV = BLOCK_OAK_LEAVES, SL = BLOCK_SAKURA_LEAFES;
	struct Case {
		const char *name;
		Planter plant;
		int x, z; // where the cut tree stands
	};
	const Case cases[] = {
	    {"tree at +x", [](chungus *c, int x, int y, int z) { wgTree(c, x, y, z, OL, OLV); }, 254, 1},
	    {"tree at -z", [](chungus *c, int x, int y, int z) { wgTree(c, x, y, z, BL, OLV); }, 1, 0},
	    {"big tree at +x+z", [](chungus *c, int x, int y, int z) { wgBigTree(c, x, y, z, OL, OLV); }, 254, 254},
	    {"big tree at -x", [](chungus *c, int x, int y, int z) { wgBigTree(c, x, y, z, OL, SL); }, 0, 128},
	};
	for (const Case &k : cases) {
		for (uint64_t state = 1; state <= 6; state++) {
			SCOPED_TRACE(std::string(k.name) + " state " + std::to_string(state));
			SetUp();
			chungus *whole = chungusNew(128, 4, 128);
			chungus *cut   = chungusNew(129, 4, 128);
			RNGValue       = state;
			k.plant(whole, 128, 100, 128);
			const uint64_t after = RNGValue;
			RNGValue             = state;
			k.plant(cut, k.x, 100, k.z);
			EXPECT_EQ(RNGValue, after); // the same draws: the trunk and its roots stand inside

			// Every tree fits 100..156 across and 80..170 up around (128, 100, 128).
			int inside = 0, outside = 0, blocks = 0;
			for (int i = 0; i < 4096; i++) {
				const chunk *ch = (&cut->chunks[0][0][0])[i];
				if (ch == nullptr) continue;
				for (int j = 0; j < 4096; j++) blocks += (&ch->data[0][0][0])[j] != 0;
			}
			for (int x = 100; x <= 156; x++) {
				for (int y = 80; y <= 170; y++) {
					for (int z = 100; z <= 156; z++) {
						const uint8_t b = chungusGetB(whole, x, y, z);
						if (b == 0) continue;
						const int cx = x - 128 + k.x, cz = z - 128 + k.z;
						if (cx < 0 || cx > 255 || cz < 0 || cz > 255) {
							outside++;
							continue;
						}
						inside++;
						ASSERT_EQ(chungusGetB(cut, cx, y, cz), b) << cx << "," << y << "," << cz;
					}
				}
			}
			EXPECT_GT(outside, 0);
			EXPECT_EQ(blocks, inside); // nothing wrapped to the far side
		}
	}
}

TEST_F(VegetationTest, BigSpruceAndAcaciaLeavesTakeTheTrunkCellsTheyCross) {
	// The trunk goes in first and the leaf layers over it: a trunk cell inside a layer holds leaves when
	// its own draw gave a leaf, else it stays log. The draws are replayed here in the layers' order (z
	// outer, x inner; the acacia's corners cost no draw).
	struct Layer {
		int dy, r;
		bool corners;
	};
	struct Case {
		const char *name;
		void (*plant)(chungus *, int, int, int);
		uint8_t leaves;
	};
	const Case cases[] = {{"big spruce", wgBigSpruce, BLOCK_SPRUCE_LEAFES}, {"big acacia", wgBigAcacia, BLOCK_ACACIA_LEAFES}};
	constexpr int X = 128, Y = 99, Z = 128; // the dirt block the tree stands on
	for (int i = 0; i < 2; i++) {
		const Case &k  = cases[i];
		int leafyTrunk = 0, bareTrunk = 0;
		for (uint64_t state = 1; state <= 24; state++) {
			SCOPED_TRACE(std::string(k.name) + " state " + std::to_string(state));
			SetUp();
			chungus *c = chungusNew(128, 4, 128);
			chungusBox(c, X - 20, Y - 19, Z - 20, 40, 20, 40, BLOCK_DIRT);
			RNGValue = state;
			k.plant(c, X, Y, Z);

			RNGValue = state;
			const uint32_t a = rngNext(), b = rngNext();
			int top = 0; // the trunk's top, relative to Y
			uint32_t m = 0;
			std::vector<Layer> layers;
			if (i == 0) {
				const int kk = int(a % 14);
				m = (b & 1) + 3, top = kk + 19;
				for (int j = 9; j <= kk + 20; j++) layers.push_back({j - 1, kk + 21 - j < 8 ? 1 : (kk + 21 - j) >> 2, true});
			} else {
				const int u = int(a & 7);
				m = (b & 3) + 3, top = u + 15;
				const int widths[5] = {0, 1, 3, 2, 1};
				for (int j = 0; j < 5; j++) layers.push_back({u + 13 + j, widths[j], false});
			}
			// leaf[dy][cell] of the four trunk columns: -1 no layer there, 0 its draw skipped the cell, 1 leaves
			std::vector<std::array<int, 4>> leaf(64, {-1, -1, -1, -1});
			for (const Layer &l : layers) {
				for (int pz = Z - l.r; pz <= Z + l.r + 1; pz++) {
					for (int px = X - l.r; px <= X + l.r + 1; px++) {
						if (!l.corners && (px == X - l.r || px == X + l.r + 1) && (pz == Z - l.r || pz == Z + l.r + 1)) continue;
						const bool drawn = rngNext() % m != 0;
						if (px >= X && px <= X + 1 && pz >= Z && pz <= Z + 1) leaf[l.dy][(px - X) + 2 * (pz - Z)] = drawn;
					}
				}
			}
			for (int dy = -2; dy < 64; dy++) {
				for (int cell = 0; cell < 4; cell++) {
					const int px = X + (cell & 1), pz = Z + (cell >> 1);
					const int want = dy < 0 ? -1 : leaf[dy][cell];
					const uint8_t got = chungusGetB(c, px, Y + dy, pz);
					if (want == 1) {
						EXPECT_EQ(got, k.leaves) << dy << " " << cell;
						leafyTrunk += dy <= top;
					} else if (dy <= top) {
						EXPECT_EQ(got, BLOCK_SPRUCE_LOG) << dy << " " << cell;
						bareTrunk += want == 0;
					} else if (i == 0 && dy <= top + 2) {
						EXPECT_EQ(got, k.leaves) << dy << " " << cell; // the spruce's cap
					} else {
						EXPECT_EQ(got, BLOCK_AIR) << dy << " " << cell;
					}
				}
			}
		}
		// Both outcomes occur among the states: leaves that took a trunk cell, and trunk cells a layer spared.
		EXPECT_GT(leafyTrunk, 0) << k.name;
		EXPECT_GT(bareTrunk, 0) << k.name;
	}
}

TEST_F(VegetationTest, BiomeZeroBuildsOneMonolithAtMost) {
	// 3 M dirt blocks each draw for the monolith (1 in 2^18) until one is built: a dozen would succeed.
	chungus *c = chungusNew(128, 17, 128);
	chungusBoxF(c, 0, 0, 0, 255, 48, 255, BLOCK_DIRT);
	worldgen ctx = worldgenFixture(c, 0);
	ctx.minX = ctx.minY = ctx.minZ = 0;
	ctx.maxX = ctx.maxZ = 255;
	ctx.maxY            = 60;
	RNGValue            = 42;
	worldgenRemoveDirt(&ctx);
	int obsidian = 0, xMin = 256, xMax = -1, zMin = 256, zMax = -1;
	for (int i = 0; i < 4096; i++) {
		const chunk *ch = (&c->chunks[0][0][0])[i];
		if (ch == nullptr) continue;
		for (int j = 0; j < 4096; j++) {
			if ((&ch->data[0][0][0])[j] != BLOCK_OBSIDIAN) continue;
			obsidian++;
			const int x = (i >> 8) * 16 + (j >> 8), z = (i & 15) * 16 + (j & 15);
			xMin = std::min(xMin, x), xMax = std::max(xMax, x);
			zMin = std::min(zMin, z), zMax = std::max(zMax, z);
		}
	}
	EXPECT_EQ(obsidian, 50); // a slab 5 wide, 10 high, 1 deep
	EXPECT_EQ(xMax - xMin, 4);
	EXPECT_EQ(zMax, zMin);
}

TEST_F(VegetationTest, ExposedTopsByTheAirAndLeavesAboveThem) {
	// 16 x 16 columns per case under a ceiling (a block that resets the counts) at y 150: the gap below
	// it, with leaves at its top, then stone down to y 100. Biome 4: no bare tops and no boulders. The
	// cases lie 16 columns apart, so that no ore pocket of one reaches into the gap of another.
	struct Case {
		const char *name;
		int gap, leaves;
		uint8_t top;   // the top stone becomes this
		bool bushes;   // or roots of a bush
	};
	const Case cases[] = {
	    {"buried", 0, 0, BLOCK_STONE, false},     {"3 air", 3, 0, BLOCK_STONE, false},
	    {"4 air", 4, 0, BLOCK_DIRT, false},       {"8 air", 8, 0, BLOCK_DIRT, false},
	    {"9 air", 9, 0, BLOCK_GRASS, true},       {"12 with 2 leaves", 12, 2, BLOCK_GRASS, true},
	    {"12 with 3 leaves", 12, 3, BLOCK_DIRT, true}, {"open sky", -1, 0, BLOCK_GRASS, true},
	};
	chungus *c = chungusNew(128, 17, 128);
	for (int i = 0; i < int(std::size(cases)); i++) {
		const Case &k = cases[i];
		const int x0  = i * 32, top = k.gap < 0 ? 149 : 149 - k.gap;
		chungusBoxF(c, x0, 100, 0, 16, top - 99, 16, BLOCK_STONE);
		if (k.gap >= 0) chungusBoxF(c, x0, 150, 0, 16, 1, 16, BLOCK_MARBLE_PILLAR);
		if (k.leaves > 0) chungusBoxF(c, x0, 150 - k.leaves, 0, 16, k.leaves, 16, BLOCK_OAK_LEAVES);
	}
	worldgen ctx = worldgenFixture(c, 4);
	ctx.minX = ctx.minY = ctx.minZ = 0;
	ctx.maxX = 255, ctx.maxY = 200, ctx.maxZ = 15;
	RNGValue = 7;
	worldgenRemoveDirt(&ctx);
	for (int i = 0; i < int(std::size(cases)); i++) {
		const Case &k = cases[i];
		SCOPED_TRACE(k.name);
		const int top = k.gap < 0 ? 149 : 149 - k.gap;
		int expected = 0, bushes = 0;
		for (int x = i * 32; x < i * 32 + 16; x++) {
			for (int z = 0; z < 16; z++) {
				const uint8_t b = chungusGetB(c, x, top, z);
				expected += b == k.top;
				bushes += b == BLOCK_ROOTS && chungusGetB(c, x, top + 1, z) == BLOCK_FLOWER_BUSH;
			}
		}
		EXPECT_EQ(expected + bushes, 256);
		if (!k.bushes) {
			EXPECT_EQ(bushes, 0);
		}
		EXPECT_GT(expected, 200);
	}
}

TEST_F(VegetationTest, AnimalsOnlyInsideTheChungusAndTheDrawsStay) {
	// Stone tops at y 253 put the animals at 255; at 254 they would be at 256, in the chungus above.
	uint64_t after[2]  = {};
	uint32_t animals[2] = {};
	for (const int top : {253, 254}) {
		SetUp();
		chungus *c = chungusNew(128, 17, 128);
		chungusBoxF(c, 0, top, 0, 255, 1, 255, BLOCK_STONE);
		worldgen ctx = worldgenFixture(c, 7);
		ctx.minX = ctx.minZ = 0;
		ctx.minY = top;
		ctx.maxX = ctx.maxY = ctx.maxZ = 255;
		RNGValue = 99;
		worldgenRemoveDirt(&ctx);
		after[top - 253]   = RNGValue;
		animals[top - 253] = animalCount;
		for (uint32_t i = 0; i < animalCount; i++) EXPECT_EQ(animalList[i].pos.y, float(ctx.gy + 255));
	}
	EXPECT_GT(animals[0], 50u);
	EXPECT_EQ(animals[1], 0u);
	EXPECT_EQ(after[0], after[1]);
}

TEST_F(VegetationTest, IslandAtTheChungusFloorGolden) {
	// A dense oak forest on dirt at y 0..3: roots run below y 0, where reads are air and writes are
	// skipped; the top of the same columns keeps its blocks.
	chungus *c = chungusNew(128, 5, 128);
	chungusBoxF(c, 0, 0, 0, 64, 4, 64, BLOCK_DIRT);
	chungusBox(c, 0, 254, 0, 64, 2, 64, BLOCK_OBSIDIAN);
	worldgen ctx = worldgenFixture(c, 5);
	ctx.minX = ctx.minY = ctx.minZ = 0;
	ctx.maxX = ctx.maxZ = 63;
	ctx.maxY            = 60;
	RNGValue            = 2024;
	worldgenRemoveDirt(&ctx);
	int obsidian = 0;
	for (int x = 0; x < 64; x++) {
		for (int z = 0; z < 64; z++) {
			obsidian += (chungusGetB(c, x, 254, z) == BLOCK_OBSIDIAN) + (chungusGetB(c, x, 255, z) == BLOCK_OBSIDIAN);
		}
	}
	EXPECT_EQ(obsidian, 2 * 64 * 64);
	int roots = 0, logs = 0;
	for (int x = 0; x < 64; x++) {
		for (int z = 0; z < 64; z++) {
			roots += chungusGetB(c, x, 0, z) == BLOCK_ROOTS;
			for (int y = 4; y < 40; y++) logs += chungusGetB(c, x, y, z) == BLOCK_OAK_LOG;
		}
	}
	EXPECT_GT(roots, 0);
	EXPECT_GT(logs, 0);
	EXPECT_EQ(chungusHash(c), 0x81beaff49e98208dull) << std::hex << "0x" << chungusHash(c);
	EXPECT_EQ(RNGValue, 0xba238287e120c75aull) << std::hex << "0x" << RNGValue;
}

} // namespace
