// Generation in slices: the same chungus, spawn, animals and caller's sequence as the whole generation,
// whatever happens between two steps, and nothing of it visible before it is complete.
#include "world_fixture.h"

#include <string>
#include <vector>

namespace {

using WorldgenJobTest = WorldTest;

// What a generation leaves behind.
struct Outcome {
	uint64_t blocks;
	int32_t spawn[3];
	uint32_t animals;
	uint64_t animalHash;
	uint64_t rngAfter;
};

constexpr uint64_t kCallerState = 0x2545f4914f6cdd1dULL;

Outcome outcomeOf(const chungus *c, uint32_t animalsFrom) {
	return {chungusHash(c), {c->spawn[0], c->spawn[1], c->spawn[2]}, animalCount - animalsFrom, animalHash(animalsFrom),
	        RNGValue};
}

void expectSame(const Outcome &got, const Outcome &want) {
	EXPECT_EQ(got.blocks, want.blocks);
	EXPECT_EQ(got.spawn[0], want.spawn[0]);
	EXPECT_EQ(got.spawn[1], want.spawn[1]);
	EXPECT_EQ(got.spawn[2], want.spawn[2]);
	EXPECT_EQ(got.animals, want.animals);
	EXPECT_EQ(got.animalHash, want.animalHash);
	EXPECT_EQ(got.rngAfter, want.rngAfter);
}

// The whole generation in a fresh world.
Outcome generatedWhole(int x, int y, int z) {
	worldStartup(0x1234);
	RNGValue         = kCallerState;
	const chungus *c = bigchungusGetChungus(x, y, z);
	return outcomeOf(c, 0);
}

uint64_t clockTicks;
uint64_t countingClock() { return clockTicks++; }

struct Chungus {
	const char *name;
	int x, y, z;
	uint32_t minSteps;   // the job must take at least this many
};
const Chungus chunguses[] = {
    {"surface with spruces and bunnies", 137, 17, 142, 700},
    {"densest labyrinth with guardians", 128, 16, 128, 17},
    {"rock cluster with a werebunny", 126, 1, 129, 8},
    {"cluster with the largest main island", 127, 3, 130, 40},
    {"empty layer", 128, 0, 128, 1},
};

// The first column near the middle whose clusters are geo islands, on the layer with the most of them.
Chungus geoCluster() {
	worldStartup(0x1234);
	for (int x = 112; x < 144; x++) {
		for (int z = 112; z < 144; z++) {
			if (world.geoIslandMap[x][z] > 188) return {"geo cluster", x, 1, z, 40};
		}
	}
	ADD_FAILURE() << "no geo column";
	return {"no geo column", 128, 0, 128, 1};
}

TEST_F(WorldgenJobTest, SmallestStepsGiveWhatTheWholeGenerationGives) {
	std::vector<Chungus> all(std::begin(chunguses), std::end(chunguses));
	all.push_back(geoCluster());
	for (const Chungus &k : all) {
		const Outcome want      = generatedWhole(k.x, k.y, k.z);
		const Outcome wantOther = generatedWhole(128, 17, 128);
		// With nothing between the steps, and with another chungus generated at once halfway.
		for (const bool other : {false, true}) {
			SCOPED_TRACE(std::string(k.name) + (other ? ", another generated halfway" : ""));
			worldStartup(0x1234);
			RNGValue   = kCallerState;
			chungus *c = chungusNew(uint8_t(k.x), uint8_t(k.y), uint8_t(k.z));
			ASSERT_NE(c, nullptr);
			worldgenJobBegin(c);
			uint32_t steps = 0;
			bool done      = false;
			while (!done) {
				EXPECT_EQ(RNGValue, kCallerState);   // the job's draws are its own
				rngNext();                           // and the caller's are the caller's
				RNGValue = kCallerState;
				if (other && steps == k.minSteps / 2) {
					// Same layer where there is one: the scratch maps are the job's.
					const chungus *o = bigchungusGetChungus(128, 17, 128);
					EXPECT_EQ(chungusHash(o), wantOther.blocks);
					EXPECT_EQ(world.chungi[k.x][k.y][k.z], c);   // completed first
					break;
				}
				done = worldgenJobAdvance(0);
				steps++;
				if (!done) {
					EXPECT_EQ(world.chungi[k.x][k.y][k.z], nullptr);
					EXPECT_EQ(animalCount, 0u);
					EXPECT_EQ(worldgenJobChungus(), c);
				}
			}
			EXPECT_GE(steps, other ? k.minSteps / 2 : k.minSteps);
			ASSERT_EQ(world.chungi[k.x][k.y][k.z], c);
			EXPECT_EQ(worldgenJobChungus(), nullptr);
			Outcome got = outcomeOf(c, 0);
			if (other) {
				// c's animals come first, as it was completed first, then the other chungus's.
				EXPECT_EQ(animalCount, want.animals + wantOther.animals);
				EXPECT_EQ(animalHash(want.animals), wantOther.animalHash);
				got.animals    = want.animals;
				got.animalHash = animalHash(0, want.animals);
			}
			expectSame(got, want);
		}
	}
}

TEST_F(WorldgenJobTest, BudgetRunsStepsUntilItsTimeIsSpent) {
	uint64_t (*const saved)() = worldgenClock;
	worldgenClock             = countingClock;
	chungus *c                = chungusNew(130, 17, 130);
	worldgenJobBegin(c);
	// One reading at the start and one after each step: a budget of 5 ticks is five steps.
	uint32_t calls = 0;
	while (!worldgenJobAdvance(5)) calls++;
	worldgenClock = saved;
	EXPECT_EQ(world.chungi[130][17][130], c);
	// 1 + 256 + 2 · 256 steps, the last call running what was left.
	EXPECT_EQ(calls, 769u / 5);
}

TEST_F(WorldgenJobTest, AccessToThePendingChungusCompletesIt) {
	const Outcome want = generatedWhole(129, 17, 127);
	worldStartup(0x1234);
	RNGValue   = kCallerState;
	chungus *c = chungusNew(129, 17, 127);
	worldgenJobBegin(c);
	for (int i = 0; i < 300; i++) worldgenJobAdvance(0);
	ASSERT_EQ(worldgenJobChungus(), c);
	EXPECT_EQ(bigchungusGetChungus(129, 17, 127), c);
	EXPECT_EQ(worldgenJobChungus(), nullptr);
	expectSame(outcomeOf(c, 0), want);

	// A block read there, through the world's coordinates, does the same.
	chungus *d = chungusNew(130, 17, 127);
	worldgenJobBegin(d);
	worldgenJobAdvance(0);
	worldGetB(130 * 256 + 5, 17 * 256 + 5, 127 * 256 + 5);
	EXPECT_EQ(worldgenJobChungus(), nullptr);
	EXPECT_EQ(world.chungi[130][17][127], d);
}

} // namespace
