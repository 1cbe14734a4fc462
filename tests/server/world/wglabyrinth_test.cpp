// The labyrinth: what its last planes of cells build, platforms never stacked, guardians on platforms, and
// the shapes of pavilions and wells.
#include "world_fixture.h"
#include "common/game/blockid.h"
#include "server/world/wglabyrinth_testing.h"

#include <string>
#include <vector>

namespace {

using LabyrinthTest = WorldTest;

// A platform is a floor of Marble Block under a surface of Marble Blocks; no bridge or staircase puts that
// pair at the platform's corner (X+4, Z+4).
bool isPlatform(const chungus *c, int i, int j, int k) {
	return chungusGetB(c, i * 16 + 4, j * 16 + 5, k * 16 + 4) == BLOCK_MARBLE_BLOCK &&
	       chungusGetB(c, i * 16 + 4, j * 16 + 6, k * 16 + 4) == BLOCK_MARBLE_BLOCKS;
}

TEST_F(LabyrinthTest, EveryLayerStaysInsideAndItsLastPlanesBuildNothingOutward) {
	optionWorldSeed = 0xbeef;
	bigchungusGenNoiseMaps();
	int lastX = 0, lastY = 0, guardians = 0;
	for (int layer = 9; layer <= 16; layer++) {
		SCOPED_TRACE(layer);
		const uint32_t before = animalCount;
		const chungus *c      = bigchungusGetChungus(128, layer, 128);
		ASSERT_NE(c, nullptr);
		int platforms = 0;
		for (int i = 0; i < 16; i++) {
			for (int j = 0; j < 16; j++) {
				for (int k = 0; k < 16; k++) {
					if (!isPlatform(c, i, j, k)) continue;
					platforms++;
					lastX += i == 15;
					lastY += j == 15;
					// Thinning removes any cell with a set cell right above or below it.
					if (j < 15) {
						EXPECT_FALSE(isPlatform(c, i, j + 1, k)) << i << "," << j << "," << k;
					}
				}
			}
		}
		EXPECT_GT(platforms, 0);
		// A bridge out of plane x 15 (or z 15) would reach x 254 and more, a staircase out of plane y 15
		// the top layer; the pavilion roofs reach 253 and the pavilion tops 254.
		for (int a = 0; a < 256; a++) {
			for (int b = 0; b < 256; b++) {
				for (const int edge : {0, 1, 254, 255}) {
					ASSERT_EQ(chungusGetB(c, edge, a, b), 0) << edge << "," << a << "," << b;
					ASSERT_EQ(chungusGetB(c, a, b, edge), 0) << a << "," << b << "," << edge;
				}
				for (const int edge : {0, 1, 2, 3, 4, 255}) {
					ASSERT_EQ(chungusGetB(c, a, edge, b), 0) << a << "," << edge << "," << b;
				}
			}
		}
		// Guardians stand three blocks over a platform's surface, off its centre.
		for (uint32_t n = before; n < animalCount; n++) {
			const animal &g = animalList[n];
			EXPECT_EQ(g.type, ANIMAL_GUARDIAN);
			const int x = int(g.pos.x) - c->x * 256, y = int(g.pos.y) - c->y * 256, z = int(g.pos.z) - c->z * 256;
			EXPECT_EQ(x % 16, 6);
			EXPECT_EQ(y % 16, 9);
			EXPECT_EQ(z % 16, 6);
			EXPECT_TRUE(isPlatform(c, x / 16, y / 16, z / 16)) << x << "," << y << "," << z;
			guardians++;
		}
		EXPECT_LT(animalCount - before, uint32_t(platforms));
	}
	EXPECT_GT(lastX, 0);
	EXPECT_GT(lastY, 0);
	EXPECT_GT(guardians, 0);
}

TEST_F(LabyrinthTest, NeighbouringPlatformsAreJoinedByBridgesAndStairs) {
	// Whatever kind a bridge to the next cell is, its deck crosses the gap 14 blocks on at some offset
	// across; a steep staircase to the cell one up and on has its step half way up, 16 blocks on.
	int bridges = 0, stairs = 0;
	for (int layer = 9; layer <= 16; layer++) {
		SCOPED_TRACE(layer);
		const chungus *c = bigchungusGetChungus(128, layer, 128);
		for (int i = 0; i < 16; i++) {
			for (int j = 0; j < 16; j++) {
				for (int k = 0; k < 16; k++) {
					if (!isPlatform(c, i, j, k)) continue;
					const int X = i * 16, Y = j * 16, Z = k * 16;
					const auto deckAcross = [&](bool alongX) {
						for (int a = 3; a <= 12; a++) {
							const uint8_t b = alongX ? chungusGetB(c, X + 14, Y + 6, Z + a) : chungusGetB(c, X + a, Y + 6, Z + 14);
							if (b == BLOCK_MARBLE_BLOCKS) return true;
						}
						return false;
					};
					if (i < 15 && isPlatform(c, i + 1, j, k)) {
						EXPECT_TRUE(deckAcross(true)) << i << "," << j << "," << k;
						bridges++;
					}
					if (k < 15 && isPlatform(c, i, j, k + 1)) {
						EXPECT_TRUE(deckAcross(false)) << i << "," << j << "," << k;
						bridges++;
					}
					if (i < 15 && j < 15 && isPlatform(c, i + 1, j + 1, k)) {
						EXPECT_EQ(chungusGetB(c, X + 16, Y + 14, Z + 10), BLOCK_MARBLE_BLOCKS);
						EXPECT_EQ(chungusGetB(c, X + 16, Y + 14, Z + 11), BLOCK_MARBLE_BLOCKS);
						EXPECT_EQ(chungusGetB(c, X + 16, Y + 15, Z + 10), BLOCK_AIR);
						stairs++;
					}
					if (k < 15 && j < 15 && isPlatform(c, i, j + 1, k + 1)) {
						EXPECT_EQ(chungusGetB(c, X + 5, Y + 14, Z + 16), BLOCK_MARBLE_BLOCKS);
						EXPECT_EQ(chungusGetB(c, X + 6, Y + 14, Z + 16), BLOCK_MARBLE_BLOCKS);
						EXPECT_EQ(chungusGetB(c, X + 6, Y + 15, Z + 16), BLOCK_AIR);
						stairs++;
					}
				}
			}
		}
	}
	EXPECT_GT(bridges, 20);
	EXPECT_GT(stairs, 5);
}

TEST_F(LabyrinthTest, PavilionsAndWellsOnTheirPlatform) {
	struct Cell {
		int dx, dy, dz;
		uint8_t block;
	};
	const uint8_t R = BLOCK_OBSIDIAN, P = BLOCK_MARBLE_PILLAR, M = BLOCK_MARBLE_BLOCK, A = BLOCK_AIR;
	const uint8_t C = BLOCK_CRYSTALS, S = BLOCK_MARBLE_BLOCKS;
	struct Case {
		const char *name;
		uint8_t roof, top;
		bool well;
		std::vector<Cell> cells;
	};
	const Case cases[] = {
	    {"closed pavilion", R, C, false,
	     {{3, 13, 3, R}, {12, 13, 12, R}, {4, 13, 4, A}, {11, 13, 11, A}, {4, 14, 4, C}, {11, 14, 11, C}, {3, 14, 3, A},
	      {2, 12, 2, R}, {13, 12, 13, R}, {3, 12, 4, A}, {3, 8, 3, P}, {12, 12, 3, P}, {3, 8, 12, P}, {12, 10, 12, P},
	      {3, 7, 3, M}, {4, 8, 3, A}}},
	    {"open pavilion", M, A, false, {{3, 13, 3, M}, {4, 14, 4, A}, {7, 14, 7, A}, {2, 12, 7, M}}},
	    {"well", R, A, true,
	     {{7, 5, 7, A}, {8, 6, 8, A}, {6, 6, 6, M}, {9, 7, 9, M}, {6, 7, 8, M}, {9, 6, 7, M}, {7, 8, 7, A}, {5, 6, 5, S},
	      {10, 5, 10, M}, {6, 5, 6, A}}},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		SetUp();
		chungus *c         = chungusNew(128, 12, 128);
		const labCell cell = {3, 4, 5};
		const int X = 48, Y = 64, Z = 80;
		// The platform as the labyrinth lays it.
		chungusBox(c, X + 4, Y + 5, Z + 4, 8, 1, 8, BLOCK_MARBLE_BLOCK);
		chungusBox(c, X + 3, Y + 6, Z + 3, 10, 1, 10, BLOCK_MARBLE_BLOCKS);
		chungusBox(c, X + 3, Y + 7, Z + 3, 10, 1, 1, BLOCK_MARBLE_BLOCK);
		if (k.well) labWell(c, cell);
		else labPavillon(c, cell, k.roof, k.top);
		for (const Cell &p : k.cells) {
			EXPECT_EQ(chungusGetB(c, X + p.dx, Y + p.dy, Z + p.dz), p.block) << p.dx << "," << p.dy << "," << p.dz;
		}
	}
}

} // namespace
