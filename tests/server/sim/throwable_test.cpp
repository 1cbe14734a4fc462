// The server's thrown items: clients throw and take them (throwableRecvUpdate), a spear sticks in wood
// and glances off stone, spinning and heavy items turn, and an item at rest becomes an item drop in the
// tick it stops, its removal sent to every client.
#include "tests/support/net_fixture.h"

#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/entity.h"
#include "common/game/gamenatives.h"
#include "common/game/itemdrop.h"
#include "server/sim/throwable.h"

#include <cmath>
#include <vector>

namespace {

struct droppedItem {
	vec pos;
	item itm;
	u32 count;   // throwableCount seen by the hook
	bool held;   // the throwable still had its entity
};
std::vector<droppedItem> drops;
u32 watched = 0;   // the slot whose freeing the hook checks

struct ThrowableTest : NetTest {
	testClient a, b;
	static constexpr int X = 130 * 256, Y = 2 * 256, Z = 130 * 256;
	void SetUp() override {
		NetTest::SetUp();
		const char *names[2] = {"Al", "Bea"};
		testClient *both[2]  = {&a, &b};
		for (int s = 0; s < 2; s++) ASSERT_EQ(join(both[s], names[s]), s);
		received(&a);   // the admission messages
		received(&b);
		blockTypeInit();
		drops.clear();
		gameNativeServices.itemDropNewP = [](vec p, item i) {
			drops.push_back({p, i, throwableCount, throwableList[watched].ent != nullptr});
		};
		chungus *c = chungusNew(130, 2, 130);
		world.chungi[130][2][130] = c;
		// A stone floor with its top at local y 10.
		for (int x = 0; x < 64; x++)
			for (int z = 0; z < 64; z++) chungusSetB(c, x, 10, z, BLOCK_STONE);
	}
	void TearDown() override {
		gameNativeServices.itemDropNewP = nullptr;
		NetTest::TearDown();
	}
	// Sent by the client of slot s over its connection, and handled.
	void send(int s, const msgThrowableUpdate &m) {
		ASSERT_TRUE(testClientSend(s == 0 ? &a : &b, m));
		pump({&a, &b}, 3);
	}
	std::vector<msgThrowableUpdate> received(testClient *t) {
		pump({&a, &b}, 3);
		std::vector<msgThrowableUpdate> out;
		for (const testClientMsg &m : t->inbox) {
			msgThrowableUpdate v;
			const packet p{m.type, uint32_t(m.payload.size()), m.payload.data(), PACKET_TO_CLIENT};
			if (m.type == MSG_THROWABLE_UPDATE && msgRead(p, &v)) out.push_back(v);
		}
		t->inbox.clear();
		return out;
	}
	// A throwable of itm at local (x, y, z) with velocity vel and flags.
	static u32 thrown(float x, float y, float z, vec vel, u8 flags, item itm = {257, 1}) {
		const i32 i = throwableNew(vec{X + x, Y + y, Z + z}, vecZero());
		EXPECT_GE(i, 0);
		throwableList[i].itm   = itm;
		throwableList[i].flags = flags;
		throwableList[i].ent->vel = vel;
		return u32(i);
	}
};

TEST_F(ThrowableTest, AThrowIsTakenFromTheSenderAndSentToEveryClient) {
	msgThrowableUpdate m{};
	m.damage  = 7;
	m.flags   = THROW_PIERCE;
	m.itm     = {257, 1};
	m.thrower = beingNew(BEING_CHARACTER, 0);   // names the other player: the sender counts
	m.pos     = {X + 5.f, Y + 20.f, Z + 5.f};
	m.vel     = {0.1f, 0.f, 0.f};
	m.yaw     = 30;
	m.pitch   = -10;
	send(1, m);
	ASSERT_EQ(throwableCount, 1u);
	const throwable &t = throwableList[0];
	ASSERT_NE(t.ent, nullptr);
	EXPECT_EQ(t.nextFree, -1);
	EXPECT_EQ(t.thrower, beingNew(BEING_CHARACTER, 1));
	EXPECT_EQ(t.damage, 7);
	EXPECT_EQ(t.ent->pos.y, Y + 20.f);
	EXPECT_EQ(t.ent->vel.x, 0.1f);
	EXPECT_EQ(t.ent->rot.x, 30.f);
	for (testClient *c : {&a, &b}) {
		auto ups = received(c);
		ASSERT_EQ(ups.size(), 1u);
		EXPECT_EQ(ups[0].index, 0);
		EXPECT_EQ(ups[0].count, 1);
		EXPECT_EQ(ups[0].itm.amount, 1);
		EXPECT_EQ(ups[0].thrower, beingNew(BEING_CHARACTER, 1));
	}

	// Requests that name nothing to throw, or no place, make nothing.
	struct Bad {
		const char *what;
		msgThrowableUpdate m;
	} bad[] = {{"empty", m}, {"no amount", m}, {"negative", m}, {"nan", m}, {"infinite speed", m}};
	bad[0].m.itm        = {0, 1};
	bad[1].m.itm.amount = 0;
	bad[2].m.itm.amount = -3;
	bad[3].m.pos.x      = NAN;
	bad[4].m.vel.y      = INFINITY;
	for (const Bad &r : bad) {
		send(0, r.m);
		EXPECT_EQ(throwableCount, 1u) << r.what;
	}
	EXPECT_TRUE(received(&a).empty());

	// A take outside the pool or of a free slot is ignored; a real one frees and tells everybody.
	msgThrowableUpdate del{};
	del.count = 1;
	del.index = 5;
	send(0, del);
	EXPECT_TRUE(received(&b).empty());
	del.index = 0;
	send(0, del);
	EXPECT_EQ(throwableList[0].ent, nullptr);
	EXPECT_EQ(throwableFirstFree, 0);
	for (testClient *c : {&a, &b}) {
		auto ups = received(c);
		ASSERT_EQ(ups.size(), 1u);
		EXPECT_EQ(ups[0].index, 0);
		EXPECT_EQ(ups[0].itm.amount, 0);
	}
	send(0, del);   // the same take again: the slot is free now
	EXPECT_TRUE(received(&a).empty());
}

TEST_F(ThrowableTest, ASpearInWoodSticksAndInStoneGlancesOn) {
	struct Row {
		u8 wall;
		bool sticks;
	} rows[] = {{BLOCK_OAK_LOG, true}, {BLOCK_BOARDS, true}, {BLOCK_DIRT, true}, {BLOCK_STONE, false}};
	for (const Row &r : rows) {
		SCOPED_TRACE(int(r.wall));
		throwableListReset();
		drops.clear();
		chungus *c = world.chungi[130][2][130];
		for (int y = 11; y < 20; y++)
			for (int z = 0; z < 64; z++) chungusSetB(c, 40, y, z, r.wall);
		const u32 i = thrown(30.5f, 15.5f, 20.5f, vec{0.25f, 0.f, 0.f}, THROW_PIERCE | THROW_SPIN | THROW_HEAVY);
		entity *e   = throwableList[i].ent;
		int ticks   = 0;
		while (!(e->flags & ENTITY_F_COLLIDED) && ticks < 200) {
			throwableUpdateAll();
			ticks++;
		}
		ASSERT_LT(ticks, 200);
		const throwable &t = throwableList[i];
		EXPECT_EQ(t.flags, THROW_PIERCE | THROW_COLLECT);
		if (r.sticks) {
			EXPECT_TRUE(e->flags & ENTITY_F_NO_PHYSICS);
			EXPECT_EQ(e->vel.x, 0.f);
			const vec at = e->pos;
			for (int k = 0; k < 2000; k++) throwableUpdateAll();
			EXPECT_EQ(e->pos.x, at.x);
			EXPECT_EQ(t.ent, e);          // never turns into a drop
			EXPECT_TRUE(drops.empty());
		} else {
			EXPECT_FALSE(e->flags & ENTITY_F_NO_PHYSICS);
			EXPECT_LT(fabsf(e->vel.x), 0.25f * 0.2f + 1e-6f);   // a fifth of what bounced off the wall
		}
		for (int y = 11; y < 20; y++)
			for (int z = 0; z < 64; z++) chungusSetB(c, 40, y, z, BLOCK_AIR);
	}
}

TEST_F(ThrowableTest, SpinningAndHeavyItemsTurn) {
	const u32 s = thrown(10.5f, 100.5f, 10.5f, vecZero(), THROW_SPIN);
	const u32 h = thrown(12.5f, 100.5f, 10.5f, vecZero(), THROW_HEAVY);
	throwableList[h].ent->rot.y = -89.8f;
	for (int k = 0; k < 3; k++) throwableUpdateAll();
	EXPECT_FLOAT_EQ(throwableList[s].ent->rot.y, -6.f);
	EXPECT_FLOAT_EQ(throwableList[h].ent->rot.y, -90.f);   // past -90 once, then held there
}

TEST_F(ThrowableTest, AnItemAtRestBecomesADropInTheSameTick) {
	watched     = thrown(20.5f, 11.6f, 20.5f, vec{0.02f, 0.f, 0.f}, 0, item{3, 5});
	entity *e   = throwableList[watched].ent;
	int ticks   = 0;
	while (drops.empty() && ticks < 2000) {
		throwableUpdateAll();
		ticks++;
		if (drops.empty()) {
			ASSERT_EQ(throwableList[watched].ent, e) << "tick " << ticks;
		}
	}
	ASSERT_EQ(drops.size(), 1u);
	EXPECT_EQ(drops[0].itm.ID, 3);
	EXPECT_EQ(drops[0].itm.amount, 5);
	EXPECT_NEAR(drops[0].pos.y, Y + 11.f, 0.6f);
	EXPECT_TRUE(drops[0].held);   // the hook ran with the throwable still there
	EXPECT_EQ(throwableList[watched].ent, nullptr);   // and it was freed before the tick ended
	EXPECT_EQ(throwableFirstFree, i16(watched));
	auto ups = received(&a);
	ASSERT_EQ(ups.size(), 1u);
	EXPECT_EQ(ups[0].itm.amount, 0);
	throwableUpdateAll();
	EXPECT_EQ(drops.size(), 1u);
}

}   // namespace
