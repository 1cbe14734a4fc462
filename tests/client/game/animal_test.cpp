// The client's animals: applying animalSync (counts that grow and shrink, empty entries, being lists),
// the movement pass that shows damage but never removes an animal, and dropping a chungus's animals.
#include "client/game/animal.h"

#include "client/game/world.h"
#include "common/game/being.h"
#include "common/game/entity.h"
#include "common/game/messages.h"

#include <gtest/gtest.h>

namespace {

struct ClientAnimals : testing::Test {
	chungus *c = nullptr;
	void SetUp() override {
		beingListEntryInit();
		worldInit();
		entityReset();
		animalClientReset();
		c              = chungusNew(0, 0, 0);
		world[0][0][0] = c;
		for (int x = 0; x < 64; x++)
			for (int z = 0; z < 64; z++) worldSetB(x, 9, z, 1);
	}
	static msgAnimalSync sync(u16 index, u16 count, u8 type, vec pos) {
		msgAnimalSync m{};
		m.index  = index;
		m.count  = count;
		m.type   = type;
		m.health = 8;
		m.pos    = {pos.x, pos.y, pos.z};
		m.grot[0] = 12.f;
		return m;
	}
};

TEST_F(ClientAnimals, SyncsFillSlotsByIndexAndASmallerCountDropsTheRest) {
	animalSyncFromServer(sync(2, 5, ANIMAL_BUNNY, {20.5f, 10.5f, 20.5f}));
	EXPECT_EQ(animalCount, 5u);
	EXPECT_EQ(animalUsedCount, 1u);
	EXPECT_EQ(animalList[2].type, ANIMAL_BUNNY);
	EXPECT_EQ(animalList[2].grot.x, 12.f);
	EXPECT_EQ(animalList[2].bl, &worldGetChunk(20, 10, 20)->bl);
	EXPECT_EQ(animalList[0].type, 0);
	animalSyncFromServer(sync(4, 5, ANIMAL_GUARDIAN, {30.5f, 10.5f, 30.5f}));
	EXPECT_EQ(animalUsedCount, 2u);
	// An empty entry leaves the lists; a smaller count drops the copies at and above it.
	animalSyncFromServer(sync(2, 5, 0, {}));
	EXPECT_EQ(animalList[2].bl, nullptr);
	EXPECT_EQ(animalUsedCount, 1u);
	animalSyncFromServer(sync(0, 3, ANIMAL_BUNNY, {21.5f, 10.5f, 20.5f}));
	EXPECT_EQ(animalCount, 3u);
	EXPECT_EQ(animalUsedCount, 1u);
	EXPECT_EQ(animalList[4].type, 0);
	EXPECT_EQ(animalList[4].bl, nullptr);
	// The empty pool's all-zero update empties everything; every list entry went back to the pool.
	animalSyncFromServer(msgAnimalSync{});
	EXPECT_EQ(animalCount, 0u);
	EXPECT_EQ(animalUsedCount, 0u);
	EXPECT_EQ(beingListEntryUsed(), 0u);
}

TEST_F(ClientAnimals, MovementShowsDamageButNeverRemovesAndRefreshesOneIn32) {
	for (u16 i = 0; i < 64; i++) animalSyncFromServer(sync(i, 64, ANIMAL_BUNNY, {0.5f + float(i % 8) * 4, 10.5f, 0.5f + float(i / 8) * 4}));
	animalList[3].pos = vec{-5.f, 10.5f, 3.f};   // outside the world: loses health, stays
	animalList[3].health = 1;
	animalList[7].vel = vec{0, -0.3f, 0};        // a hard landing hurts
	for (u32 i = 0; i < 64; i++) animalList[i].bl = nullptr;   // forget the lists to watch the refresh
	for (u32 t = 0; t < 32; t++) {
		animalUpdateAll();
		if (t != 3) {   // outside the world: no list
			EXPECT_NE(animalList[t].bl, nullptr) << t;
		}
		if (t < 31) {
			EXPECT_EQ(animalList[t + 1].bl, nullptr) << t;
		}
	}
	EXPECT_LT(animalList[3].health, 1);
	EXPECT_EQ(animalList[3].type, ANIMAL_BUNNY);
	EXPECT_LT(animalList[7].health, 8);
	EXPECT_EQ(animalUsedCount, 64u);
}

TEST_F(ClientAnimals, DroppingAChungusDeletesItsAnimalsOnly) {
	animalSyncFromServer(sync(0, 2, ANIMAL_BUNNY, {20.5f, 10.5f, 20.5f}));
	animalSyncFromServer(sync(1, 2, ANIMAL_BUNNY, {300.5f, 10.5f, 20.5f}));   // chungus (1, 0, 0)
	animalDelChungus(c);
	EXPECT_EQ(animalList[0].type, 0);
	EXPECT_EQ(animalList[0].bl, nullptr);
	EXPECT_EQ(animalList[1].type, ANIMAL_BUNNY);
	EXPECT_EQ(animalUsedCount, 1u);
}

} // namespace
