// Animal creation on the server: defaults, the order of the flag draws, slot reuse and eviction.
#include "common/game/rng.h"
#include "server/sim/animal.h"

#include <gtest/gtest.h>

namespace {

// The animal pool and the random generator are globals shared by the tests, so each test starts
// from an empty pool and a known seed; otherwise counts such as animalUsedCount would carry over.
struct AnimalTest : ::testing::Test {
	void SetUp() override {
		animalListReset();
		RNGValue = 0;
	}
};

TEST_F(AnimalTest, DefaultsPerType) {
	struct Row {
		u32 type;
		i8 health;
		bool noNeeds;
	} rows[] = {{ANIMAL_BUNNY, 8, false}, {ANIMAL_GUARDIAN, 12, true}, {ANIMAL_WEREBUNNY, 20, false}};
	for (const Row &r : rows) {
		animal *a = animalNew(vec{1, 2, 3}, r.type, 0);
		ASSERT_NE(a, nullptr);
		EXPECT_EQ(a->health, r.health);
		EXPECT_EQ(a->age, 21);
		EXPECT_EQ(a->hunger, 64);
		EXPECT_EQ(a->sleepy, 64);
		EXPECT_EQ(a->pregnancy, -1);
		EXPECT_EQ(a->nextFree, 0xFFFF);
		EXPECT_EQ((a->flags & ANIMAL_F_NO_NEEDS) != 0, r.noNeeds);
		EXPECT_EQ(a->flags & ANIMAL_F_MALE, 0);
		EXPECT_EQ(a->pos.y, 2.0f);
	}
	// Type 0 yields null and takes no slot, so the count stays at the three animals made from the
	// rows.
	EXPECT_EQ(animalNew(vec{0, 0, 0}, 0, 0), nullptr);
	EXPECT_EQ(animalUsedCount, 3u);
}

TEST_F(AnimalTest, FlagsComeFromTheirOwnDrawsInOrder) {
	// Expected flags from the same sequence of draws: sleep side, aggressive, then gender when random.
	RNGValue       = 77;
	const u32 d1   = rngNext();
	const u32 d2   = rngNext();
	const u32 d3   = rngNext();
	// The state after three draws: ending on it again shows that a random gender (-1) costs
	// exactly three draws.
	const u64 after = RNGValue;
	RNGValue       = 77;
	animal *a      = animalNew(vec{0, 0, 0}, ANIMAL_BUNNY, -1);
	// An even draw sets the flag, an odd one leaves it clear.
	EXPECT_EQ((a->flags & ANIMAL_F_SLEEP_SIDE) != 0, (d1 & 1) == 0);
	EXPECT_EQ((a->flags & ANIMAL_F_AGGRESSIVE) != 0, (d2 & 1) == 0);
	EXPECT_EQ((a->flags & ANIMAL_F_MALE) != 0, (d3 & 1) == 0);
	EXPECT_EQ(RNGValue, after);
	// A fixed gender takes no third draw.
	RNGValue = 77;
	a        = animalNew(vec{0, 0, 0}, ANIMAL_BUNNY, 1);
	EXPECT_NE(a->flags & ANIMAL_F_MALE, 0);
	// Creation with a fixed gender made two draws, so one more by hand must reach the state after
	// three.
	rngNext();
	EXPECT_EQ(RNGValue, after);
}

TEST_F(AnimalTest, FreedSlotsAreReusedAndAFullPoolEvicts) {
	animal *a     = animalNew(vec{0, 0, 0}, ANIMAL_BUNNY, 0);
	const u32 idx = (u32)(a - animalList);
	animalNew(vec{0, 0, 0}, ANIMAL_BUNNY, 0);
	animalDel(idx);
	EXPECT_EQ(animalUsedCount, 1u);
	// The second animal is still alive, so getting idx back shows the freed slot is taken before a
	// fresh one.
	EXPECT_EQ(animalNew(vec{0, 0, 0}, ANIMAL_BUNNY, 0), &animalList[idx]);

	while (animalCount < ANIMAL_MAX) animalNew(vec{0, 0, 0}, ANIMAL_BUNNY, 0);
	EXPECT_EQ(animalUsedCount, ANIMAL_MAX);
	animal *evicted = animalNew(vec{5, 5, 5}, ANIMAL_WEREBUNNY, 0);
	ASSERT_NE(evicted, nullptr);
	EXPECT_EQ(evicted->type, ANIMAL_WEREBUNNY);
	// The count stays at the maximum because the newcomer replaces a living animal.
	EXPECT_EQ(animalUsedCount, ANIMAL_MAX);
}

} // namespace
