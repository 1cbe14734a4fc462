// The movement pass fetches ahead while it moves animals; what it computes must be exactly what moving each
// animal in turn with the plain probes computes. Both run the whole tick on the generated spawn area with
// animals standing, falling, dying, leaving the world and walking into chunguses not made yet.
#include "common/game/animal.h"
#include "common/game/gamenatives.h"
#include "common/game/item.h"
#include "common/game/rng.h"
#include "common/game/weather.h"
#include "server/sim/animal.h"
#include "server/sim/srventity.h"
#include "server/sim/tick.h"
#include "server/sim/worldstartup.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

struct dropRecord {
	vec pos;
	u16 id;
	i16 amount;
};
std::vector<dropRecord> drops;   // in the order the deaths happened

// The movement pass as it reads without fetching ahead: every animal from the last slot down, moved with
// the server's probes, a dead one dropping its loot and leaving its slot, then the being-list refresh.
u32 plainRefresh = 0;
void plainAnimalUpdateAll() {
	for (u32 i = std::min(animalCount, ANIMAL_MAX); i-- > 0;) {
		animal *a = &animalList[i];
		if (a->type == 0) continue;
		animalMoveWith(a, &entityServerProbes);
		if (a->pos.y < 0.f || a->health < 1 || a->hunger < 1 || a->sleepy < 1) {
			animalRDie(a);
			animalDel(i);
		}
	}
	animalBeingListRefresh(plainRefresh++);
}

// Every field of a record but the being list (its address belongs to the run's pools) and drawPoint (never
// written on the server).
struct animalState {
	u8 bytes[offsetof(animal, bl)];
	bool listed;
};

struct worldOutcome {
	std::vector<animalState> animals;
	u32 count, firstFree, used, rng;
	std::vector<u32> chungi;   // x << 16 | y << 8 | z of every chungus in the table
	std::vector<dropRecord> drops;
};

// The first solid block from the top of the spawn area down at (x, z), or -1.
int surfaceAt(int x, int z) {
	for (int y = 4 * 256 - 1; y >= 256; y--)
		if (worldGetB(x, y, z) != 0) return y;
	return -1;
}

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

worldOutcome runWorld(bool plainPass, u32 ticks) {
	worldStartup(0x5eed);
	bigchungusGenSpawn();
	tickReset();
	weatherReset();
	gameNativeServices.itemDropNewP = [](vec pos, item itm) { drops.push_back({pos, itm.ID, itm.amount}); };
	drops.clear();
	plainRefresh = 0;
	gameTime     = 524288;   // noon
	RNGValue     = 99;
	freeTime     = 5000;
	if (plainPass) {
		for (tickPass &p : tickPassList)
			if (std::string_view(p.name) == "animalUpdateAll") p.run = plainAnimalUpdateAll;
	}
	constexpr int LO = 127 * 256, SPAN = 3 * 256;
	auto place = [](vec pos, vec vel, u32 type) {
		animal *a = animalNew(pos, type, -1);
		if (a == nullptr) return a;
		a->vel  = vel;
		a->gvel = vec{vel.x, 0.f, vel.z};
		return a;
	};
	auto randVel = [] {
		const u32 r = rngNext();
		return vec{float(int(r & 63) - 32) / 512.f, 0.f, float(int((r >> 6) & 63) - 32) / 512.f};
	};
	auto randType = [](u32 i) { return i % 11 == 0 ? ANIMAL_GUARDIAN : i % 5 == 0 ? ANIMAL_WEREBUNNY : ANIMAL_BUNNY; };
	// Standing on the ground wherever it is, some of them about to die of hunger, tiredness or wounds.
	for (u32 i = 0; i < 1200; i++) {
		const u32 r = rngNext();
		const int x = LO + int(r % SPAN), z = LO + int((r >> 12) % SPAN), y = surfaceAt(x, z);
		if (y < 280) continue;   // none falls into the chungus below the yard
		animal *a = place(vec{float(x) + 0.5f, float(y) + 1.5f, float(z) + 0.5f}, randVel(), randType(i));
		if (a == nullptr) continue;
		if (i % 97 == 0) a->hunger = 1;
		if (i % 89 == 0) a->sleepy = 1;
		if (i % 83 == 0) a->health = 1;
	}
	// In the air, falling, too high to leave the spawn area.
	for (u32 i = 0; i < 300; i++) {
		const u32 r = rngNext();
		place(vec{float(LO + int(r % SPAN)) + 0.25f, float(320 + int((r >> 10) % 700)), float(LO + int((r >> 20) % SPAN)) + 0.75f},
		      randVel(), randType(i));
	}
	// Walking out of the spawn area into chunguses nobody has made yet, on all four sides and below.
	for (u32 i = 0; i < 40; i++) {
		const float t = float(LO + 100 + int(i) * 13) + 0.5f, y = 600.5f + float(i);
		place(vec{float(LO) + 0.2f, y, t}, vec{-0.05f, -0.01f, 0.f}, randType(i));
		place(vec{float(LO + SPAN) - 0.2f, y, t}, vec{0.05f, -0.01f, 0.f}, randType(i));
		place(vec{t, y, float(LO) + 0.2f}, vec{0.f, -0.01f, -0.05f}, randType(i));
		place(vec{t, y, float(LO + SPAN) - 0.2f}, vec{0.f, -0.01f, 0.05f}, randType(i));
		place(vec{t, 256.3f, t}, vec{0.f, -0.08f, 0.f}, randType(i));
	}
	// Standing in a walled yard whose floor lies just above the bottom of chungus (127, 1, 129): the ground
	// stops every look down before it reaches the chungus below, which nothing makes.
	for (int x = LO + 20; x < LO + 40; x++)
		for (int z = LO + 2 * 256 + 20; z < LO + 2 * 256 + 40; z++) {
			const bool wall = x == LO + 20 || x == LO + 39 || z == LO + 2 * 256 + 20 || z == LO + 2 * 256 + 39;
			for (int y = 257; y <= (wall ? 261 : 257); y++) bigchungusSetB(x, y, z, 3);
		}
	for (u32 i = 0; i < 30; i++) {
		animal *a = place(vec{float(LO + 22 + int(i % 6) * 3) + 0.5f, 258.5f, float(LO + 2 * 256 + 22 + int(i / 6) * 3) + 0.5f},
		                  randVel(), ANIMAL_BUNNY);
		a->flags &= (u8)~ANIMAL_F_AIRBORNE;
	}
	// Dropping out of the bottom of the world, and flying off its far edge.
	for (u32 i = 0; i < 8; i++) {
		place(vec{float(LO + 50 + int(i) * 7), 2.f, float(LO + 60)}, vec{0.f, -0.9f, 0.f}, ANIMAL_BUNNY);
		place(vec{65535.5f, 700.f, float(LO + 60 + int(i) * 7)}, vec{0.6f, 0.f, 0.f}, ANIMAL_BUNNY);
	}

	for (u32 t = 0; t < ticks; t++) worldTick();

	worldOutcome o{};
	for (u32 i = 0; i < animalCount; i++) {
		animalState s{};
		memcpy(s.bytes, &animalList[i], sizeof s.bytes);
		s.listed = animalList[i].bl != nullptr;
		o.animals.push_back(s);
	}
	o.count     = animalCount;
	o.firstFree = animalFirstFree;
	o.used      = animalUsedCount;
	o.rng       = RNGValue;
	o.chungi = tableContents();
	o.drops = drops;
	gameNativeServices = {};
	return o;
}

TEST(AnimalPassTest, FetchingAheadChangesNoResult) {
	const worldOutcome fetched = runWorld(false, 300);
	const worldOutcome plain   = runWorld(true, 300);

	// The run reached what it is for: chunguses made by probes beyond the 27 generated, deaths, survivors.
	EXPECT_GT(plain.chungi.size(), 27u);
	EXPECT_GT(plain.drops.size(), 10u);
	EXPECT_GT(plain.used, 500u);

	EXPECT_EQ(fetched.count, plain.count);
	EXPECT_EQ(fetched.firstFree, plain.firstFree);
	EXPECT_EQ(fetched.used, plain.used);
	EXPECT_EQ(fetched.rng, plain.rng);
	EXPECT_EQ(fetched.chungi, plain.chungi);
	ASSERT_EQ(fetched.drops.size(), plain.drops.size());
	for (size_t i = 0; i < plain.drops.size(); i++) {
		EXPECT_EQ(memcmp(&fetched.drops[i].pos, &plain.drops[i].pos, sizeof(vec)), 0) << "drop " << i;
		EXPECT_EQ(fetched.drops[i].id, plain.drops[i].id) << "drop " << i;
		EXPECT_EQ(fetched.drops[i].amount, plain.drops[i].amount) << "drop " << i;
	}
	ASSERT_EQ(fetched.animals.size(), plain.animals.size());
	u32 differing = 0;
	for (size_t i = 0; i < plain.animals.size(); i++) {
		const bool same = memcmp(fetched.animals[i].bytes, plain.animals[i].bytes, sizeof plain.animals[i].bytes) == 0 &&
		                  fetched.animals[i].listed == plain.animals[i].listed;
		if (!same && differing++ < 5) ADD_FAILURE() << "animal slot " << i << " differs";
	}
	EXPECT_EQ(differing, 0u);
}

// 27 chunguses in the place of the spawn area, left empty, and one animal at a time: generating ahead makes
// exactly the chungus its probes are about to reach, and nothing for an animal whose probes stay where the
// world is made.
TEST(AnimalPassTest, GeneratingAheadMakesWhatTheProbesAreAboutToReach) {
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
		worldStartup(0x5eed);
		for (int x = 127; x <= 129; x++)
			for (int y = 1; y <= 3; y++)
				for (int z = 127; z <= 129; z++) world.chungi[x][y][z] = chungusNew(u8(x), u8(y), u8(z));
		const std::vector<u32> spawn = tableContents();
		animalListReset();
		animalPassesReset();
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

}   // namespace
