// Block mining with joined clients: damage over ticks and its decay, shared entries, the full list, what
// breaking and other removals drop, and what the clients are told; item drops' priority lists and removals.
#include "tests/support/net_fixture.h"

#include "common/game/block.h"
#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "server/sim/itemdrop.h"
#include "server/sim/mining.h"

#include <map>

namespace {

constexpr u16 TOOL = 400;   // an item type that breaks anything in one tick

struct MiningTest : NetTest {
	testClient a, b;
	int X = 0, Y = 0, Z = 0;   // a block beside the spawn, in the sky where nothing else is
	void SetUp() override {
		NetTest::SetUp();
		itemTypeInit();
		blockTypeInit();
		for (i16 &d : itemTypes[TOOL - ITEM_ID_FIRST].damage) d = 30000;
		ASSERT_EQ(join(&a, "Al"), 0);
		ASSERT_EQ(join(&b, "Bea"), 1);
		a.answerPing = b.answerPing = false;
		X = world.spawn[0] + 3, Y = world.spawn[1], Z = world.spawn[2];
		for (u32 s = 0; s < 2; s++) {
			clients[s].character->pos = {float(X), float(Y + 1), float(Z)};
			aim(s, -1, -1, -1);
		}
		drain();
	}
	void drain() {
		pump({&a, &b}, 3);
		a.inbox.clear();
		b.inbox.clear();
	}
	static void aim(u32 slot, int x, int y, int z) {
		character *c       = clients[slot].character;
		c->miningTarget[0] = x, c->miningTarget[1] = y, c->miningTarget[2] = z;
	}
	static void hold(u32 slot, u16 id) {
		character *c                 = clients[slot].character;
		c->activeItem                = 0;
		c->inventory[0]              = {id, 1};
	}
	// The items lying in the world, id -> total amount.
	static std::map<u16, int> drops() {
		std::map<u16, int> out;
		for (u32 i = 0; i < itemDropCount; i++)
			if (itemDropList[i].ent != nullptr) out[itemDropList[i].itm.ID] += itemDropList[i].itm.amount;
		return out;
	}
	template <class M> static std::vector<M> of(testClient *t, u8 type) {
		std::vector<M> out;
		for (const testClientMsg &m : t->inbox) {
			if (m.type != type) continue;
			M v;
			if (msgRead(packet{m.type, uint32_t(m.payload.size()), m.payload.data(), PACKET_TO_CLIENT}, &v)) out.push_back(v);
		}
		return out;
	}
};

TEST_F(MiningTest, StoneBreaksAfter1001TicksAndAPauseCostsAThirtySecondOfItsHealth) {
	bigchungusSetB(X, Y, Z, 3);
	aim(0, X, Y, Z);
	for (int t = 0; t < 100; t++) blockMiningUpdateAll();
	ASSERT_EQ(blockMiningCount, 1u);
	EXPECT_EQ(blockMiningList[0].damage, 100);
	aim(0, -1, -1, -1);
	blockMiningUpdateAll();
	EXPECT_EQ(blockMiningList[0].damage, 100 - 31);
	aim(0, X, Y, Z);
	for (int t = 0; t < 931; t++) blockMiningUpdateAll();
	EXPECT_EQ(blockMiningList[0].damage, 1000);
	EXPECT_EQ(worldGetB(X, Y, Z), 3);   // health 1000 is not below 1000
	blockMiningUpdateAll();
	EXPECT_EQ(worldGetB(X, Y, Z), 0);
	EXPECT_EQ(blockMiningCount, 0u);
	EXPECT_EQ(drops(), (std::map<u16, int>{{3, 1}}));

	// Both players and every other client hear of it: the break, then the empty list.
	pump({&a, &b}, 3);
	for (testClient *t : {&a, &b}) {
		const auto mined = of<msgMineBlock>(t, MSG_MINE_BLOCK);
		ASSERT_EQ(mined.size(), 1u);
		EXPECT_EQ(mined[0], (msgMineBlock{u16(X), u16(Y), u16(Z), 3, 0}));
		const auto cracks = of<msgBlockMiningUpdate>(t, MSG_BLOCK_MINING_UPDATE);
		ASSERT_EQ(cracks.size(), 1u);
		EXPECT_EQ(cracks[0], (msgBlockMiningUpdate{0, 0, 0, 0, 10, 0}));
	}
	// The drop is queued for both clients' next synchronisation.
	for (u32 s = 0; s < 2; s++) EXPECT_GE(clients[s].itemDropPriorityCount, 1u);
}

TEST_F(MiningTest, TwoPlayersAddToOneEntryAndUnattendedDamageDecaysAway) {
	bigchungusSetB(X, Y, Z, 1);   // Dirt, health 200: decays by 6 a tick
	aim(0, X, Y, Z);
	aim(1, X, Y, Z);
	hold(1, 300);                 // an item type's dirt damage, 1 by default
	itemTypes[300 - ITEM_ID_FIRST].damage[BLOCK_CAT_DIRT] = 5;
	blockMiningUpdateAll();
	ASSERT_EQ(blockMiningCount, 1u);
	EXPECT_EQ(blockMiningList[0].damage, 6);
	aim(0, -1, -1, -1);
	aim(1, -1, -1, -1);
	blockMiningUpdateAll();
	EXPECT_EQ(blockMiningCount, 0u);   // 6 - 6 is below 1
	EXPECT_EQ(worldGetB(X, Y, Z), 1);
}

TEST_F(MiningTest, MinersOfAirOrOutsideTheWorldStopAndAFullListLosesNewHits) {
	struct Row {
		int x, y, z;
	} rows[] = {{X, Y + 5, Z}, {X, 32768, Z}, {65536, Y, Z}, {X, Y, 70000}};
	for (const Row &r : rows) {
		aim(0, r.x, r.y, r.z);
		blockMiningUpdateAll();
		EXPECT_EQ(clients[0].character->miningTarget[0], -1) << r.x << " " << r.y << " " << r.z;
		EXPECT_EQ(blockMiningCount, 0u);
	}
	for (u32 i = 0; i < BLOCK_MINING_MAX; i++) blockMiningList[i] = {u16(i), 5, 5, 30000, 3, 0};
	blockMiningCount = BLOCK_MINING_MAX;
	bigchungusSetB(X, Y, Z, 3);
	aim(0, X, Y, Z);
	blockMiningUpdateAll();
	EXPECT_EQ(blockMiningCount, BLOCK_MINING_MAX);
	for (u32 i = 0; i < blockMiningCount; i++) EXPECT_FALSE(blockMiningList[i].x == X && blockMiningList[i].y == Y);
}

TEST_F(MiningTest, BreakingAndOtherRemovalsDropByTheBlock) {
	struct Row {
		const char *what;
		u8 block;
		u8 left;                     // what the cell holds after mining
		std::map<u16, int> mined;    // drops of breaking it by mining
		std::map<u16, int> removed;  // drops of removing it any other way
	} rows[] = {
	    {"Grass", 2, 1, {{292, 1}}, {{1, 1}}},
	    {"Dry Grass", 8, 1, {{293, 1}}, {{1, 1}}},
	    {"Roots", 7, 1, {{10, 1}}, {}},
	    {"Stone", 3, 0, {{3, 1}}, {{3, 1}}},
	    {"Boards", 17, 0, {{17, 1}}, {{17, 1}}},
	};
	for (const Row &r : rows) {
		itemDropServerReset();
		bigchungusSetB(X, Y, Z, r.block);
		hold(0, TOOL);
		aim(0, X, Y, Z);
		blockMiningUpdateAll();
		aim(0, -1, -1, -1);
		EXPECT_EQ(worldGetB(X, Y, Z), r.left) << r.what;
		EXPECT_EQ(drops(), r.mined) << r.what;

		itemDropServerReset();
		bigchungusSetB(X, Y, Z, r.block);
		worldBoxMine(X, Y, Z, 1, 1, 1);
		EXPECT_EQ(worldGetB(X, Y, Z), 0) << r.what;
		EXPECT_EQ(drops(), r.removed) << r.what;
	}
	// Leaves give a pear one time in eight, and nothing else.
	itemDropServerReset();
	for (int i = 0; i < 80; i++) blockMiningDropItemsPos(X, Y, Z, 11);
	const auto pears = drops();
	ASSERT_EQ(pears.size(), 1u);
	EXPECT_GT(pears.at(258), 2);
	EXPECT_LT(pears.at(258), 25);
	// Every drop lies a quarter block into the cell, up to half a block across (a quarter up).
	for (u32 i = 0; i < itemDropCount; i++) {
		const vec p = itemDropList[i].ent->pos;
		EXPECT_TRUE(p.x >= X + 0.25f && p.x <= X + 0.75f && p.y >= Y + 0.25f && p.y <= Y + 0.5f && p.z >= Z + 0.25f &&
		            p.z <= Z + 0.75f)
		    << p.x - X << " " << p.y - Y << " " << p.z - Z;
	}
}

TEST_F(MiningTest, SphereMiningDropsEveryBlockItRemoves) {
	for (int dx = -2; dx <= 2; dx++)
		for (int dy = -2; dy <= 2; dy++)
			for (int dz = -2; dz <= 2; dz++) bigchungusSetB(X + 10 + dx, Y + dy, Z + dz, 3);
	itemDropServerReset();
	bigchungusBoxMineSphere(X + 10, Y, Z, 2);
	EXPECT_EQ(drops(), (std::map<u16, int>{{3, 27}}));
	EXPECT_EQ(worldGetB(X + 12, Y, Z), 3);
}

TEST_F(MiningTest, NewDropsAreQueuedOnceForEveryPlayingClientAndRemovalsBroadcast) {
	const i32 i = itemDropNewP({float(X), float(Y + 1), float(Z)}, {3, 2});
	ASSERT_GE(i, 0);
	addPriorityItemDrop(static_cast<u32>(i));   // already queued: not twice
	for (u32 s = 0; s < 2; s++) {
		ASSERT_EQ(clients[s].itemDropPriorityCount, 1u);
		EXPECT_EQ(clients[s].itemDropPriority[0], i);
	}
	for (u32 k = 0; k < 200; k++) addPriorityItemDrop(1000 + k);
	EXPECT_EQ(clients[0].itemDropPriorityCount, 128u);

	itemDropDel(static_cast<u32>(i));
	pump({&a, &b}, 3);
	for (testClient *t : {&a, &b}) {
		const auto gone = of<msgItemDropUpdate>(t, MSG_ITEM_DROP_UPDATE);
		ASSERT_EQ(gone.size(), 1u);
		EXPECT_EQ(gone[0].index, i);
		EXPECT_EQ(gone[0].itm.ID, 0);
		EXPECT_EQ(gone[0].pos.x, -1.f);
	}
}

TEST_F(MiningTest, TheSynchronisationSendsEveryEntryOrTheEmptyListOnItsPasses) {
	blockMiningList[0] = {1, 2, 3, 40, 3, 0};
	blockMiningList[1] = {4, 5, 6, 50, 1, 0};
	blockMiningCount   = 2;
	blockMiningSyncPlayer(0);
	blockMiningCount         = 0;
	clients[0].syncCount = 5;
	blockMiningSyncPlayer(0);
	clients[0].syncCount = 262;
	blockMiningSyncPlayer(0);
	pump({&a, &b}, 3);
	const auto got = of<msgBlockMiningUpdate>(&a, MSG_BLOCK_MINING_UPDATE);
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[0], (msgBlockMiningUpdate{1, 2, 3, 40, 0, 2}));
	EXPECT_EQ(got[1], (msgBlockMiningUpdate{4, 5, 6, 50, 1, 2}));
	EXPECT_EQ(got[2], (msgBlockMiningUpdate{0, 0, 0, 0, 10, 0}));
	EXPECT_TRUE(of<msgBlockMiningUpdate>(&b, MSG_BLOCK_MINING_UPDATE).empty());
}

}   // namespace
