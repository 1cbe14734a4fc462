// Generating ahead of the animals: the chunguses their probes are about to reach are made beforehand, and
// none that they would not reach.
#include "common/game/animal.h"
#include "server/sim/animal.h"
#include "server/sim/worldstartup.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

u32 chungusKey(int x, int y, int z) { return u32(x) << 16 | u32(y) << 8 | u32(z); }

// The chunguses in the table, in table order.
std::vector<u32> tableContents() {
	std::vector<u32> out;
	for (int x = 0; x < 256; x++)
		for (int y = 0; y < 128; y++)
			for (int z = 0; z < 256; z++)
				if (world.chungi[x][y][z] != nullptr) out.push_back(chungusKey(x, y, z));
	return out;
}

// 27 empty chunguses in the place of the spawn area: layers 1 to 3 of x and z 127 to 129.
void emptyWorld() {
	worldStartup(0x5eed);
	for (int x = 127; x <= 129; x++)
		for (int y = 1; y <= 3; y++)
			for (int z = 127; z <= 129; z++) world.chungi[x][y][z] = chungusNew(u8(x), u8(y), u8(z));
	animalListReset();
	animalPassesReset();
}

// 27 chunguses in the place of the spawn area, left empty, and one animal at a time: generating ahead makes
// exactly the chungus its probes are about to reach, and nothing for an animal whose probes stay where the
// world is made.
TEST(AnimalAheadTest, GeneratingAheadMakesWhatTheProbesAreAboutToReach) {
	constexpr float LO = 127 * 256;
	struct Case {
		const char *what;
		vec pos, vel;
		bool airborne;
		int want[3];   // x -1: nothing
	} cases[] = {
	    {"walking toward the west face", {LO + 4.5f, 600.5f, LO + 300.5f}, {-0.03f, 0.f, 0.f}, false, {126, 2, 128}},
	    {"walking along the face", {LO + 0.7f, 600.5f, LO + 300.5f}, {0.f, 0.f, 0.03f}, false, {126, 2, 128}},
	    {"walking away from the face", {LO + 1.5f, 600.5f, LO + 300.5f}, {0.03f, 0.f, 0.f}, false, {-1}},
	    {"falling toward the bottom", {LO + 400.5f, 300.f, LO + 400.5f}, {0.f, -0.3f, 0.f}, true, {128, 0, 128}},
	    {"hopping under the top", {LO + 400.5f, 1022.5f, LO + 400.5f}, {0.f, 0.04f, 0.f}, true, {128, 4, 128}},
	    {"standing in the middle", {LO + 384.5f, 600.5f, LO + 384.5f}, {0.f, 0.f, 0.f}, false, {-1}},
	    {"standing a little above the bottom", {LO + 384.5f, 260.5f, LO + 384.5f}, {0.f, 0.f, 0.f}, false, {-1}},
	    {"hopping a little above the bottom", {LO + 384.5f, 261.5f, LO + 384.5f}, {0.f, -0.04f, 0.f}, true, {-1}},
	    {"walking 8 blocks from a face", {LO + 12.5f, 600.5f, LO + 300.5f}, {-0.03f, 0.f, 0.f}, false, {-1}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		emptyWorld();
		const std::vector<u32> spawn = tableContents();
		animal *a = animalNew(c.pos, ANIMAL_BUNNY, -1);
		ASSERT_NE(a, nullptr);
		a->vel = c.vel;
		a->flags = c.airborne ? u8(a->flags | ANIMAL_F_AIRBORNE) : u8(a->flags & ~ANIMAL_F_AIRBORNE);
		// Slices of a millisecond until nothing more is wanted; the generated chungus brings animals of its
		// own, which are taken away so that only the placed one is followed.
		for (int k = 0; k < 2000; k++) {
			animalGenerateAhead(1000000);
			for (u32 i = 1; i < animalCount; i++)
				if (animalList[i].type != 0) animalDel(i);
		}
		std::vector<u32> want = spawn;
		if (c.want[0] >= 0) want.push_back(chungusKey(c.want[0], c.want[1], c.want[2]));
		std::sort(want.begin(), want.end());
		EXPECT_EQ(tableContents(), want);
	}
}

// A bunny 4.5 blocks from the west face of the empty world, walking toward chungus (126, 2, 128).
animal *westWalker() {
	animal *a = animalNew(vec{127 * 256 + 4.5f, 600.5f, 127 * 256 + 300.5f}, ANIMAL_BUNNY, -1);
	if (a != nullptr) a->vel = vec{-0.03f, 0.f, 0.f};
	return a;
}

// A player's stream asking for a generation holds generating ahead back until 32 calls have passed without.
TEST(AnimalAheadTest, GeneratingAheadWaitsWhileStreamsAskForGenerations) {
	emptyWorld();
	ASSERT_NE(westWalker(), nullptr);
	bool pending = true;
	ASSERT_NE(bigchungusGetChungusSliced(140, 2, 140, UINT64_MAX, &pending), nullptr);
	ASSERT_FALSE(pending);
	for (int k = 0; k < 32; k++) animalGenerateAhead(UINT64_MAX);
	EXPECT_EQ(world.chungi[126][2][128], nullptr);
	animalGenerateAhead(UINT64_MAX);
	EXPECT_NE(world.chungi[126][2][128], nullptr);
}

// The streaming's pending generation is given the slice: a chungus begun with one step of it is complete
// after one call with time enough, and nothing is begun for the animal meanwhile.
TEST(AnimalAheadTest, AStreamsPendingGenerationGetsTheSlice) {
	emptyWorld();
	ASSERT_NE(westWalker(), nullptr);
	bool pending = false;
	EXPECT_EQ(bigchungusGetChungusSliced(140, 2, 140, 0, &pending), nullptr);
	ASSERT_TRUE(pending);
	animalGenerateAhead(UINT64_MAX);
	EXPECT_NE(world.chungi[140][2][140], nullptr);
	EXPECT_EQ(world.chungi[126][2][128], nullptr);
}

}   // namespace
