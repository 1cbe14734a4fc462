// The world spawn point: the standable test, the coarse-to-fine search and the start-up choice.
#include "world_fixture.h"

#include <string>

namespace {

using SpawnTest = WorldTest;

constexpr int O = 128 * 256; // x and z origin of the spawn column of chunguses

TEST_F(SpawnTest, StandableMeansSolidWithTwoAirAbove) {
	struct Case {
		const char *name;
		int y;               // of the tested block
		int solid[3];        // y of solid blocks placed, -1 for none
		bool standable;
	};
	const Case cases[] = {
	    {"solid, air above", 300, {300, -1, -1}, true},
	    {"block right above", 300, {300, 301, -1}, false},
	    {"block two above", 300, {300, 302, -1}, false},
	    {"block three above", 300, {300, 303, -1}, true},
	    {"air", 300, {-1, -1, -1}, false},
	    {"across a chungus border", 511, {511, -1, -1}, true},
	    {"top of the world", 32767, {32767, -1, -1}, true},
	    {"one below the top", 32766, {32766, 32767, -1}, false},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		SetUp();
		for (const int y : k.solid) {
			if (y >= 0) bigchungusSetB(O + 5, y, O + 5, 3);
		}
		EXPECT_EQ(bigchungusTrySpawn(O + 5, k.y, O + 5), k.standable);
	}
}

TEST_F(SpawnTest, SearchGoesCoarseToFine) {
	chungus *c = bigchungusGetChungus(128, 2, 128);
	// (1, 1, 1) comes first in x order but only the step-2 pass reaches it; (200, 8, 40) lies on the
	// step-16 grid, and so is found first.
	chungusSetB(c, 1, 1, 1, 3);
	chungusSetB(c, 200, 8, 40, 3);
	bigchungusDetermineSpawn(O + 77, 512 + 3, O + 250);
	EXPECT_EQ(world.spawn[0], O + 200);
	EXPECT_EQ(world.spawn[1], 512 + 8);
	EXPECT_EQ(world.spawn[2], O + 40);

	// Only the odd cell is left: the fine passes find it.
	chungusSetB(c, 200, 8, 40, 0);
	bigchungusDetermineSpawn(O, 512, O);
	EXPECT_EQ(world.spawn[0], O + 1);
	EXPECT_EQ(world.spawn[1], 512 + 1);
	EXPECT_EQ(world.spawn[2], O + 1);
}

TEST_F(SpawnTest, LastCandidateOfTheSpawnAreaWins) {
	// Candidates as the island pass records them, in (127, 1, 127) and (129, 3, 129).
	chungus *a  = bigchungusGetChungus(127, 1, 127);
	chungus *b  = bigchungusGetChungus(129, 3, 129);
	a->spawn[0] = 10, a->spawn[1] = 20, a->spawn[2] = 30;
	b->spawn[0] = 40, b->spawn[1] = 50, b->spawn[2] = 60;
	chungusSetB(a, 10, 20, 30, 3);
	chungusSetB(b, 40, 50, 60, 3);
	bigchungusGenSpawn();
	EXPECT_EQ(world.spawn[0], 129 * 256 + 40);
	EXPECT_EQ(world.spawn[1], 3 * 256 + 50);
	EXPECT_EQ(world.spawn[2], 129 * 256 + 60);
	EXPECT_EQ(chungusCount, 27u);
}

TEST_F(SpawnTest, UnstandableCandidateIsSearchedAround) {
	chungus *b  = bigchungusGetChungus(129, 3, 129);
	b->spawn[0] = 40, b->spawn[1] = 50, b->spawn[2] = 60; // air there
	chungusSetB(b, 100, 60, 100, 3);
	bigchungusGenSpawn();
	EXPECT_EQ(world.spawn[0], 129 * 256 + 100);
	EXPECT_EQ(world.spawn[1], 3 * 256 + 60);
	EXPECT_EQ(world.spawn[2], 129 * 256 + 100);
}

TEST_F(SpawnTest, WithoutCandidatesTheWholeSpawnAreaIsSearched) {
	chungus *c = bigchungusGetChungus(128, 2, 129);
	chungusSetB(c, 10, 20, 30, 3);
	bigchungusGenSpawn();
	EXPECT_EQ(world.spawn[0], 128 * 256 + 10);
	EXPECT_EQ(world.spawn[1], 2 * 256 + 20);
	EXPECT_EQ(world.spawn[2], 129 * 256 + 30);
	EXPECT_EQ(world.chungi[0][0][0], nullptr); // no need to look at the origin
}

TEST_F(SpawnTest, FailedSearchIsRememberedUntilTheChungusChanges) {
	testing::internal::CaptureStderr(); // the origin chungus warns about its low x and z
	bigchungusGenSpawn();
	testing::internal::GetCapturedStderr();
	// Nothing standable anywhere: the spawn stays at the origin, whose chungus was searched as well.
	EXPECT_EQ(world.spawn[0], 0);
	EXPECT_EQ(world.spawn[1], 0);
	EXPECT_EQ(world.spawn[2], 0);
	chungus *origin = world.chungi[0][0][0];
	ASSERT_NE(origin, nullptr);
	EXPECT_EQ(chungusCount, 28u);

	// A join checks the spawn and searches again: remembered, so not searched. (A block slipped in behind
	// the world table's back is therefore not found.)
	chungusSetB(origin, 3, 4, 5, 3);
	bigchungusDetermineSpawn(0, 0, 0);
	EXPECT_EQ(world.spawn[0], 0);
	EXPECT_EQ(world.spawn[1], 0);
	// Any block written through the world table forgets the failure.
	bigchungusSetB(200, 200, 200, 0);
	bigchungusDetermineSpawn(0, 0, 0);
	EXPECT_EQ(world.spawn[0], 3);
	EXPECT_EQ(world.spawn[1], 4);
	EXPECT_EQ(world.spawn[2], 5);

	// Mining the block over the top of a searched chungus can make that top standable.
	chungus *low   = world.chungi[128][1][128];
	chungus *above = world.chungi[128][2][128];
	chungusSetB(low, 9, 255, 9, 3);
	chungusSetB(above, 9, 0, 9, 3);
	bigchungusDetermineSpawn(O, 256, O);
	EXPECT_EQ(world.spawn[0], 3); // still remembered as failed
	bigchungusSetB(O + 9, 512, O + 9, 0);
	bigchungusDetermineSpawn(O, 256, O);
	EXPECT_EQ(world.spawn[0], O + 9);
	EXPECT_EQ(world.spawn[1], 511);
	EXPECT_EQ(world.spawn[2], O + 9);
}

} // namespace
