// The chunk and chungus pools, the world table and single-block access in world coordinates.
#include "world_fixture.h"

#include <climits>
#include <string>

namespace {

using StoreTest = WorldTest;

TEST_F(StoreTest, OutsideTheWorldReadsAirAndCreatesNothing) {
	struct Pos {
		int x, y, z;
	};
	// x and z run from 0 to 65535 (256 chunguses of 256 blocks) and y from 0 to 32767 (128 layers
	// of 256), so 65536 and 32768 are the first positions past the far sides. A y of 40000 would
	// be layer 156, which fits in a byte but not in the table.
	const Pos outside[] = {{-1, 0, 0},     {0, -1, 0},      {0, 0, -1},     {65536, 0, 0}, {0, 32768, 0},
	                       {0, 0, 65536}, {INT_MIN, 0, 0}, {0, INT_MAX, 0}, {0, 40000, 0}};
	for (const Pos &p : outside) {
		SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z));
		EXPECT_EQ(worldGetB(p.x, p.y, p.z), 0);
		EXPECT_EQ(bigchungusGetB(p.x, p.y, p.z), 0);
		EXPECT_EQ(checkCollision(p.x, p.y, p.z), 0);
		bigchungusSetB(p.x, p.y, p.z, 3);
		EXPECT_FALSE(bigchungusTrySpawn(p.x, p.y, p.z));
	}
	// The table has 128 layers; anything at or above them, or off its sides, is not a chungus.
	const Pos tableOutside[] = {{128, 128, 128}, {128, 255, 128}, {256, 1, 128}, {128, 1, 256}, {-1, 1, 1}, {1, -1, 1}};
	for (const Pos &p : tableOutside) EXPECT_EQ(bigchungusGetChungus(p.x, p.y, p.z), nullptr);
	// Counted after both loops, so a record made by any single read, write or spawn check above
	// shows up here.
	EXPECT_EQ(chungusCount, 0u);
	EXPECT_EQ(chunkCount, 0u);
}

TEST_F(StoreTest, FirstAccessCreatesAndGeneratesTheChungus) {
	// An arbitrary clock value, so that finding 777 in freeTimer below proves the new record was
	// stamped from freeTime.
	freeTime = 777;
	// Layer 30 holds the test pattern: chunk (0, 0, 0) is solid with id 1.
	EXPECT_EQ(worldGetB(128 * 256 + 5, 30 * 256 + 6, 128 * 256 + 7), 1);
	// Read straight from the table, because bigchungusGetChungus would create a missing entry and
	// hide that the block read had not.
	chungus *c = world.chungi[128][30][128];
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(bigchungusGetChungus(128, 30, 128), c);
	EXPECT_EQ(chungusCount, 1u);
	EXPECT_EQ(c->freeTimer, 777u);
	// A chungus has 16 * 16 * 16 = 4096 chunk slots; the pattern fills 512 of them and the rest
	// stay null.
	EXPECT_EQ(chunkCount, 512u);
	EXPECT_EQ(checkCollision(128 * 256, 30 * 256, 128 * 256), 1);

	// Air inside a generated chungus: read as 0, no chunk made for it.
	EXPECT_EQ(worldGetB(128 * 256 + 16, 30 * 256, 128 * 256), 0);
	// This read lands in another chungus, on layer 0, which generates no chunks: the chungus count
	// rises to 2 while the chunk count stays at 512.
	EXPECT_EQ(worldGetB(100 * 256, 0, 100 * 256), 0);
	EXPECT_EQ(chunkCount, 512u);
	EXPECT_EQ(chungusCount, 2u);
}

TEST_F(StoreTest, NewChungusStartsUnspawnedAndProtected) {
	chungus *c = chungusNew(130, 5, 140);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c->x, 130);
	EXPECT_EQ(c->y, 5);
	EXPECT_EQ(c->z, 140);
	EXPECT_EQ(c->spawn[0], -1);
	EXPECT_EQ(c->spawn[1], -1);
	EXPECT_EQ(c->spawn[2], -1);
	// Bit 63 stands for no real subscriber. It keeps a new record from being unloaded before a
	// subscription pass has looked at it.
	EXPECT_EQ(c->clientsSubscribed, 1ULL << 63);
	EXPECT_EQ(c->clientsUpdated, 0u);
	EXPECT_EQ(chungusChunkCount(c), 0);
	EXPECT_EQ(world.chungi[130][5][140], nullptr); // entering it is the caller's business
}

TEST_F(StoreTest, CoordinateWarningsStillCreate) {
	struct Case {
		uint8_t x, y, z;
		std::string warning;
	};
	// The Y warning starts above 128, and 64 is already high enough for x and z. Both checks run
	// independently, so one record can print two lines, Y first.
	const Case cases[] = {
	    {128, 129, 128, "Y seems a bit high! 128 129 128\n"},
	    {10, 1, 128, "X/Z seems low, warn 10 1 128\n"},
	    {128, 1, 10, "X/Z seems low, warn 128 1 10\n"},
	    {10, 129, 10, "Y seems a bit high! 10 129 10\nX/Z seems low, warn 10 129 10\n"},
	    {64, 128, 64, ""},
	};
	for (const Case &k : cases) {
		testing::internal::CaptureStderr();
		// Called directly because the world table refuses layers from 128 up, so these y values
		// could not get here through it.
		EXPECT_NE(chungusNew(k.x, k.y, k.z), nullptr);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), k.warning);
	}
}

TEST_F(StoreTest, WritesClearDeliveryMasksAndPristine) {
	freeTime   = 5;
	chungus *c = bigchungusGetChungus(128, 30, 128);
	ASSERT_NE(c, nullptr);
	chunk *ch = c->chunks[0][0][0];
	ASSERT_NE(ch, nullptr);
	EXPECT_TRUE(ch->pristine);
	// All bits are set first, so the zeros expected after the write can only come from the write
	// itself.
	ch->clientsUpdated = 0xffffffffu;
	c->clientsUpdated  = ~0ULL;
	freeTime           = 99;

	bigchungusSetB(128 * 256 + 3, 30 * 256 + 4, 128 * 256 + 5, 7);
	EXPECT_EQ(ch->data[3][4][5], 7);
	EXPECT_EQ(ch->clientsUpdated, 0u);
	EXPECT_FALSE(ch->pristine);
	EXPECT_EQ(c->clientsUpdated, 0u);
	EXPECT_EQ(c->freeTimer, 99u);
	EXPECT_EQ(worldGetB(128 * 256 + 3, 30 * 256 + 4, 128 * 256 + 5), 7);

	// A write into a chunk that never existed makes it, with its origin, and only that cell set.
	const uint32_t before = chunkCount;
	// Offset 20 is chunk 1 cell 4, 33 is chunk 2 cell 1 and 255 is chunk 15 cell 15, hence
	// chunks[1][2][15] and data[4][1][15] below.
	bigchungusSetB(128 * 256 + 20, 30 * 256 + 33, 128 * 256 + 255, 9);
	chunk *fresh = c->chunks[1][2][15];
	ASSERT_NE(fresh, nullptr);
	EXPECT_EQ(chunkCount, before + 1);
	EXPECT_EQ(fresh->x, 128 * 256 + 16);
	EXPECT_EQ(fresh->y, 30 * 256 + 32);
	EXPECT_EQ(fresh->z, 128 * 256 + 240);
	EXPECT_FALSE(fresh->pristine);
	int solid = 0;
	for (int i = 0; i < 4096; i++) solid += (&fresh->data[0][0][0])[i] != 0;
	EXPECT_EQ(solid, 1);
	EXPECT_EQ(fresh->data[4][1][15], 9);

	// Local writes outside 0..255 are ignored.
	c->clientsUpdated = 1;
	// The mask was set to 1 just before: a refused write must neither clear it, which would cause
	// a needless resend, nor make a chunk.
	chungusSetB(c, 256, 0, 0, 3);
	chungusSetB(c, 0, -1, 0, 3);
	EXPECT_EQ(c->clientsUpdated, 1u);
	EXPECT_EQ(chunkCount, before + 1);
}

TEST_F(StoreTest, WritesSayWhetherTheyWereMade) {
	chungus *c = bigchungusGetChungus(128, 1, 128);
	ASSERT_NE(c, nullptr);
	struct Case {
		int x, y, z;
		bool made;
	};
	const Case local[] = {{0, 0, 0, true}, {255, 255, 255, true}, {256, 0, 0, false}, {0, -1, 0, false}};
	for (const Case &k : local) {
		SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y) + "," + std::to_string(k.z));
		EXPECT_EQ(chungusSetB(c, k.x, k.y, k.z, 7), k.made);
	}
	// The first position is local (0, 0, 0) of the chungus above, which already holds 7. The
	// result is still true: it tells that the write was made, not that the block changed.
	const Case global[] = {{128 * 256, 256, 128 * 256, true}, {-1, 0, 0, false}, {0, 32768, 0, false}, {65536, 0, 0, false}};
	for (const Case &k : global) {
		SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y) + "," + std::to_string(k.z));
		EXPECT_EQ(bigchungusSetB(k.x, k.y, k.z, 7), k.made);
	}
}

TEST_F(StoreTest, ExhaustedChungusPoolReadsAir) {
	// Only the count is faked. With the free list empty, the next request finds no record and
	// shedding finds nothing to free.
	chungusCount = CHUNGUS_LIST_SIZE; // every record handed out, none free, none idle
	testing::internal::CaptureStderr();
	EXPECT_EQ(worldGetB(128 * 256, 30 * 256, 128 * 256), 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "chungus load shedding [16384 chungi]!\nserver chungusList Overflow!\n");
	EXPECT_EQ(world.chungi[128][30][128], nullptr);
	EXPECT_FALSE(bigchungusSetB(128 * 256, 30 * 256, 128 * 256, 3));
	EXPECT_EQ(chunkCount, 0u);
}

TEST_F(StoreTest, ExhaustedChunkPoolDropsTheWrite) {
	chungus *c = bigchungusGetChungus(128, 1, 128);
	ASSERT_NE(c, nullptr);
	// Set after the chungus exists, so that only the chunk for the write is lacking.
	chunkCount = CHUNK_LIST_SIZE;
	testing::internal::CaptureStderr();
	EXPECT_FALSE(chungusSetB(c, 1, 2, 3, 4));
	EXPECT_FALSE(bigchungusSetB(128 * 256 + 1, 256 + 2, 128 * 256 + 3, 4));
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("[SRV] chunk load shedding [0 / 262144 chunks]!\n[SRV] server chunkList Overflow!\n"),
	          std::string::npos);
	// The slot must stay null after the failed allocation, since reads take a null chunk as air.
	EXPECT_EQ(c->chunks[0][0][0], nullptr);
	EXPECT_EQ(chungusGetB(c, 1, 2, 3), 0);
}

TEST_F(StoreTest, PreemptiveSheddingNearTheEndOfTheChunkPool) {
	struct Case {
		uint32_t count, freeCount;
		bool sheds;
	};
	// Shedding needs both at most 5000 chunks on the free list and at most 4000 never used. 262144
	// - 258144 = 4000 sheds, while 258143 leaves 4001 and does not.
	const Case cases[] = {
	    {262144, 4000, true}, {262144, 5000, true}, {262144, 5001, false}, {262144, 0, true},
	    {200000, 0, false},   {258144, 4000, true}, {258143, 4000, false},
	};
	// Each case takes a new x, because a chungus already in the table is returned without any
	// allocation and so without the check.
	int x             = 100;
	uint32_t withheld = 0;
	for (const Case &k : cases) {
		SCOPED_TRACE(std::to_string(k.count) + " used, " + std::to_string(k.freeCount) + " free");
		chunkCount     = k.count;
		chunkFreeCount = k.freeCount;
		freeTime += 1000; // each case a second after the last, so its first line is due
		testing::internal::CaptureStderr();
		ASSERT_NE(bigchungusGetChungus(x++, 0, 128), nullptr); // layer 0 makes no chunks
		const std::string err = testing::internal::GetCapturedStderr();
		// A shedding case prints once and withholds once, so the next one to shed reports 1 + 1 =
		// 2 times, even if cases without shedding lie between.
		const std::string times = withheld == 0 ? "" : " (" + std::to_string(withheld + 1) + " times)";
		const std::string line =
		    "[SRV] preemptive chunk load shedding! [Free:" + std::to_string(k.freeCount) + " Used:" +
		    std::to_string(k.count) + "]\n[SRV] disaster  averted, freed some memory [0 chungi | " +
		    std::to_string(k.freeCount) + " chunks]!" + times + "\n";
		// Sheds when the record is made and again when it is generated; the second line waits a second.
		EXPECT_EQ(err, k.sheds ? line : "");
		if (k.sheds) withheld = 1;
	}
	// The counts were set by hand with no chunks behind them, so they must not outlive the test.
	chunkCount     = 0;
	chunkFreeCount = 0;
}

TEST_F(StoreTest, PoolOverflowLinesAtMostOnceASecondWithTheCount) {
	chunkCount = CHUNK_LIST_SIZE;
	const std::string shed = "[SRV] chunk load shedding [0 / 262144 chunks]!";
	const std::string over = "[SRV] server chunkList Overflow!";
	struct Step {
		uint64_t from, to; // freeTime of the first and the last of the overflows
		uint32_t n;        // overflows, spread evenly from..to
		std::string err;
	};
	// The first overflow prints and the other 9999 are held back; the one at 1000 ms adds itself
	// and reports 10000. In the same way the 50 silent ones and the one at 2000 ms make 51.
	const Step steps[] = {
	    {0, 999, 10000, shed + "\n" + over + "\n"},
	    {1000, 1000, 1, shed + " (10000 times)\n" + over + " (10000 times)\n"},
	    {1001, 1999, 50, ""},
	    {2000, 2000, 1, shed + " (51 times)\n" + over + " (51 times)\n"},
	    {9000, 9000, 1, shed + "\n" + over + "\n"}, // alone after a quiet spell: as the first time
	};
	for (const Step &k : steps) {
		SCOPED_TRACE("overflows from " + std::to_string(k.from) + " ms");
		testing::internal::CaptureStderr();
		for (uint32_t i = 0; i < k.n; i++) {
			// Multiplying before dividing keeps the integer steps even, and i = n - 1 lands
			// exactly on k.to. A single overflow divides by 1 instead of 0 and stays at k.from.
			freeTime = k.from + (k.to - k.from) * i / (k.n > 1 ? k.n - 1 : 1);
			EXPECT_EQ(chunkNew(0, 0, 0), nullptr);
		}
		EXPECT_EQ(testing::internal::GetCapturedStderr(), k.err);
	}
	chunkCount = 0;
}

TEST_F(StoreTest, ChungusPoolOverflowLinesAtMostOnceASecond) {
	chungusCount = CHUNGUS_LIST_SIZE;
	testing::internal::CaptureStderr();
	// A failed creation leaves no table entry, so every read tries again and overflows again: one
	// is printed, 2999 are held back, and the read at 1000 ms makes 3000.
	for (int i = 0; i < 3000; i++) EXPECT_EQ(worldGetB(128 * 256, 30 * 256, 128 * 256), 0);
	freeTime = 1000;
	EXPECT_EQ(worldGetB(128 * 256, 30 * 256, 128 * 256), 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "chungus load shedding [16384 chungi]!\nserver chungusList Overflow!\n"
	          "chungus load shedding [16384 chungi]! (3000 times)\nserver chungusList Overflow! (3000 times)\n");
}

TEST_F(StoreTest, FreeListsAreLastInFirstOutAndRecycledRecordsStartClean) {
	chunk *a = chunkNew(0, 0, 0);
	chunk *b = chunkNew(16, 0, 0);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	a->data[1][2][3] = 5;
	b->data[4][5][6] = 6;
	// Hand both back the way the unloading pass does.
	a->nextFree    = nullptr;
	// The list now runs b, a, null, so b, the last one handed back, must come out first.
	b->nextFree    = a;
	chunkFirstFree = b;
	chunkFreeCount = 2;
	chunk *again   = chunkNew(32, 48, 64);
	EXPECT_EQ(again, b);
	EXPECT_EQ(chunkFreeCount, 1u);
	// This cell held 6 in the record's former life; left uncleared, it would appear as a stray
	// block in the new chunk.
	EXPECT_EQ(again->data[4][5][6], 0);
	EXPECT_TRUE(again->pristine);
	EXPECT_EQ(again->x, 32);
	EXPECT_EQ(again->y, 48);
	EXPECT_EQ(again->z, 64);
	EXPECT_EQ(chunkNew(0, 0, 0), a);
	// With the free list empty again, the pool goes on at its first unused record. The first two
	// went to a and b, and handing them back did not lower that mark.
	EXPECT_EQ(chunkNew(0, 0, 0), &chunkList[2]);

	chungus *c        = chungusNew(128, 1, 128);
	// A stale chunk pointer is planted here. If reuse kept it, the new chungus would share a chunk
	// that has since been handed out again.
	c->chunks[3][4][5] = a;
	c->nextFree       = nullptr;
	chungusFirstFree  = c;
	chungusFreeCount  = 1;
	chungus *reused   = chungusNew(129, 2, 130);
	EXPECT_EQ(reused, c);
	EXPECT_EQ(chungusFreeCount, 0u);
	EXPECT_EQ(chungusChunkCount(reused), 0);
	EXPECT_EQ(reused->x, 129);
	EXPECT_EQ(reused->spawn[0], -1);
}

} // namespace
