// Fires: merging additions, the update's fuel, oxygen and block damage, what burnt blocks become,
// spreading with and without wind, strong fires exploding, the full pool, and a grass fire's whole life.
#include "tests/server/sim/violence_fixture.h"

#include "common/game/blockid.h"
#include "common/game/messages.h"

#include <map>
#include <set>

using namespace violence;

namespace {

TEST_F(ViolenceWorld, AdditionsMergeIntoTheCellsFireCappedAt1024AndNeverLowerIt) {
	struct Case {
		i32 start, add, want;
	} cases[] = {
	    {0, 8, 8}, {2000, 8, 2000}, {1020, 8, 1024}, {100, 32767, 1024}, {-128, 8, -120}, {500, -600, 500},
	    {30000, 30000, 30000},
	};
	int k = 0;
	for (const Case &c : cases) {
		const u16 x = u16(MX + k++), y = u16(MY), z = u16(MZ);
		fireNew(x, y, z, 0);
		const i32 i = fireAt(x, y, z);
		ASSERT_GE(i, 0);
		fireList[i].strength = i16(c.start);
		fireNew(x, y, z, c.add);
		EXPECT_EQ(fireAt(x, y, z), i) << "one fire per cell";
		EXPECT_EQ(fireList[i].strength, c.want) << c.start << " + " << c.add;
	}
	EXPECT_EQ(fireCount, u32(k));
	fireNew(10, 32768, 10, 8);   // above the world
	fireNew(10, 65535, 10, 8);
	EXPECT_EQ(fireCount, u32(k));
	const fire &f = fireList[0];
	EXPECT_EQ(f.oxygen, 8);
	EXPECT_EQ(f.blockDmg, 0);
}

TEST_F(ViolenceWorld, CoalWithPlentyOfAirGainsOneAnUpdateThenBurnsAwayAndTheFireStarves) {
	set(MX, MY, MZ, BLOCK_COAL);   // a lone block in the air
	fireNew(MX, MY, MZ, 50);
	const i32 i = fireAt(MX, MY, MZ);
	for (int u = 1; u <= 100; u++) {
		fireRound();
		ASSERT_EQ(fireList[i].strength, 50 + u) << "update " << u;   // 4 burnt - 2 - 1
		ASSERT_EQ(fireList[i].blockDmg, 4 * u);
	}
	EXPECT_EQ(fireList[i].oxygen, 64);
	// The coal's fire health is 4000: at 1000 updates it is burnt through.
	fireList[i].blockDmg = 3990;
	fireRound();
	fireRound();
	EXPECT_EQ(worldGetB(MX, MY, MZ), BLOCK_COAL);
	fireRound();
	EXPECT_EQ(worldGetB(MX, MY, MZ), 0);
	EXPECT_EQ(fireList[i].blockDmg, 0);
	// In the air the fire only loses: 1 burnt - 2 - 1 an update, and it finally goes.
	const i32 s = fireList[i].strength;
	fireRound();
	EXPECT_EQ(fireList[i].strength, s - 2);
	for (int u = 0; u < 200 && fireCount > 0; u++) fireRound();
	EXPECT_EQ(fireCount, 0u);
	EXPECT_EQ(fireAt(MX, MY, MZ), -1);
}

TEST_F(ViolenceWorld, BurntBlocksBecomeDirtOrAir) {
	struct Case {
		u8 block, after;
	} cases[] = {
	    {BLOCK_GRASS, BLOCK_DIRT},       {BLOCK_ROOTS, BLOCK_DIRT}, {BLOCK_DRY_GRASS, BLOCK_DIRT},
	    {BLOCK_OAK_LOG, 0},              {BLOCK_OAK_LEAVES, 0},     {BLOCK_DIRT, 0},
	    {BLOCK_STONE, 0},
	};
	int k = 0;
	for (const Case &c : cases) {
		const int x = MX - 60 + 8 * k++;
		set(x, MY, MZ, c.block);
		fireNew(u16(x), MY, MZ, 64);
		fire &f    = fireList[fireAt(x, MY, MZ)];
		f.blockDmg = i16(blocks[c.block].fireHealth - 1);
	}
	fireRound();
	k = 0;
	for (const Case &c : cases) EXPECT_EQ(worldGetB(MX - 60 + 8 * k++, MY, MZ), c.after) << blocks[c.block].name;
}

TEST_F(ViolenceWorld, BurnRates) {
	struct Case {
		u8 block;
		i32 rate;
	} cases[] = {{0, 1},          {BLOCK_GRASS, 4},       {BLOCK_COAL, 4},        {BLOCK_OAK_LOG, 4}, {BLOCK_BOARDS, 4},
	             {BLOCK_ROOTS, 4}, {BLOCK_OAK_LEAVES, 6}, {BLOCK_DRY_GRASS, 6}, {BLOCK_DIRT, 1},    {BLOCK_STONE, 1}};
	for (const Case &c : cases) EXPECT_EQ(fireBurnRate(c.block), c.rate) << int(c.block);
}

// Offsets from (MX, MY, MZ) of the fires a strong fire in solid stone spreads to in 400 steps.
std::map<int, int> spreadOffsetsX(vec wind, std::set<int> *ys) {
	for (int x = -4; x <= 4; x++)
		for (int y = -4; y <= 4; y++)
			for (int z = -4; z <= 4; z++) set(MX + x, MY + y, MZ + z, BLOCK_STONE);
	windVel = wind;
	fireUpdateAll();   // takes the wind offsets
	fireNew(MX, MY, MZ, 8);
	std::map<int, int> xs;
	for (int k = 0; k < 400; k++) {
		fireList[0].strength = 2000;
		fireSpread(0);
	}
	for (u32 i = 1; i < fireCount; i++) {
		xs[fireList[i].x - MX]++;
		ys->insert(fireList[i].y - MY);
	}
	return xs;
}

TEST_F(ViolenceWorld, SpreadIsCentredOnTheFireWithoutWindAndDriftsDownwind) {
	std::set<int> ys;
	auto calm = spreadOffsetsX(vecZero(), &ys);
	ASSERT_GT(fireCount, 20u);
	EXPECT_EQ(calm.begin()->first, -2);
	EXPECT_EQ(calm.rbegin()->first, 2);
	EXPECT_TRUE(calm.count(-1) && calm.count(1));
	EXPECT_EQ(*ys.rbegin(), 2);

	// A fresh world: the same spread under a wind towards +x.
	worldStartup(0x1234, false);
	reset();
	std::set<int> windYs;
	auto windy = spreadOffsetsX(vec{0.01f, 0.f, 0.f}, &windYs);
	ASSERT_GT(fireCount, 20u);
	EXPECT_EQ(windy.begin()->first, -1);
	EXPECT_EQ(windy.rbegin()->first, 3);
	auto mean = [](const std::map<int, int> &m) {
		double sum = 0, n = 0;
		for (auto [x, c] : m) sum += x * c, n += c;
		return sum / n;
	};
	EXPECT_NEAR(mean(calm), 0.0, 0.3);
	EXPECT_NEAR(mean(windy), 1.0, 0.3) << "the targets lie one cell downwind";
	EXPECT_EQ(windFireOffX, 1);
	EXPECT_EQ(windFireOffY, 0);
	EXPECT_EQ(windFireOffZ, 0);
}

TEST_F(ViolenceWorld, AFullPoolOverwritesARandomFireAndTakesItsBeingListEntryAlong) {
	// Every slot in use, each fire registered in its cell.
	for (u32 i = 0; i < FIRE_MAX; i++) {
		const u32 s = fireNewSlot();
		fireList[s] = fire{u16(X0 + (i & 127)), u16(Y0 + (i >> 7)), u16(MZ), 9, 0, 8, nullptr};
		fireList[s].bl = beingListUpdate(nullptr, beingNew(BEING_FIRE, s));
	}
	ASSERT_EQ(fireCount, FIRE_MAX);
	const u32 used = beingListEntryUsed();
	RNGValue       = 77;
	const u32 victim = [] {
		const u64 keep = RNGValue;
		const u32 v    = rngNext() & (FIRE_MAX - 1);
		RNGValue       = keep;
		return v;
	}();
	const fire old = fireList[victim];
	place(CX + 1, CY, CZ);   // the new fire's cell has a list of its own
	fireNew(u16(MX + 256), u16(MY), u16(MZ), 8);
	EXPECT_EQ(fireCount, FIRE_MAX);
	EXPECT_EQ(fireAt(MX + 256, MY, MZ), i32(victim));
	EXPECT_EQ(fireAt(old.x, old.y, old.z), -1) << "the old cell no longer lists the slot";
	// Exactly one being was moved, so the pool did not grow by a leaked entry.
	EXPECT_LE(beingListEntryUsed(), used + 1);
	u32 listed = 0;
	for (const beingListEntry *e = beingListGet(old.x, old.y, old.z)->first; e; e = e->next)
		for (being b : e->ID) listed += b == beingNew(BEING_FIRE, victim);
	EXPECT_EQ(listed, 0u);
}

TEST_F(ViolenceWorld, AGrassFireSpreadsOverTheMeadowBurnsItToDirtAndDiesOut) {
	for (int x = -3; x <= 3; x++)
		for (int z = -3; z <= 3; z++) set(MX + x, MY, MZ + z, BLOCK_GRASS);
	fireNew(MX, MY, MZ, 1024);
	u32 most = 0;
	std::set<std::pair<int, int>> burning;
	int rounds = 0;
	for (; rounds < 5000 && fireCount > 0; rounds++) {
		fireRound();
		most = std::max(most, fireCount);
		for (u32 i = 0; i < fireCount; i++) burning.insert({fireList[i].x - MX, fireList[i].z - MZ});
	}
	EXPECT_EQ(fireCount, 0u) << "after " << rounds << " updates";
	EXPECT_GT(most, 5u);
	EXPECT_GT(burning.size(), 5u);
	EXPECT_EQ(worldGetB(MX, MY, MZ), BLOCK_DIRT);
	for (auto [x, z] : burning)
		if (x >= -3 && x <= 3 && z >= -3 && z <= 3) {
			EXPECT_NE(worldGetB(MX + x, MY, MZ + z), BLOCK_GRASS) << x << "," << z;
		}
}

TEST_F(ViolenceNet, StrongFiresExplodeAndEveryChangeIsBroadcast) {
	fireNew(MX, MY, MZ, 64);
	auto news = take<msgFireUpdate>(&b, MSG_FIRE_UPDATE);
	ASSERT_EQ(news.size(), 1u);
	EXPECT_EQ(news[0], (msgFireUpdate{0, 1, u16(MX), u16(MY), u16(MZ), 64}));

	struct Case {
		i16 strength;
		u16 msgStrength;   // explosion strength x 256
		i32 after;         // strength - 2, + 1 burnt in air, - 1, - the explosion's cost
	} cases[] = {{9000, 128, 9000 - 2 - 1024}, {3000, 76, 3000 - 2 - 512}, {2000, 0, 2000 - 2}};
	for (const Case &c : cases) {
		fireList[0].strength = c.strength;
		projectileServerReset();
		RNGValue = 5;
		fireUpdateCounter = 0;
		fireUpdateAll();
		auto ex = take<msgExplode>(&a, MSG_EXPLODE);
		if (c.msgStrength == 0) {
			EXPECT_TRUE(ex.empty());
			EXPECT_EQ(serverProjectiles(), 0u);
			continue;
		}
		ASSERT_EQ(ex.size(), 1u) << c.strength;
		EXPECT_EQ(ex[0].strength, c.msgStrength);
		EXPECT_EQ(ex[0].style, 0);
		EXPECT_LE(std::abs(ex[0].pos.x - MX), 4.f);
		EXPECT_EQ(serverProjectiles(), 1u) << "one flame";
		// Spreading in air costs nothing here (no solid neighbours), so only the explosion's price shows.
		EXPECT_EQ(fireList[0].strength, c.after) << c.strength;
	}

	// A fire that dies: the emptied last slot and the fire moved into the hole both go out.
	fireNew(MX + 5, MY, MZ, 8);
	fireList[0].strength = 1;
	take<msgFireUpdate>(&a, MSG_FIRE_UPDATE);
	fireUpdateCounter = 0;
	fireUpdateAll();
	auto ups = take<msgFireUpdate>(&a, MSG_FIRE_UPDATE);
	ASSERT_EQ(ups.size(), 2u);
	EXPECT_EQ(ups[0].index, 1);
	EXPECT_EQ(ups[0].count, 1);
	EXPECT_EQ(ups[1].index, 0);
	EXPECT_EQ(ups[1].count, 1);
	EXPECT_EQ(ups[1].x, u16(MX + 5));
	EXPECT_EQ(fireAt(MX + 5, MY, MZ), 0);
}

TEST_F(ViolenceNet, BurntBlocksAreAnnouncedAsMinedByFire) {
	set(MX, MY, MZ, BLOCK_OAK_LOG);
	fireNew(MX, MY, MZ, 64);
	fireList[0].blockDmg = i16(blocks[BLOCK_OAK_LOG].fireHealth - 1);
	fireUpdateAll();
	for (testClient *t : {&a, &b}) {
		auto mined = take<msgMineBlock>(t, MSG_MINE_BLOCK);
		ASSERT_EQ(mined.size(), 1u);
		EXPECT_EQ(mined[0], (msgMineBlock{u16(MX), u16(MY), u16(MZ), BLOCK_OAK_LOG, 1}));
	}
}

}   // namespace
