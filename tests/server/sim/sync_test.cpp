// The synchronisation pass of one client: the other players, the empty-pool updates and their cadence,
// the item-drop and animal windows with their ping-dependent budgets, projectiles, fires and throwables.
#include "tests/support/net_fixture.h"

#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"
#include "server/sim/sync.h"
#include "server/sim/tick.h"

#include <set>

namespace {

struct SyncTest : NetTest {
	testClient a, b;
	int sa = -1, sb = -1;
	void SetUp() override {
		NetTest::SetUp();
		entityReset();
		itemDropListReset();
		grenadeListReset();
		projectileListReset();
		fireListReset();
		throwableListReset();
		sa = join(&a, "Ann");
		sb = join(&b, "Bob");
		ASSERT_EQ(sa, 0);
		ASSERT_EQ(sb, 1);
		// The budgets read the time of the last pingPong, which the tests set themselves.
		a.answerPing = b.answerPing = false;
		drain();
	}
	void drain() {
		pump({&a, &b}, 3);
		a.inbox.clear();
		b.inbox.clear();
	}
	// Runs one synchronisation pass for slot s as a character update would, and returns what arrived.
	std::vector<testClientMsg> pass(int s) {
		testClient *t = s == sa ? &a : &b;
		clients[s].flags |= CLIENT_F_UPDATED;
		serverHandleEvents();
		for (int i = 0; i < 5; i++) {
			serverHandleEvents();
			testClientPoll(t, 2);
		}
		std::vector<testClientMsg> out(t->inbox.begin(), t->inbox.end());
		t->inbox.clear();
		return out;
	}
	template <class M> static std::vector<M> of(const std::vector<testClientMsg> &msgs, u8 type) {
		std::vector<M> out;
		for (const testClientMsg &m : msgs) {
			if (m.type != type) continue;
			M v;
			const packet p{m.type, uint32_t(m.payload.size()), m.payload.data(), PACKET_TO_CLIENT};
			if (msgRead(p, &v)) out.push_back(v);
		}
		return out;
	}
	static void itemDrops(u32 n) {
		for (u32 i = 0; i < n; i++) {
			itemDropList[i].ent = entityNew(vec{float(i), 1, 2}, vecZero());
			itemDropList[i].itm = {1, 1};
		}
		itemDropCount = n;
	}
};

TEST_F(SyncTest, OtherPlayersArriveWithTheirSlotAndTheHookForm) {
	character *ch = clients[sa].character;
	ch->pos       = vec{100, 200, 300};
	ch->rot       = vec{45, -10, 0};
	ch->hook      = characterHookOut;
	ch->hookPos   = vec{101, 202, 303};
	auto msgs     = pass(sb);
	auto ups      = of<msgCharacterUpdateToClient>(msgs, MSG_CHARACTER_UPDATE);
	ASSERT_EQ(ups.size(), 1u);   // the other player only, never the receiver itself
	EXPECT_EQ(ups[0].slot, u32(sa));
	EXPECT_EQ(ups[0].pos, (netVec{100, 200, 300}));
	EXPECT_EQ(ups[0].rot[0], 45.f);
	EXPECT_TRUE(ups[0].hookOut);
	EXPECT_EQ(ups[0].hookPos, (netVec{101, 202, 303}));
	for (const testClientMsg &m : msgs) {
		if (m.type == MSG_CHARACTER_UPDATE) {
			EXPECT_EQ(m.payload.size(), 76u);
		}
	}
	ch->hook = nullptr;
	msgs     = pass(sb);
	for (const testClientMsg &m : msgs) {
		if (m.type == MSG_CHARACTER_UPDATE) {
			EXPECT_EQ(m.payload.size(), 64u);
		}
	}
}

// Character updates as a client sends them: every one earns its sender a pass, and only its sender.
TEST_F(SyncTest, OnlyTheSenderOfACharacterUpdateIsSynchronised) {
	auto update = [](float x) {
		msgCharacterUpdateToServer m{};
		m.pos             = {x, 30000.f, 32800.f};
		m.hp              = 20;
		m.miningTarget[0] = m.miningTarget[1] = m.miningTarget[2] = 65535;
		return m;
	};
	auto count = [](const testClient &t, u8 type) {
		size_t n = 0;
		for (const testClientMsg &m : t.inbox) n += m.type == type;
		return n;
	};
	for (int i = 0; i < 5; i++) {
		ASSERT_TRUE(testClientSend(&a, update(32800.f + float(i))));
		pump({&a, &b}, 4);
	}
	EXPECT_EQ(count(a, MSG_ITEM_DROP_UPDATE), 5u);   // one pass per update
	EXPECT_EQ(count(b, MSG_ITEM_DROP_UPDATE), 0u);
	EXPECT_EQ(count(b, MSG_CHARACTER_UPDATE), 0u);   // Bob sends nothing, so hears nothing of Ann
	EXPECT_EQ(clients[sb].syncCount, 0u);
	b.inbox.clear();
	ASSERT_TRUE(testClientSend(&b, update(32900.f)));
	pump({&a, &b}, 4);
	auto ups = of<msgCharacterUpdateToClient>(std::vector<testClientMsg>(b.inbox.begin(), b.inbox.end()), MSG_CHARACTER_UPDATE);
	ASSERT_EQ(ups.size(), 1u);
	EXPECT_EQ(ups[0].slot, u32(sa));
	EXPECT_EQ(ups[0].pos, (netVec{32804.f, 30000.f, 32800.f}));
	EXPECT_EQ(clients[sb].syncCount, 1u);
}

TEST_F(SyncTest, EmptyPoolsSendZeroUpdatesOnTheirPasses) {
	// Over 300 passes: item drops, animals, fires and throwables every pass; grenades on passes 22 and
	// 278; the mining list (index 10) on passes 6 and 262.
	std::map<u8, std::vector<u32>> passesOf;
	for (u32 k = 0; k < 300; k++) {
		ASSERT_EQ(clients[sa].syncCount, k);
		for (const testClientMsg &m : pass(sa)) {
			const std::vector<u8> zero(m.payload.size(), 0);
			if (m.type == MSG_BLOCK_MINING_UPDATE) {
				msgBlockMiningUpdate u;
				const packet p{m.type, uint32_t(m.payload.size()), m.payload.data(), PACKET_TO_CLIENT};
				ASSERT_TRUE(msgRead(p, &u));
				EXPECT_EQ(u, (msgBlockMiningUpdate{0, 0, 0, 0, 10, 0}));
			} else if (m.type != MSG_KEEPALIVE && m.type != MSG_PING_PONG && m.type != MSG_CHARACTER_UPDATE) {
				EXPECT_EQ(m.payload, zero) << int(m.type);
			}
			passesOf[m.type].push_back(k);
		}
	}
	for (u8 t : {MSG_ITEM_DROP_UPDATE, MSG_ANIMAL_SYNC, MSG_FIRE_UPDATE, MSG_THROWABLE_UPDATE})
		EXPECT_EQ(passesOf[t].size(), 300u) << int(t);
	EXPECT_EQ(passesOf[MSG_GRENADE_UPDATE], (std::vector<u32>{22, 278}));
	EXPECT_EQ(passesOf[MSG_BLOCK_MINING_UPDATE], (std::vector<u32>{6, 262}));
	EXPECT_TRUE(passesOf[MSG_PROJECTILE_UPDATE].empty());
	EXPECT_EQ(clients[sa].syncCount, 300u);
}

TEST_F(SyncTest, ItemDropWindowGrowsWhilePingsAreFreshAndHalvesWhenStale) {
	itemDrops(40);
	itemDropList[7].ent = nullptr;   // a slot without an entity is skipped
	clients[sa].lastPing = i64(netfix::clockMs);
	struct Pass {
		bool fresh;
		std::vector<u16> sent;
		u32 budgetAfter;
	} passes[] = {
	    {true, {0}, 3},                                         // budget 1 at accept
	    {true, {1, 2, 3}, 5},
	    {true, {4, 5, 6, 8}, 7},                                // 7 has no entity
	    {true, {9, 10, 11, 12, 13, 14, 15}, 9},
	    {true, {16, 17, 18, 19, 20, 21, 22, 23, 24}, 11},
	    {true, {25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35}, 13},
	    {true, {36, 37, 38, 39}, 15},                           // the window ends at the count; the cursor wraps
	    {false, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14}, 7},
	    {false, {15, 16, 17, 18, 19, 20, 21}, 3},
	    {false, {22, 23, 24}, 2},
	    {false, {25, 26}, 2},
	};
	for (const Pass &p : passes) {
		clients[sa].lastPing = p.fresh ? i64(netfix::clockMs) - 19 : i64(netfix::clockMs) - 20;
		auto got             = of<msgItemDropUpdate>(pass(sa), MSG_ITEM_DROP_UPDATE);
		std::vector<u16> idx;
		for (auto &m : got) {
			idx.push_back(m.index);
			EXPECT_EQ(m.count, 40);
		}
		EXPECT_EQ(idx, p.sent);
		EXPECT_EQ(clients[sa].itemDropBudget, p.budgetAfter);
	}
	// Queued drops go first, the queue empties, and an index past the count is skipped.
	clients[sa].itemDropPriority[0]    = 30;
	clients[sa].itemDropPriority[1]    = 99;
	clients[sa].itemDropPriorityCount  = 2;
	auto got                            = of<msgItemDropUpdate>(pass(sa), MSG_ITEM_DROP_UPDATE);
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[0].index, 30);
	EXPECT_EQ(got[0].pos, (netVec{30, 1, 2}));
	EXPECT_EQ(got[1].index, 27);
	EXPECT_EQ(clients[sa].itemDropPriorityCount, 0u);
}

TEST_F(SyncTest, AnimalWindowsWrapAndTheirBudgetFollowsThePing) {
	animalCount = 10;
	for (u32 i = 0; i < 10; i++) {
		animalList[i]      = animal{};
		animalList[i].type = ANIMAL_BUNNY;
		animalList[i].pos  = vec{128 * 256 + 8.f, 120 * 256 + 9.f, 128 * 256 + 8.f};
		// Animals 0, 3, 6, 9 are near slot 0.
		animalList[i].clientsNear = (i % 3 == 0) ? 1 : 0;
	}
	clients[sa].animalFarCursor = 8;
	struct Pass {
		bool fresh;
		std::vector<u16> sent;   // far ones first, then near ones
		i32 budgetAfter;
	} passes[] = {
	    {true, {8, 1, 0, 3}, 4},                  // budget 1: two of each; the far cursor wraps past 9
	    {true, {2, 4, 5, 7, 8, 6, 9, 0, 3, 6}, 5},   // budget 4 sends five far, then near five with wrapping
	    {false, {1, 2, 4, 5, 7, 8, 9, 0, 3, 6, 9, 0}, 4},
	};
	for (const Pass &p : passes) {
		clients[sa].lastPing = p.fresh ? i64(netfix::clockMs) - 49 : i64(netfix::clockMs) - 1000;
		std::vector<u16> idx;
		for (auto &m : of<msgAnimalSync>(pass(sa), MSG_ANIMAL_SYNC)) idx.push_back(m.index);
		EXPECT_EQ(idx, p.sent);
		EXPECT_EQ(clients[sa].animalBudget, p.budgetAfter);
	}
}

TEST_F(SyncTest, ProjectilesFiresAndThrowablesInTheirSlices) {
	// Projectiles: 256 slots per pass from the cursor on, wrapping from 8191 to 0; only live ones.
	projectileList[8191].style = PROJ_BLASTER;
	projectileList[5].style    = PROJ_FLAME;
	projectileList[300].style  = PROJ_PELLET;
	clients[sa].projectileCursor = 8000;
	std::vector<u16> proj;
	for (auto &m : of<msgProjectileUpdate>(pass(sa), MSG_PROJECTILE_UPDATE)) proj.push_back(m.index);
	EXPECT_EQ(proj, (std::vector<u16>{8191, 5}));
	EXPECT_EQ(clients[sa].projectileCursor, (8000u + 256) % 8192);

	// Three fires with the cursor at 2: fire 2, then the cursor wraps.
	fireCount = 3;
	for (u32 i = 0; i < 3; i++) fireList[i] = fire{u16(10 + i), 20, 30, i16(5 + i), 0, 0, nullptr};
	clients[sa].fireCursor = 2;
	auto fires             = of<msgFireUpdate>(pass(sa), MSG_FIRE_UPDATE);
	ASSERT_EQ(fires.size(), 1u);
	EXPECT_EQ(fires[0], (msgFireUpdate{2, 3, 12, 20, 30, 7}));
	EXPECT_EQ(clients[sa].fireCursor, 0u);

	// 40 throwables: phase 0 sends {0, 16, 32}, phase 1 {1, 17, 33}, ...
	for (u32 i = 0; i < 40; i++) {
		throwableList[i]          = throwable{};
		throwableList[i].ent      = entityNew(vec{float(i), 0, 0}, vecZero());
		throwableList[i].itm      = {300, 1};
		throwableList[i].nextFree = -1;
	}
	throwableCount              = 40;
	clients[sa].throwablePhase = 0;
	for (u16 phase = 0; phase < 3; phase++) {
		std::vector<u16> idx;
		for (auto &m : of<msgThrowableUpdate>(pass(sa), MSG_THROWABLE_UPDATE)) idx.push_back(m.index);
		EXPECT_EQ(idx, (std::vector<u16>{phase, u16(phase + 16), u16(phase + 32)}));
	}
}

}   // namespace

namespace {

// A minute of the tick's clock, injected: a player who joins then hears 15,000 ticks more than one who
// joined at its start.
u64 minuteNow = 5000000;
u64 minuteClock() { return minuteNow; }

TEST_F(NetTest, SetTimeAfterAMinuteIsFifteenThousandTicksLater) {
	tickReset();
	updateWorldClock = minuteClock;
	updateWorld();
	testClient a, b;
	ASSERT_EQ(join(&a, "Ann"), 0);
	msgSetTime first, later;
	ASSERT_TRUE(waitMsg({&a}, &a, MSG_SET_TIME, &first));
	for (int i = 0; i < 600; i++) {
		minuteNow += 100;
		updateWorld();
	}
	ASSERT_EQ(join(&b, "Bob"), 1);
	ASSERT_TRUE(waitMsg({&a, &b}, &b, MSG_SET_TIME, &later));
	EXPECT_EQ(later.gameTime - first.gameTime, 15000u);
	tickReset();
}

}   // namespace
