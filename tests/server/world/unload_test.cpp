// The unloading pass and the autosave: which chunguses go, what they take with them and what comes back.
#include "save_fixture.h"

#include "common/platform/clock.h"
#include "server/sim/animal.h"
#include "server/sim/fire.h"
#include "server/sim/throwable.h"
#include "server/world/chungusfile.h"

namespace {

using UnloadTest = SaveTest;

// Idle for ms and unsubscribed.
void idle(chungus *c, uint64_t ms) {
	c->clientsSubscribed = 0;
	const uint64_t now   = bigchungusClock();
	c->freeTimer         = ms < now ? now - ms : 0;
}

TEST_F(UnloadTest, WhichChungusesGo) {
	struct Case {
		const char *name;
		int x, y, z;
		uint64_t idleMs;
		uint64_t subscribed;
		bool freed;
	};
	const Case cases[] = {
	    {"idle 31 s", 100, 0, 100, 31000, 0, true},
	    {"idle 29 s", 100, 0, 101, 29000, 0, false},
	    {"subscribed, however old", 100, 0, 102, 1u << 30, 1ULL << 5, false},
	    {"created since the last subscription pass", 100, 0, 103, 1u << 30, 1ULL << 63, false},
	    {"spawn area corner", 127, 0, 129, 1u << 30, 0, false},
	    {"spawn area middle", 128, 3, 128, 1u << 30, 0, false},
	    {"just above the spawn area", 128, 4, 128, 1u << 30, 0, true},
	    {"next to the spawn area", 130, 1, 128, 1u << 30, 0, true},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		chungus *c = makeChungus(k.x, k.y, k.z);
		chungusSetB(c, 1, 1, 1, 5);
		idle(c, k.idleMs);
		c->clientsSubscribed = k.subscribed;
		const uint32_t chunksFree = chunkFreeCount;
		EXPECT_EQ(chungusFreeOldChungi(30000), k.freed ? 1u : 0u);
		EXPECT_EQ(world.chungi[k.x][k.y][k.z] == nullptr, k.freed);
		EXPECT_EQ(exists(chunkPath(k.x, k.y, k.z)), k.freed);
		EXPECT_EQ(chunkFreeCount, chunksFree + (k.freed ? 1 : 0));
		if (!k.freed) {
			world.chungi[k.x][k.y][k.z]->clientsSubscribed = 1;   // out of the way of the next cases
		}
	}
}

TEST_F(UnloadTest, AtMostNinePerPassAndRecordsAreReused) {
	for (int i = 0; i < 12; i++) idle(makeChungus(90, 0, 90 + i), 60000);
	EXPECT_EQ(chungusFreeOldChungi(30000), 9u);
	EXPECT_EQ(chungusFreeCount, 9u);
	EXPECT_EQ(chungusFreeOldChungi(30000), 3u);
	EXPECT_EQ(chungusFreeOldChungi(30000), 0u);   // free records are not freed again
	EXPECT_EQ(chungusFreeCount, 12u);
	chungus *again = bigchungusGetChungus(90, 0, 95);
	ASSERT_NE(again, nullptr);
	EXPECT_EQ(chungusCount, 12u);
	EXPECT_EQ(chungusFreeCount, 11u);
}

TEST_F(UnloadTest, BeingsAreDeletedWithTheChungusAndComeBackWithIt) {
	const vec at = {100 * 256 + 7.5f, 40.5f, 100 * 256 + 9.5f};
	chungus *c   = bigchungusGetChungus(100, 0, 100);
	ASSERT_NE(c, nullptr);
	bigchungusSetB((int)at.x, 30, (int)at.z, 12);
	for (int i = 0; i < 3; i++) {
		const u32 d         = itemDropNew();
		itemDropList[d].ent = entityNew({at.x + i, at.y, at.z}, {0, 0, 0});
		itemDropList[d].itm = {(u16)(10 + i), 2};
	}
	animalNew(at, ANIMAL_BUNNY, 1)->age = 33;
	fireList[fireNewSlot()] = fire{(u16)at.x, 41, (u16)at.z, 500, 0, 8, nullptr};
	const i32 t             = throwableNewSlot();
	throwableList[t].ent    = entityNew(at, {0, 0, 0});
	throwableList[t].itm    = {4, 1};
	// Beings of a neighbour stay.
	const u32 keep          = itemDropNew();
	itemDropList[keep].ent  = entityNew({at.x + 256, at.y, at.z}, {0, 0, 0});
	itemDropList[keep].itm  = {99, 1};
	const u32 entitiesBefore = entityCount;

	idle(c, 40000);
	ASSERT_EQ(chungusFreeOldChungi(30000), 1u);
	EXPECT_EQ(animalUsedCount, 0u);
	EXPECT_EQ(fireCount, 0u);
	u32 drops = 0;
	for (u32 i = 0; i < itemDropCount; i++) drops += itemDropList[i].ent != nullptr;
	EXPECT_EQ(drops, 1u);
	EXPECT_EQ(itemDropList[keep].itm.ID, 99);
	EXPECT_EQ(throwableList[t].ent, nullptr);
	EXPECT_TRUE(itemIsEmpty(throwableList[t].itm));
	EXPECT_EQ(throwableFirstFree, t);
	EXPECT_EQ(throwableCount, 1u);

	// The next access generates it again and applies its file.
	EXPECT_EQ(worldGetB((int)at.x, 30, (int)at.z), 12);
	EXPECT_EQ(animalUsedCount, 1u);
	EXPECT_EQ(animalList[0].age, 33);
	ASSERT_EQ(fireCount, 1u);
	EXPECT_EQ(fireList[0].strength, 500);
	drops = 0;
	for (u32 i = 0; i < itemDropCount; i++) {
		if (itemDropList[i].ent == nullptr) continue;
		drops++;
		if (itemDropList[i].itm.ID != 99) {
			EXPECT_EQ(itemDropList[i].ent->curChungus, world.chungi[100][0][100]);
		}
	}
	EXPECT_EQ(drops, 4u);
	EXPECT_TRUE(throwableActive(&throwableList[t]));
	EXPECT_EQ(entityCount, entitiesBefore);   // the freed entities were reused

	// Unloading and loading again neither duplicates nor loses anything.
	idle(world.chungi[100][0][100], 40000);
	ASSERT_EQ(chungusFreeOldChungi(30000), 1u);
	bigchungusGetChungus(100, 0, 100);
	drops = 0;
	for (u32 i = 0; i < itemDropCount; i++) drops += itemDropList[i].ent != nullptr;
	EXPECT_EQ(drops, 4u);
	EXPECT_EQ(animalUsedCount, 1u);
	EXPECT_EQ(fireCount, 1u);
}

TEST_F(UnloadTest, AChungusWhoseSaveFailsStaysLoaded) {
	chungus *c = makeChungus(100, 0, 100);
	chungusSetB(c, 3, 3, 3, 8);
	animalNew({100 * 256 + 3.f, 3.f, 100 * 256 + 3.f}, ANIMAL_BUNNY, 0);
	idle(c, 40000);
	ASSERT_EQ(mkdir((chunkPath(100, 0, 100) + ".tmp").c_str(), 0755), 0);
	EXPECT_EQ(chungusFreeOldChungi(30000), 0u);
	EXPECT_EQ(world.chungi[100][0][100], c);
	EXPECT_EQ(chungusGetB(c, 3, 3, 3), 8);
	EXPECT_EQ(animalUsedCount, 1u);
	rmdir((chunkPath(100, 0, 100) + ".tmp").c_str());
	EXPECT_EQ(chungusFreeOldChungi(30000), 0u);   // not before its retry is due
	clockMs += CHUNGUS_RETRY_FIRST_MS;
	EXPECT_EQ(chungusFreeOldChungi(30000), 1u);
}

TEST_F(UnloadTest, AutosaveOncePerMinuteUnlessForced) {
	makeChungus(100, 0, 100);
	makeChungus(101, 0, 100);
	EXPECT_EQ(bigchungusSafeSave(false), 0u);   // the first call always saves
	EXPECT_TRUE(exists(chunkPath(100, 0, 100)));
	EXPECT_TRUE(exists(chunkPath(101, 0, 100)));
	unlink(chunkPath(100, 0, 100).c_str());
	bigchungusSafeSave(false);
	EXPECT_FALSE(exists(chunkPath(100, 0, 100)));
	bigchungusSafeSave(true);
	EXPECT_TRUE(exists(chunkPath(100, 0, 100)));
	ASSERT_EQ(mkdir((chunkPath(101, 0, 100) + ".tmp").c_str(), 0755), 0);
	EXPECT_EQ(bigchungusSafeSave(true), 1u);
}

// An unforced round writes a few files a call and goes on where it stopped; the next round waits for its
// minute, and a forced save writes everything at once whatever a round has done.
TEST_F(UnloadTest, AnAutosaveRoundIsSpreadOverCalls) {
	for (int i = 0; i < 5; i++) makeChungus(100, 0, 100 + i);
	auto saved = [&] {
		int n = 0;
		for (int i = 0; i < 5; i++) n += exists(chunkPath(100, 0, 100 + i));
		return n;
	};
	const int expected[] = {2, 4, 5, 5};
	for (int want : expected) {
		EXPECT_EQ(bigchungusSafeSave(false), 0u);
		EXPECT_EQ(saved(), want);
	}
	for (int i = 0; i < 5; i++) unlink(chunkPath(100, 0, 100 + i).c_str());
	clockMs += 59999;
	bigchungusSafeSave(false);
	EXPECT_EQ(saved(), 0);
	clockMs += 1;
	bigchungusSafeSave(false);
	EXPECT_EQ(saved(), 2);
	EXPECT_EQ(bigchungusSafeSave(true), 0u);
	EXPECT_EQ(saved(), 5);
}

// A chungus still generating in slices is in no table: unloading, shedding and the autosave pass it by, and
// it comes out as the whole generation makes it.
TEST_F(UnloadTest, APendingGenerationIsLeftAlone) {
	const uint64_t want = chungusHash(bigchungusGetChungus(100, 17, 100));
	world.chungi[100][17][100] = nullptr;   // as if never made
	chungus *c = chungusNew(100, 17, 100);
	worldgenJobBegin(c);
	for (int i = 0; i < 400; i++) worldgenJobAdvance(0);
	ASSERT_EQ(worldgenJobChungus(), c);
	idle(c, 1u << 30);
	idle(makeChungus(101, 0, 100), 1u << 30);
	const uint32_t chunksFree = chunkFreeCount, chunks = chungusChunkCount(c);
	EXPECT_EQ(chungusFreeOldChungi(0), 1u);   // the other one
	EXPECT_EQ(chunkFreeCount, chunksFree);
	EXPECT_EQ(chungusFreeCount, 1u);
	EXPECT_EQ(chungusChunkCount(c), chunks);
	EXPECT_EQ(bigchungusSafeSave(true), 0u);
	EXPECT_FALSE(exists(chunkPath(100, 17, 100)));
	ASSERT_EQ(mkdir((chunkPath(100, 17, 100) + ".tmp").c_str(), 0755), 0);   // a save of it would fail
	EXPECT_EQ(bigchungusSafeSave(true), 0u);
	EXPECT_EQ(bigchungusUnsavedCount(), 0u);
	rmdir((chunkPath(100, 17, 100) + ".tmp").c_str());
	EXPECT_EQ(worldgenJobChungus(), c);
	worldgenJobComplete();
	EXPECT_EQ(world.chungi[100][17][100], c);
	EXPECT_EQ(chungusHash(c), want);
}

}   // namespace
