// Generation by layer: golden hashes per layer class, purity, the test pattern and the marks after it.
#include "world_fixture.h"
#include "common/game/blockid.h"
#include "server/sim/worldstartup.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using WorldgenTest = WorldTest;

struct Golden {
	int32_t seed;
	int x, y, z;
	uint64_t hash;    // of the blocks
	uint32_t animals; // made by this generation
	uint64_t animalHash;
};

// One chungus of each layer class for two seeds, chosen to hold every feature between them: rocks of
// every biome with all six tree kinds, small and big; geo islands of the columns that grow them and of
// those with small ones; guardians of both kinds; bunnies and werebunnies; the sparsest and the densest
// labyrinth; the surface with craters, spikes, ore balls and a monolith; the islands above it; the test
// pattern and the empty layers.
constexpr uint64_t kEmpty = 0xf195bf0618222325; // a chungus of nothing but air
constexpr uint64_t kNone  = 0xcbf29ce484222325; // no animals
const Golden goldens[] = {
    {0x1234, 128, 0, 128, kEmpty, 0, kNone},
    {0x1234, 128, 2, 128, 0x0867b3e1e8012921, 0, kNone},   // rocks, acacia
    {0x1234, 126, 1, 129, 0x6ff0e5200cac71f8, 9, 0x38730677232a343c},   // rocks, oak, birch and sakura; a werebunny
    {0x1234, 140, 3, 119, 0xde50e1e68e431388, 1, 0x787b00cffd7d5df1},   // geo islands and a guardian
    {0x1234, 120, 5, 132, 0x773124c8152d4a43, 0, kNone},   // rocks with small geo islands
    {0x1234, 127, 12, 129, 0xa01c7b5b930b95ff, 20, 0x67cb48f525a3b20d},  // the sparsest labyrinth
    {0x1234, 128, 16, 128, 0x689f12ab4ac3706f, 101, 0x4da0327bec0687bd},  // the densest
    {0x1234, 128, 17, 128, 0x8798d9ea930878e6, 35, 0xc880ba4b0d43f650},  // acacia savanna
    {0x1234, 126, 17, 128, 0x8f770bf4f234d358, 56, 0x986d5a2227172d91},  // oak forest
    {0x1234, 137, 17, 142, 0x084542763bad6a47, 215, 0xf9e492da3cc42688},  // spruce
    {0x1234, 223, 17, 128, 0x830067b2b69538e8, 0, kNone},  // dead trees
    {0x1234, 129, 17, 127, 0x954267172a9eec3a, 25, 0x23c18959d3a80ac4},
    {0x1234, 128, 18, 128, 0xef223ccffd2c4fb0, 0, kNone},
    {0x1234, 128, 30, 128, 0x40b81ea1666be325, 0, kNone},
    {0x1234, 128, 127, 128, kEmpty, 0, kNone},
    {0xbeef, 128, 0, 128, kEmpty, 0, kNone},
    {0xbeef, 128, 2, 128, 0x75db33d1062a8440, 0, kNone},
    {0xbeef, 121, 1, 133, 0x6cc5978b066fd0a1, 5, 0xaf9171e479b7eb6e},   // oak, birch and sakura; a werebunny
    {0xbeef, 136, 3, 146, 0xac13b89d030aefac, 5, 0x1f330f6ba6fe08ff},   // geo islands, guardians
    {0xbeef, 120, 5, 128, 0x8be767e93a4e1cd0, 0, kNone},   // small geo islands
    {0xbeef, 127, 12, 129, 0xcbcb5a36b7195041, 16, 0x9730fec0bff56723},
    {0xbeef, 128, 16, 128, 0xd1320cb23e7b2ac0, 90, 0xb98f9a980350435b},
    {0xbeef, 128, 17, 128, 0xce347235d3512890, 119, 0x6c908ca3f26289ac},  // oak
    {0xbeef, 98, 17, 160, 0x01cb587a7b126d21, 0, kNone},   // dead trees and a monolith
    {0xbeef, 144, 17, 128, 0x8e6e4a7614b6f2e1, 187, 0x082a9b0d57fdb26c},  // spruce
    {0xbeef, 123, 17, 125, 0x1d96bd3f74a8c6f9, 16, 0xefe31efc3c06153d},  // acacia
    {0xbeef, 129, 17, 127, 0x4f08b3909cb51127, 114, 0x0f7d8f7cc91b3205},
    {0xbeef, 128, 19, 128, 0x98d49bf28feb2045, 0, kNone},
    {0xbeef, 128, 30, 128, 0x40b81ea1666be325, 0, kNone},
    {0xbeef, 128, 127, 128, kEmpty, 0, kNone},
};

void startWorld(int32_t seed) {
	worldStartup(seed);
}

TEST_F(WorldgenTest, GoldenHashesPerLayerClassInAnyOrder) {
	for (const int32_t seed : {0x1234, 0xbeef}) {
		std::vector<const Golden *> set;
		for (const Golden &g : goldens) {
			if (g.seed == seed) set.push_back(&g);
		}
		// Forward, then backward in a fresh world with a different generator state each time.
		for (int pass = 0; pass < 2; pass++) {
			startWorld(seed);
			if (pass == 1) std::reverse(set.begin(), set.end());
			uint64_t state = 0x9e3779b97f4a7c15ULL * (pass + 1);
			for (const Golden *g : set) {
				SCOPED_TRACE("seed " + std::to_string(seed) + " chungus " + std::to_string(g->x) + "," +
				             std::to_string(g->y) + "," + std::to_string(g->z) + " pass " + std::to_string(pass));
				RNGValue            = state;
				const uint32_t from = animalCount;
				const chungus *c    = bigchungusGetChungus(g->x, g->y, g->z);
				ASSERT_NE(c, nullptr);
				EXPECT_EQ(RNGValue, state);
				EXPECT_EQ(chungusHash(c), g->hash) << std::hex << "0x" << chungusHash(c);
				EXPECT_EQ(animalCount - from, g->animals);
				EXPECT_EQ(animalHash(from), g->animalHash) << std::hex << "0x" << animalHash(from);
				state = state * 6364136223846793005ULL + 1;
			}
		}
	}
}

TEST_F(WorldgenTest, RegeneratingGivesTheSameBlocks) {
	startWorld(0x1234);
	RNGValue        = 5;
	chungus *first = bigchungusGetChungus(128, 17, 128);
	const uint64_t h = chungusHash(first);
	// Touch a lot of other state in between: other chunguses, the generator, the scratch maps.
	bigchungusGetChungus(10, 17, 200);
	bigchungusGetChungus(128, 40, 128);
	RNGValue = ~0ULL;
	startWorld(0x1234);
	bigchungusGetChungus(12, 17, 12);
	EXPECT_EQ(chungusHash(bigchungusGetChungus(128, 17, 128)), h);

	startWorld(0x1235); // another seed, another surface
	EXPECT_NE(chungusHash(bigchungusGetChungus(128, 17, 128)), h);
}

TEST_F(WorldgenTest, TestPatternLayerHoldsEveryOtherChunkSolid) {
	for (const int layer : {20, 30, 126}) {
		SCOPED_TRACE(layer);
		SetUp();
		chungus *c = bigchungusGetChungus(128, layer, 128);
		ASSERT_NE(c, nullptr);
		EXPECT_EQ(chungusChunkCount(c), 512);
		int v = 1;
		for (int cx = 0; cx < 16; cx++) {
			for (int cy = 0; cy < 16; cy++) {
				for (int cz = 0; cz < 16; cz++) {
					const chunk *ch = c->chunks[cx][cy][cz];
					const bool solid = cx % 2 == 0 && cy % 2 == 0 && cz % 2 == 0;
					ASSERT_EQ(ch != nullptr, solid) << cx << "," << cy << "," << cz;
					if (!solid) continue;
					EXPECT_EQ(std::count(&ch->data[0][0][0], &ch->data[0][0][0] + 4096, v), 4096);
					EXPECT_EQ(ch->x, 128 * 256 + cx * 16);
					EXPECT_EQ(ch->y, layer * 256 + cy * 16);
					EXPECT_EQ(ch->z, 128 * 256 + cz * 16);
					v = v == 21 ? 1 : v + 1;
				}
			}
		}
	}
}

TEST_F(WorldgenTest, GenerationLeavesEveryChunkPristineAndUnsent) {
	startWorld(0x1234);
	for (const int layer : {0, 1, 12, 17, 19, 30, 127}) {
		SCOPED_TRACE(layer);
		chungus *c = bigchungusGetChungus(128, layer, 128);
		ASSERT_NE(c, nullptr);
		EXPECT_EQ(c->clientsUpdated, 0u);
		int chunks = 0;
		for (int i = 0; i < 4096; i++) {
			const chunk *ch = (&c->chunks[0][0][0])[i];
			if (ch == nullptr) continue;
			chunks++;
			EXPECT_TRUE(ch->pristine);
			EXPECT_EQ(ch->clientsUpdated, 0u);
		}
		if (layer == 0 || layer == 127) {
			EXPECT_EQ(chunks, 0);
		}
		if (layer == 17) {
			EXPECT_GT(chunks, 0);
		}
	}
}

TEST_F(WorldgenTest, SurfaceHasDirtOverStoneInEveryColumnAwayFromCraters) {
	startWorld(0xbeef);
	const chungus *c = bigchungusGetChungus(130, 17, 125);
	ASSERT_NE(c, nullptr);
	// Every column keeps at least the four dirt blocks starting at 128 + half, the top one grown over with
	// the biome's grass, with nothing but the ore features and stone under them, unless a crater, a feature
	// or a plant stands there. Columns under trees and bushes are left out.
	int columns = 0, open = 0, plain = 0;
	for (int x = 0; x < 256; x++) {
		for (int z = 0; z < 256; z++) {
			int top = -1;
			for (int y = 255; y >= 0 && top < 0; y--) {
				if (chungusGetB(c, x, y, z) != 0) top = y;
			}
			columns++;
			if (top < 131 || top > 131 + 23) continue;
			const uint8_t t = chungusGetB(c, x, top, z);
			if (t != BLOCK_GRASS && t != BLOCK_DRY_GRASS && t != BLOCK_DIRT) continue;
			open++;
			bool dirtCap = true;
			for (int y = top - 3; y < top; y++) dirtCap &= chungusGetB(c, x, y, z) == BLOCK_DIRT;
			plain += dirtCap;
		}
	}
	EXPECT_EQ(columns, 65536);
	EXPECT_GT(open, 40000);
	EXPECT_GT(plain, open - open / 50); // features and craters are rare
	// The lowest layer of blocks is at 128 - half >= 105; nothing of the surface lies below that but
	// spikes and ore balls, which never reach y 30.
	for (int x = 0; x < 256; x++) {
		for (int z = 0; z < 256; z++) {
			for (int y = 0; y < 30; y++) ASSERT_EQ(chungusGetB(c, x, y, z), 0);
		}
	}
}

TEST_F(WorldgenTest, FindSpawnTakesTheTopBlockOrRetriesRandomColumns) {
	startWorld(0x1234);
	chungus *c   = chungusNew(128, 5, 128);
	worldgen ctx = {};
	ctx.chungus  = c;

	chungusSetB(c, 10, 100, 20, 3);
	chungusSetB(c, 10, 50, 20, 3);
	RNGValue = 77;
	worldgenFindSpawn(&ctx, 10, 20);
	EXPECT_EQ(c->spawn[0], 10);
	EXPECT_EQ(c->spawn[1], 100);
	EXPECT_EQ(c->spawn[2], 20);
	EXPECT_EQ(RNGValue, 77u); // the first column costs no draw

	// An empty column: the third retry's column (z drawn first, then x) holds a block.
	RNGValue = 77;
	int rx = 0, rz = 0;
	for (int i = 0; i < 3; i++) {
		rz = int(rngNext() & 255);
		rx = int(rngNext() & 255);
	}
	const uint64_t afterThird = RNGValue;
	chungusSetB(c, rx, 7, rz, 3);
	RNGValue = 77;
	worldgenFindSpawn(&ctx, 11, 20);
	EXPECT_EQ(c->spawn[0], rx);
	EXPECT_EQ(c->spawn[1], 7);
	EXPECT_EQ(c->spawn[2], rz);
	EXPECT_EQ(RNGValue, afterThird);

	// Nothing anywhere: the first column and 8 retries, then no spawn.
	chungus *empty = chungusNew(128, 6, 128);
	ctx.chungus    = empty;
	RNGValue       = 77;
	worldgenFindSpawn(&ctx, 128, 128);
	EXPECT_EQ(empty->spawn[0], -1);
	EXPECT_EQ(empty->spawn[1], -1);
	EXPECT_EQ(empty->spawn[2], -1);
	uint64_t expect = 77;
	std::swap(expect, RNGValue);
	for (int i = 0; i < 16; i++) rngNext();
	EXPECT_EQ(expect, RNGValue);
}

} // namespace
