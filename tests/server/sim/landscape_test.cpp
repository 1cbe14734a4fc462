// The landscape pass: covered grass turns to dirt with a chance of 1 in 16, judged across the chunk
// border by the bottom layer of the chunk above, in the chunks of the tick's slice only.
#include "common/game/blockid.h"
#include "server/sim/landscape.h"
#include "tick_fixture.h"

namespace {

struct LandscapeTest : ServerWorldTest {
	void SetUp() override {
		ServerWorldTest::SetUp();
		landscapeCounter = 0;
		place(128, 100, 128);
	}
	// Runs the pass with the counter on the slice of chunk pool index i.
	static void visit(u32 i) {
		landscapeCounter = i;
		landscapeUpdateAll();
	}
	static u8 get(int x, int y, int z) { return worldGetB(x, y, z); }
};

constexpr int X0 = 128 * 256, Y0 = 100 * 256, Z0 = 128 * 256;

TEST_F(LandscapeTest, CoveredGrassTurnsToDirtOneInSixteenInDrawOrder) {
	// Chunk 0: grass or dry grass on every even layer, stone above it, except the column x = 0 where
	// nothing covers the grass.
	for (int x = 0; x < 16; x++)
		for (int y = 0; y < 16; y += 2)
			for (int z = 0; z < 16; z++) {
				set(X0 + x, Y0 + y, Z0 + z, (z & 1) ? BLOCK_DRY_GRASS : BLOCK_GRASS);
				if (x != 0) set(X0 + x, Y0 + y + 1, Z0 + z, BLOCK_STONE);
			}
	ASSERT_EQ(chunkCount, 1u);

	// The expected result replays the generator: one draw per covered grass block, x then y then z.
	RNGValue       = 99;
	u64 state      = 99;
	int turned     = 0;
	u8 expect[16][16][16];
	for (int x = 0; x < 16; x++)
		for (int y = 0; y < 16; y++)
			for (int z = 0; z < 16; z++) {
				u8 b = get(X0 + x, Y0 + y, Z0 + z);
				if ((b == BLOCK_GRASS || b == BLOCK_DRY_GRASS) && x != 0) {
					state       = state * 1103515245ull + 12345ull;
					const u32 v = (u32)state;
					if ((((v >> 16) | (v << 16)) & 15) == 0) {
						b = BLOCK_DIRT;
						turned++;
					}
				}
				expect[x][y][z] = b;
			}
	visit(0);
	for (int x = 0; x < 16; x++)
		for (int y = 0; y < 16; y++)
			for (int z = 0; z < 16; z++) ASSERT_EQ(get(X0 + x, Y0 + y, Z0 + z), expect[x][y][z]) << x << " " << y << " " << z;
	EXPECT_EQ(RNGValue, state);
	// 15 × 8 × 16 covered blocks, about one in sixteen of them.
	EXPECT_GT(turned, 120 - 60);
	EXPECT_LT(turned, 120 + 60);

	// Another tick's slice does not include chunk 0.
	const u64 rng = RNGValue;
	visit(1);
	EXPECT_EQ(RNGValue, rng);
	EXPECT_EQ(landscapeCounter, 2u);
}

TEST_F(LandscapeTest, TheTopLayerIsJudgedByTheChunkAbove) {
	// Chunk 0 at the chungus bottom and chunk 1 beside it: grass on their top layers (y 15). Above the
	// first lies a stone floor in the chunk above; above the second no chunk at all.
	for (int x = 0; x < 16; x++)
		for (int z = 0; z < 16; z++) {
			set(X0 + x, Y0 + 15, Z0 + z, BLOCK_GRASS);
			set(X0 + 16 + x, Y0 + 15, Z0 + z, BLOCK_GRASS);
		}
	for (int x = 0; x < 16; x++)
		for (int z = 0; z < 16; z++) set(X0 + x, Y0 + 16, Z0 + z, BLOCK_STONE);
	ASSERT_EQ(chunkCount, 3u);

	for (int pass = 0; pass < 40; pass++) {
		visit(0);
		visit(1);
	}
	int dirt0 = 0, dirt1 = 0;
	for (int x = 0; x < 16; x++)
		for (int z = 0; z < 16; z++) {
			dirt0 += get(X0 + x, Y0 + 15, Z0 + z) == BLOCK_DIRT;
			dirt1 += get(X0 + 16 + x, Y0 + 15, Z0 + z) == BLOCK_DIRT;
		}
	EXPECT_GT(dirt0, 200);   // 40 chances of 1 in 16 each: nearly all turned
	EXPECT_EQ(dirt1, 0);
}

TEST_F(LandscapeTest, FreedChunksAndTheWorldTopAreLeftAlone) {
	// A chunk at the very top of the world: the layer above lies outside it and counts as air.
	place(128, 127, 128);
	const int top = 32752;
	for (int x = 0; x < 16; x++)
		for (int z = 0; z < 16; z++) set(X0 + x, top + 15, Z0 + z, BLOCK_GRASS);
	// A chunk freed by an unload keeps its blocks; it must not be written back into the world.
	set(X0, Y0, Z0, BLOCK_GRASS);
	set(X0, Y0 + 1, Z0, BLOCK_STONE);
	ASSERT_EQ(chunkCount, 2u);
	chunk *freed                      = world.chungi[128][100][128]->chunks[0][0][0];
	world.chungi[128][100][128]->chunks[0][0][0] = nullptr;
	world.chungi[128][100][128]                  = nullptr;
	for (int pass = 0; pass < 40; pass++) {
		visit(0);
		visit(1);
	}
	EXPECT_EQ(freed->data[0][0][0], BLOCK_GRASS);
	EXPECT_EQ(world.chungi[128][100][128], nullptr);
	for (int x = 0; x < 16; x++)
		for (int z = 0; z < 16; z++) EXPECT_EQ(get(X0 + x, top + 15, Z0 + z), BLOCK_GRASS);
}

}   // namespace
