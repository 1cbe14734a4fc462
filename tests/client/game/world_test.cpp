// The client world store: addressing, writes that create chunks, dirty marking, pool limits and the
// memory the store costs before it is used.
#include "client/game/world.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct WorldStore : testing::Test {
	void SetUp() override {
		beingListEntryInit();
		worldInit();
	}
	// Enters a fresh chungus into the table at chungus coordinates, as the renderer does.
	static chungus *load(u8 cx, u8 cy, u8 cz) {
		chungus *c = chungusNew(cx, cy, cz);
		if (c) world[cx][cy][cz] = c;
		return c;
	}
};

TEST_F(WorldStore, ReadsOutsideOrUnloadedGiveAir) {
	struct Case {
		int x, y, z;
	} cases[] = {{0, 0, 0}, {65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}, {-1, 0, 0}, {0, -1, 0}, {70000, 70000, 70000}};
	for (const Case &c : cases) {
		EXPECT_EQ(worldGetB(c.x, c.y, c.z), 0) << c.x << "," << c.y << "," << c.z;
		EXPECT_EQ(worldGetChunk(c.x, c.y, c.z), nullptr);
		EXPECT_EQ(worldGetChungus(c.x, c.y, c.z), nullptr);
	}
	// Out-of-range coordinates never reach the table, even where a chungus would alias.
	load(0, 0, 0);
	worldSetB(5, 6, 7, 3);
	EXPECT_EQ(worldGetB(5, 6, 7), 3);
	EXPECT_EQ(worldGetB(5 + 65536, 6, 7), 0);
	EXPECT_EQ(worldGetB(5 - 65536, 6, 7), 0);
	// Queries create nothing.
	EXPECT_EQ(chunkCount, 1u);
	EXPECT_EQ(worldGetB(100, 100, 100), 0);
	EXPECT_EQ(chunkCount, 1u);
}

TEST_F(WorldStore, HighYAliasesTheLowerHalf) {
	load(10, 28, 3);   // y 7168..7423
	worldSetB(2600, 7232, 900, 9);
	EXPECT_EQ(worldGetB(2600, 40000, 900), 9);   // 40000 - 32768 = 7232
	EXPECT_EQ(worldGetChungus(2600, 40000, 900), world[10][28][3]);
}

TEST_F(WorldStore, WriteCreatesTheChunkInLoadedChungusOnly) {
	worldSetB(300, 10, 10, 2);   // chungus not loaded: dropped
	EXPECT_EQ(chunkCount, 0u);
	chungus *c = load(1, 0, 0);
	worldSetB(300, 10, 10, 2);
	chunk *k = worldGetChunk(300, 10, 10);
	ASSERT_NE(k, nullptr);
	EXPECT_EQ(k, c->chunks[2][0][0]);
	EXPECT_EQ(k->x, 288);
	EXPECT_EQ(k->y, 0);
	EXPECT_EQ(k->z, 0);
	EXPECT_TRUE(k->flags & CHUNK_F_DIRTY);
	u32 solid = 0;
	for (int x = 0; x < 16; x++)
		for (int y = 0; y < 16; y++)
			for (int z = 0; z < 16; z++) solid += worldGetB(288 + x, y, z) != 0;
	EXPECT_EQ(solid, 1u);
	EXPECT_EQ(k->blocks[300 & 15][10][10], 2);
	// A chunk from the free list comes back cleared.
	k->vao = 0;
	c->chunks[2][0][0] = nullptr;
	chunkFree(k);
	worldSetB(300, 11, 10, 4);
	EXPECT_EQ(worldGetChunk(300, 11, 10), k);
	EXPECT_EQ(worldGetB(300, 10, 10), 0);
	EXPECT_EQ(worldGetB(300, 11, 10), 4);
}

TEST_F(WorldStore, NeighboursAcrossTouchedFacesBecomeDirty) {
	load(0, 0, 0);
	load(1, 0, 0);
	// Chunks at origins 0,16,32 on each axis around the middle chunk (16,16,16).
	for (int x = 0; x < 48; x += 16)
		for (int y = 0; y < 48; y += 16)
			for (int z = 0; z < 48; z += 16) worldSetB(x + 8, y + 8, z + 8, 1);
	worldSetB(255, 8, 8, 1);   // last chunk of chungus 0 on x
	worldSetB(256, 8, 8, 1);   // first chunk of chungus 1 on x
	struct Case {
		int x, y, z;
		std::vector<std::array<int, 3>> dirty;   // chunk origins marked, besides the written chunk
	} cases[] = {
		{24, 24, 24, {}},
		{16, 24, 24, {{0, 16, 16}}},
		{31, 24, 24, {{32, 16, 16}}},
		{24, 16, 24, {{16, 0, 16}}},
		{24, 31, 24, {{16, 32, 16}}},
		{24, 24, 16, {{16, 16, 0}}},
		{24, 24, 31, {{16, 16, 32}}},
		{16, 31, 16, {{0, 16, 16}, {16, 32, 16}, {16, 16, 0}}},
		{0, 8, 8, {}},            // world x 0: no lower neighbour
		{255, 8, 8, {{256, 0, 0}}},   // across the chungus face
		{256, 8, 8, {{240, 0, 0}}},
	};
	for (const Case &c : cases) {
		for (u32 i = 0; i < chunkCount; i++) chunkList[i].flags = 0;
		worldSetB(c.x, c.y, c.z, 5);
		std::vector<std::array<int, 3>> got;
		chunk *self = worldGetChunk(c.x, c.y, c.z);
		EXPECT_TRUE(self->flags & CHUNK_F_DIRTY);
		for (u32 i = 0; i < chunkCount; i++) {
			const chunk &k = chunkList[i];
			if (&k != self && (k.flags & CHUNK_F_DIRTY)) got.push_back({k.x, k.y, k.z});
		}
		std::sort(got.begin(), got.end());
		std::vector<std::array<int, 3>> want = c.dirty;
		std::sort(want.begin(), want.end());
		EXPECT_EQ(got, want) << c.x << "," << c.y << "," << c.z;
	}
}

TEST_F(WorldStore, ChunkPoolOverflowReportsOncePerEpisode) {
	chunkCount = CHUNK_MAX - 2;   // 131,070 slots already handed out
	chunk *last = chunkNew(0, 0, 0);
	EXPECT_EQ(last, &chunkList[CHUNK_MAX - 2]);   // the 131,072nd slot is never used
	testing::internal::CaptureStderr();
	EXPECT_EQ(chunkNew(0, 0, 0), nullptr);
	EXPECT_EQ(chunkNew(0, 0, 0), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "client chunkList Overflow!\n");
	EXPECT_EQ(chnkChngOverflow, 1);
	// A write that needs a chunk is dropped.
	load(0, 0, 0);
	worldSetB(1, 1, 1, 3);
	EXPECT_EQ(worldGetB(1, 1, 1), 0);
	// Freed chunks still serve while the flag is set; a new episode reports again.
	chunkFree(last);
	EXPECT_EQ(chunkNew(16, 0, 0), last);
	chnkChngOverflow = 0;
	testing::internal::CaptureStderr();
	EXPECT_EQ(chunkNew(0, 0, 0), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "client chunkList Overflow!\n");
	chunkCount = 0;
}

TEST_F(WorldStore, ChungusPoolOverflowAndBadPointers) {
	chungusCount = CHUNGUS_MAX - 2;
	EXPECT_NE(chungusNew(1, 2, 3), nullptr);
	testing::internal::CaptureStderr();
	EXPECT_EQ(chungusNew(1, 2, 3), nullptr);
	EXPECT_EQ(chungusNew(1, 2, 3), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "client chungusList Overflow!\n");
	EXPECT_EQ(chnkChngOverflow, 1);
	chungusCount = 0;

	chunk stray{};
	testing::internal::CaptureStderr();
	chunkFree(&stray);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "WTF am I freing\n");
	EXPECT_EQ(chunkFreeCount, 0u);
	EXPECT_EQ(chunkFirstFree, nullptr);

	// A corrupted free-list head is refused, not handed out.
	chunkFirstFree = &stray;
	chunkFreeCount = 1;
	testing::internal::CaptureStderr();
	EXPECT_EQ(chunkNew(0, 0, 0), nullptr);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("thats not a valid pointer... cfp=1"), std::string::npos);
	chunkFirstFree = nullptr;
	chunkFreeCount = 0;
}

std::vector<std::pair<u32, u32>> deletedBuffers;
void recordDelete(u32 vao, u32 vbo) { deletedBuffers.push_back({vao, vbo}); }

TEST_F(WorldStore, FreeingReturnsBeingEntriesAndBuffers) {
	chungus *c = load(2, 0, 2);
	worldSetB(512 + 1, 1, 512 + 1, 1);
	worldSetB(512 + 40, 1, 512 + 1, 1);
	chunk *a = worldGetChunk(513, 1, 513);
	chunk *b = worldGetChunk(552, 1, 513);
	a->vao   = 7;
	a->vbo   = 8;
	for (u32 i = 0; i < 30; i++) beingListAdd(&a->bl, beingNew(BEING_ANIMAL, i));
	beingListAdd(&b->bl, beingNew(BEING_FIRE, 1));
	beingListAdd(&c->bl, beingNew(BEING_ITEMDROP, 2));
	EXPECT_EQ(beingListEntryUsed(), 5u);

	deletedBuffers.clear();
	chunkFreeGLBuffers = recordDelete;
	c->chunks[0][0][0] = nullptr;
	chunkFree(a);
	EXPECT_EQ(beingListEntryUsed(), 2u);
	EXPECT_EQ(deletedBuffers, (std::vector<std::pair<u32, u32>>{{7, 8}}));
	EXPECT_EQ(a->vao, 0u);
	EXPECT_EQ(chunkFreeCount, 1u);

	chungusFree(c);
	world[2][0][2] = nullptr;
	EXPECT_EQ(beingListEntryUsed(), 0u);
	EXPECT_EQ(chunkFreeCount, 2u);
	EXPECT_EQ(deletedBuffers.size(), 1u);   // b never had buffers
	EXPECT_EQ(chungusFirstFree, c);
	chunkFreeGLBuffers = nullptr;

	// The freed chungus comes back empty.
	chungus *again = load(9, 9, 9);
	EXPECT_EQ(again, c);
	EXPECT_EQ(again->x, 9);
	EXPECT_EQ(again->bl.first, nullptr);
	EXPECT_EQ(again->chunks[2][0][0], nullptr);
}

// Resident set size of this process in bytes.
long residentBytes() {
	FILE *f = fopen("/proc/self/statm", "r");
	if (!f) return -1;
	long size = 0, rss = 0;
	const int n = fscanf(f, "%ld %ld", &size, &rss);
	fclose(f);
	return n == 2 ? rss * sysconf(_SC_PAGESIZE) : -1;
}

#if defined(__SANITIZE_ADDRESS__)
#define SKYVARA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKYVARA_ASAN 1
#endif
#endif

TEST_F(WorldStore, UntouchedStoreCostsNoMemory) {
#ifdef SKYVARA_ASAN
	GTEST_SKIP() << "the sanitizer's allocator touches what it hands out";
#endif
	const long before = residentBytes();
	ASSERT_GT(before, 0);
	worldInit();   // 64 MiB table, 544 MiB of chunks, 134 MiB of chunguses
	load(128, 64, 128);
	for (int i = 0; i < 4096; i += 16) worldSetB(32768 + i % 256, 16384 + i / 16, 32768, 1);
	const long after = residentBytes();
	// One chungus, sixteen chunks and a table page or two are all that may have been touched.
	EXPECT_LT(after - before, 4l << 20) << "grew by " << (after - before);
	RecordProperty("resident_growth_bytes", std::to_string(after - before));
}

}   // namespace
