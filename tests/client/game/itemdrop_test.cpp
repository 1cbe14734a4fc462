// The client's passes over item drops, thrown items and grenades on a small loaded world: pick-up requests,
// piercing, tumbling and nosing down, picking up thrown items, grenades' spin and smoke, and the server's
// updates of the three pools.
#include "tests/support/sim_fixture.h"

#include "client/game/entity.h"
#include "client/game/grenade.h"
#include "client/game/itemdrop.h"
#include "client/game/throwable.h"
#include "common/game/block.h"
#include "common/game/item.h"

#include <cmath>

namespace {

using simfix::FLOOR_Y;

std::vector<msgItemDropPickup> pickups;
std::vector<msgThrowableUpdate> throws;
std::vector<msgItemDropNew> dropped;
std::vector<vec> smoke;

struct DropSim : simfix::SimWorld {
	void SetUp() override {
		SimWorld::SetUp();
		blockTypeInit();
		itemTypeInit();
		itemDropClientReset();
		pickups.clear();
		throws.clear();
		dropped.clear();
		smoke.clear();
		itemDropServices.sendItemDropPickup = [](const msgItemDropPickup &m) { pickups.push_back(m); return true; };
		itemDropServices.sendThrowable      = [](const msgThrowableUpdate &m) { throws.push_back(m); return true; };
		itemDropServices.sendItemDropNew    = [](const msgItemDropNew &m) { dropped.push_back(m); return true; };
		itemDropServices.smoke = [](vec p, vec, float size, float, u32 colour, u32 ttl) {
			EXPECT_EQ(size, 16.f);
			EXPECT_EQ(colour, 0xFF44AAFFu);
			EXPECT_EQ(ttl, 64u);
			smoke.push_back(p);
		};
		playerID = 3;
	}
	void TearDown() override {
		itemDropClientReset();
		playerID = -1;
	}
	// A throwable the server announced at pos flying with vel.
	static throwable *thrown(vec pos, vec vel, u8 flags, item itm = {300, 1}) {
		msgThrowableUpdate m{};
		m.index  = 0;
		m.count  = 1;
		m.flags  = flags;
		m.damage = 5;
		m.itm    = {itm.ID, itm.amount};
		m.pos    = netVecOf(pos);
		m.vel    = netVecOf(vel);
		throwableUpdateFromServer(m);
		return &throwableList[0];
	}
};

TEST_F(DropSim, StandingByADropAsksOnceAndWalkingAwayAndBackAsksAgain) {
	character *c = standingPlayer();
	itemDropUpdateFromServer(msgItemDropUpdate{0, 1, {3, 4}, netVecOf(vecAdd(c->pos, vec{1, 0, 0})), {0, 0, 0}});
	ASSERT_NE(itemDropList[0].ent, nullptr);
	for (int t = 0; t < 50; t++) itemDropUpdateAll();
	ASSERT_EQ(pickups.size(), 1u);
	EXPECT_EQ(pickups[0].index, 0);
	const vec home = c->pos;
	c->pos         = vecAdd(home, vec{1.8f, 0, 0});   // 0.8 from it: still near, no new request
	itemDropUpdateAll();
	c->pos = vecAdd(home, vec{3.5f, 0, 0});   // 2.5 away
	itemDropUpdateAll();
	EXPECT_EQ(pickups.size(), 1u);
	c->pos = home;
	itemDropUpdateAll();
	EXPECT_EQ(pickups.size(), 2u);
	// Meanwhile it spins, tilts and bobs by its counter.
	const entity *e = itemDropList[0].ent;
	const float n   = itemDropList[0].animTicks;
	EXPECT_FLOAT_EQ(e->rot.x, n * 0.25f);
	EXPECT_FLOAT_EQ(e->yoff, std::cos(n * 0.0052083335f) * 0.0625f + 0.1f);
}

TEST_F(DropSim, ServerUpdatesWriteTheDropsAndASmallerCountDropsTheRest) {
	for (u16 i = 0; i < 3; i++) itemDropUpdateFromServer(msgItemDropUpdate{i, 3, {3, 1}, {1000, 20, 1000}, {0, 0, 0}});
	const u32 before = entityCount;
	itemDropUpdateFromServer(msgItemDropUpdate{0, 3, {0, 0}, {-1, -1, -1}, {0, 0, 0}});   // a removal
	EXPECT_EQ(itemDropList[0].ent, nullptr);
	itemDropUpdateFromServer(msgItemDropUpdate{1, 2, {3, 2}, {1001, 20, 1000}, {0, 0.1f, 0}});
	EXPECT_EQ(itemDropCount, 2u);
	EXPECT_EQ(itemDropList[2].ent, nullptr);
	EXPECT_EQ(itemDropList[1].itm.amount, 2);
	EXPECT_EQ(itemDropList[1].ent->vel.y, 0.1f);
	const float nan = std::nanf("");
	itemDropUpdateFromServer(msgItemDropUpdate{1, 2, {3, 2}, {nan, 20, 1000}, {0, 0, 0}});
	EXPECT_EQ(itemDropList[1].ent, nullptr);   // never a body at a position that is not a number
	EXPECT_EQ(entityCount, before);            // the freed entities are reused, none leaked
}

TEST_F(DropSim, APiercingThrowFreezesInDirtAndIsSlowedToAFifthByStone) {
	struct Row {
		const char *what;
		u8 wall;
		bool stuck;
	} rows[] = {{"dirt", 1, true}, {"stone", 3, false}};
	for (const Row &r : rows) {
		SetUp();
		standingPlayer(995.5f, 995.5f);
		for (int y = FLOOR_Y + 1; y < FLOOR_Y + 6; y++)
			for (int z = 995; z < 1006; z++) worldSetB(1002, y, z, r.wall);
		throwable *t = thrown({1001.55f, FLOOR_Y + 3.f, 1000.5f}, {0.2f, 0, 0}, THROW_PIERCE | THROW_SPIN | THROW_HEAVY);
		entity expected = *t->ent;   // the same step on a copy, to know the velocity the pass starts from
		entityUpdate(&expected);
		ASSERT_TRUE(expected.flags & ENTITY_F_COLLIDED) << r.what;
		throwableUpdateAll();
		EXPECT_EQ(t->flags, THROW_PIERCE | THROW_COLLECT) << r.what;
		if (r.stuck) {
			EXPECT_TRUE(t->ent->flags & ENTITY_F_NO_PHYSICS) << r.what;
			EXPECT_EQ(vecMag(t->ent->vel), 0.f) << r.what;
		} else {
			EXPECT_FALSE(t->ent->flags & ENTITY_F_NO_PHYSICS) << r.what;
			EXPECT_FLOAT_EQ(t->ent->vel.x, expected.vel.x * 0.2f) << r.what;
			EXPECT_FLOAT_EQ(t->ent->vel.y, expected.vel.y * 0.2f) << r.what;
			EXPECT_FLOAT_EQ(t->ent->pos.x, expected.pos.x + expected.vel.x) << r.what;
		}
	}
}

TEST_F(DropSim, AHeavyThrowNosesDownToMinus90AndASpinningOneTumbles) {
	throwable *t = thrown({1000.5f, FLOOR_Y + 30.f, 1000.5f}, {0, 0, 0}, THROW_HEAVY);
	t->ent->flags |= ENTITY_F_NO_PHYSICS;
	for (int i = 0; i < 100; i++) throwableUpdateAll();
	EXPECT_FLOAT_EQ(t->ent->rot.y, -50.f);
	for (int i = 0; i < 200; i++) throwableUpdateAll();
	EXPECT_FLOAT_EQ(t->ent->rot.y, -90.f);
	t->flags = THROW_SPIN;
	throwableUpdateAll();
	EXPECT_FLOAT_EQ(t->ent->rot.y, -92.f);
}

// A full inventory keeps a thrown item where it lies: nothing is deleted and nothing is lost.
TEST_F(DropSim, AThrownItemIsPickedUpOnlyWhenItFitsTheInventory) {
	character *c = standingPlayer();
	for (item &s : c->inventory) s = {3, 99};
	throwable *t = thrown(vecAdd(c->pos, vec{1, 0, 0}), {0, 0, 0}, THROW_COLLECT, {300, 1});
	t->ent->flags |= ENTITY_F_NO_PHYSICS;
	for (int i = 0; i < 32; i++) throwableCheckPickup();
	EXPECT_TRUE(throws.empty());
	ASSERT_NE(t->ent, nullptr);
	EXPECT_EQ(t->itm.amount, 1);

	c->inventory[7] = {0, 0};
	for (int i = 0; i < 16; i++) throwableCheckPickup();
	ASSERT_EQ(throws.size(), 1u);
	EXPECT_EQ(throws[0].index, 0);
	EXPECT_EQ(throws[0].count, 1);   // a deletion
	EXPECT_EQ(c->inventory[7].ID, 300);
	EXPECT_EQ(t->ent, nullptr);
	// The server's removal puts the slot back on the free list.
	msgThrowableUpdate gone{};
	gone.count = 1;
	throwableUpdateFromServer(gone);
	EXPECT_EQ(throwableFirstFree, 0);
	EXPECT_EQ(t->itm.amount, 0);
}

TEST_F(DropSim, GrenadesSpinByFixedStepsAndSmokeNowAndThen) {
	grenadeUpdateFromServer(msgGrenadeUpdate{0, 1, {1000.5f, FLOOR_Y + 40.f, 1000.5f}, {0, 0, 0}}, nullptr);
	ASSERT_NE(grenadeList[0].ent, nullptr);
	grenadeList[0].ent->flags |= ENTITY_F_NO_PHYSICS;
	for (int i = 0; i < 400; i++) grenadeUpdateAll();
	const vec r = grenadeList[0].ent->rot;
	EXPECT_NEAR(r.x, 640.f, 0.05f);
	EXPECT_NEAR(r.y, 480.f, 0.05f);
	EXPECT_NEAR(r.z, 800.f, 0.05f);
	EXPECT_GT(smoke.size(), 60u);   // one tick in four on average
	EXPECT_LT(smoke.size(), 140u);
	grenadeUpdateFromServer(msgGrenadeUpdate{}, nullptr);   // the empty pool
	EXPECT_EQ(grenadeCount, 0u);
	EXPECT_EQ(grenadeList[0].ent, nullptr);
}

TEST_F(DropSim, AskingForADropSendsARandomSmallVelocityAndNothingForEmptyItems) {
	itemDropNewP({1, 2, 3}, {0, 5});
	itemDropNewP({1, 2, 3}, {3, 0});
	EXPECT_TRUE(dropped.empty());
	itemDropNewP({1, 2, 3}, {3, 5});
	ASSERT_EQ(dropped.size(), 1u);
	for (float v : {dropped[0].vel.x, dropped[0].vel.y, dropped[0].vel.z}) {
		EXPECT_GE(v, 0.f);
		EXPECT_LT(v, 0.03f);
	}
	EXPECT_EQ(dropped[0].itm.amount, 5);
}

}   // namespace
