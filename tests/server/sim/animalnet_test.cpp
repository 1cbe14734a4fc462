// Animals with players on the other end: being damage and its messages, the damage requests clients
// send, deaths with loot and fxAnimalDied, and golden traces of the werebunny by day and night and of a
// guardian that holds fire behind blocks and shoots once it sees the player.
#include "tests/support/net_fixture.h"

#include "common/game/gamenatives.h"
#include "common/game/item.h"
#include "common/game/projectile.h"
#include "common/game/rng.h"
#include "common/game/rope.h"
#include "common/game/weather.h"
#include "server/sim/animal.h"
#include "server/sim/animalbehave.h"
#include "server/sim/animalhostile.h"
#include "server/sim/beingdamage.h"

#include <string>
#include <vector>

namespace {

struct shot {
	vec pos;
	being target, source;
	i16 style;
	float speed;
};
std::vector<shot> shots;
std::vector<item> drops;

struct AnimalNetTest : NetTest {
	testClient a, b;
	int sa = -1, sb = -1;
	vec P;   // Ann's character
	void SetUp() override {
		NetTest::SetUp();
		itemTypeInit();
		sa = join(&a, "Ann");
		sb = join(&b, "Bob");
		ASSERT_EQ(sa, 0);
		ASSERT_EQ(sb, 1);
		clients[sb].character->pos = vec{0, 0, 0};   // far away: Ann is the nearest player
		P = clients[sa].character->pos;
		pump({&a, &b}, 3);
		a.inbox.clear();
		b.inbox.clear();
		shots.clear();
		drops.clear();
		savedBolt           = animalProjectileNew;
		animalProjectileNew = [](vec p, float, float, being t, being s, i16 st, float sp) {
			shots.push_back({p, t, s, st, sp});
		};
		gameNativeServices.itemDropNewP = [](vec, item i) { drops.push_back(i); };
		animalPassesReset();
		animalThinkReset();
	}
	void (*savedBolt)(vec, float, float, being, being, i16, float) = nullptr;
	void TearDown() override {
		animalProjectileNew = savedBolt;
		gameNativeServices  = {};
		NetTest::TearDown();
	}
	animal *at(vec off, u32 type) {
		animal *x = animalNew(vecAdd(P, off), type, 0);
		x->flags &= (u8)~ANIMAL_F_AIRBORNE;
		return x;
	}
	template <class M> std::vector<M> received(testClient *t, u8 type) {
		pump({&a, &b}, 5);
		std::vector<M> out;
		for (auto it = t->inbox.begin(); it != t->inbox.end(); ++it) {
			if (it->type != type) continue;
			M m;
			const packet p{it->type, uint32_t(it->payload.size()), it->payload.data(), PACKET_TO_CLIENT};
			if (msgRead(p, &m)) out.push_back(m);
		}
		return out;
	}
};

TEST_F(AnimalNetTest, ABunnyHitTwiceFleesThenFightsAndStaysAggressive) {
	animal *x = at(vec{3, 0, 0}, ANIMAL_BUNNY);
	x->flags &= (u8)~ANIMAL_F_AGGRESSIVE;
	const being me = beingNew(BEING_CHARACTER, 0), it = beingNew(BEING_ANIMAL, 0);
	beingDamage(it, 1, CAUSE_CLUBBED, 1.f, me, P);
	EXPECT_EQ(x->state, ANIMAL_S_FLEE);
	EXPECT_EQ(x->target, me);
	EXPECT_FLOAT_EQ(x->vel.y, 0.03f);                  // the small hop
	EXPECT_NEAR(x->vel.x, 0.03f, 1e-4f);               // pushed away from the source
	beingDamage(it, 1, CAUSE_CLUBBED, 1.f, me, P);
	EXPECT_EQ(x->state, ANIMAL_S_FIGHT);
	EXPECT_TRUE(x->flags & ANIMAL_F_AGGRESSIVE);
	x->state = ANIMAL_S_CHILL;   // calmed down, still aggressive: the next hit is a fight at once
	beingDamage(it, 1, CAUSE_SHOT, 2.f, me, P);
	EXPECT_EQ(x->state, ANIMAL_S_FIGHT);
	EXPECT_EQ(x->health, 5);

	// Knock-back 0 moves nothing sideways but still turns the animal.
	animal *y = at(vec{-3, 0, 0}, ANIMAL_BUNNY);
	y->flags &= (u8)~ANIMAL_F_AGGRESSIVE;
	y->vel = vec{0.01f, 0.f, 0.02f};
	beingDamage(beingNew(BEING_ANIMAL, 1), 1, CAUSE_CLUBBED, 0.f, me, P);
	EXPECT_EQ(y->state, ANIMAL_S_FLEE);
	EXPECT_FLOAT_EQ(y->vel.x, 0.01f);
	EXPECT_FLOAT_EQ(y->vel.z, 0.02f);
	EXPECT_EQ(received<msgBeingGotHit>(&b, MSG_BEING_GOT_HIT).size(), 4u);
}

TEST_F(AnimalNetTest, ACharacterBittenGetsOneDamageMessageAndEveryoneSeesTheHit) {
	at(vec{1, 0, 0}, ANIMAL_BUNNY);
	beingDamage(beingNew(BEING_CHARACTER, 0), 4, CAUSE_CLUBBED, 1.f, beingNew(BEING_ANIMAL, 0), vecAdd(P, vec{1, 0, 0}));
	const auto dmg = received<msgBeingDamage>(&a, MSG_BEING_DAMAGE);
	ASSERT_EQ(dmg.size(), 1u);
	EXPECT_EQ(dmg[0].damage, 4);
	EXPECT_EQ(dmg[0].knockback, 16);
	EXPECT_EQ(dmg[0].culprit, beingNew(BEING_ANIMAL, 0));
	EXPECT_TRUE(received<msgBeingDamage>(&b, MSG_BEING_DAMAGE).empty());
	for (testClient *t : {&a, &b}) {
		const auto hits = received<msgBeingGotHit>(t, MSG_BEING_GOT_HIT);
		ASSERT_EQ(hits.size(), 1u);
		EXPECT_EQ(hits[0].target, beingNew(BEING_CHARACTER, 0));
	}
}

// A client's request names any slot; one at or beyond animalCount, or a free one, is ignored altogether.
// The culprit is always the sender's own character, and a source that is not finite is refused.
TEST_F(AnimalNetTest, DamageRequestsFromClients) {
	animal *x = at(vec{3, 0, 0}, ANIMAL_BUNNY);
	at(vec{4, 0, 0}, ANIMAL_BUNNY);
	animalDel(1);
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Row {
		u32 slot;
		float srcX;
		bool applied;
	} rows[] = {{0, P.x, true}, {1, P.x, false}, {2, P.x, false}, {4095, P.x, false}, {0, nan, false}};
	for (const Row &r : rows) {
		const i8 before = x->health;
		b.inbox.clear();
		msgBeingDamage m{};
		m.damage    = 1;
		m.cause     = CAUSE_CLUBBED;
		m.knockback = 16;
		m.target    = beingNew(BEING_ANIMAL, r.slot);
		m.culprit   = beingNew(BEING_ANIMAL, 7);   // a lie: the sender is the culprit
		m.pos       = {r.srcX, P.y, P.z};
		testClientSend(&b, m);
		const auto hits = received<msgBeingGotHit>(&a, MSG_BEING_GOT_HIT);
		a.inbox.clear();
		EXPECT_EQ(hits.size(), r.applied ? 1u : 0u) << r.slot;
		EXPECT_EQ(x->health, r.applied ? before - 1 : before) << r.slot;
		if (r.applied) {
			EXPECT_EQ(x->target, beingNew(BEING_CHARACTER, sb));
		}
	}
	EXPECT_EQ(animalCount, 2u);
}

TEST_F(AnimalNetTest, DeathsDropLootAboveGroundOnlyAndAlwaysTellTheClients) {
	animal *x = at(vec{3, 0, 0}, ANIMAL_BUNNY);
	animal *g = at(vec{5, 0, 0}, ANIMAL_GUARDIAN);
	animal *low = animalNew(vec{P.x, 0.2f, P.z}, ANIMAL_WEREBUNNY, 0);
	low->vel    = vec{0, -0.5f, 0};   // falls below y 0 this tick
	x->health = g->health = 0;
	ropeList[300] = rope{beingNew(BEING_ANIMAL, 0), beingNew(BEING_CHARACTER, 1), 5.f, ROPE_F_CHANGED};
	ropeList[301] = rope{beingNew(BEING_CHARACTER, 1), beingNew(BEING_ANIMAL, 9), 5.f, ROPE_F_CHANGED};
	x->vel = g->vel = vecZero();
	animalUpdateAll();
	EXPECT_EQ(animalUsedCount, 0u);
	// Bunny: meat 2 or 3 then one fur; guardian: 20 to 39 crystal bullets; below y 0: nothing.
	ASSERT_EQ(drops.size(), 3u);
	std::vector<u16> ids;
	for (const item &i : drops) ids.push_back(i.ID);
	std::sort(ids.begin(), ids.end());
	EXPECT_EQ(ids, (std::vector<u16>{ANIMAL_ITEM_CRYSTAL_BULLET, ANIMAL_ITEM_MEAT, ANIMAL_ITEM_FUR}));
	for (const item &i : drops) {
		if (i.ID == ANIMAL_ITEM_MEAT) {
			EXPECT_TRUE(i.amount == 2 || i.amount == 3);
		}
		if (i.ID == ANIMAL_ITEM_FUR) {
			EXPECT_EQ(i.amount, 1);
		}
		if (i.ID == ANIMAL_ITEM_CRYSTAL_BULLET) {
			EXPECT_TRUE(i.amount >= 20 && i.amount < 40);
		}
	}
	const auto died = received<msgFxAnimalDied>(&b, MSG_FX_ANIMAL_DIED);
	ASSERT_EQ(died.size(), 3u);
	std::vector<u8> types;
	for (const auto &d : died) types.push_back(d.type);
	EXPECT_EQ(types, (std::vector<u8>{ANIMAL_WEREBUNNY, ANIMAL_GUARDIAN, ANIMAL_BUNNY}));   // highest slot first
	EXPECT_EQ(died[2].being, beingNew(BEING_ANIMAL, 0));
	// The server's rope tied to the bunny is released for everybody; the other one stays.
	EXPECT_EQ(ropeList[300].a, 0u);
	EXPECT_EQ(ropeList[300].b, 0u);
	EXPECT_NE(ropeList[301].a, 0u);
	const auto ropes = received<msgRopeUpdate>(&a, MSG_ROPE_UPDATE);
	ASSERT_EQ(ropes.size(), 1u);
	EXPECT_EQ(ropes[0].index, 300);
	ropeListReset();
}

// Golden: a werebunny 10 blocks from a player over 64 thinks at noon and at midnight, from a fixed seed.
// At noon the nearby player lowers its fight vote; at night the same distance raises it by
// (10 - 24)^2 x 8192, so it turns on the player at once, comes close and bites. Recorded from this
// implementation after checking the first think of each against the rules.
TEST_F(AnimalNetTest, GoldenWerebunnyAtNoonAndAtNight) {
	std::string got[2];
	for (int night = 0; night < 2; night++) {
		animalListReset();
		RNGValue = 0xBEEF;
		gameTime = night ? 0 : 524288;
		animal *w = at(vec{10, 0, 0}, ANIMAL_WEREBUNNY);
		w->vel    = vecZero();
		w->flags |= ANIMAL_F_NO_NEEDS;   // no ground here: keep it from falling away
		for (int t = 0; t < 64; t++) {
			const vec keep = w->pos;
			animalThinkWerebunny(w);
			animalUpdate(w);
			w->pos   = vecAdd(keep, vec{w->vel.x, 0.f, w->vel.z});
			w->vel.y = 0;
			w->flags &= (u8)~ANIMAL_F_AIRBORNE;
			got[night] += std::to_string(w->state);
		}
		if (night) {
			EXPECT_EQ(w->target, beingNew(BEING_CHARACTER, 0));
		}
	}
	EXPECT_EQ(got[0], std::string(64, '0'));   // by day it stays calm beside the player
	EXPECT_EQ(got[1], std::string(64, '7'));   // at night it fights from the first think on
}

// Golden: a guardian 10 blocks from the player with two solid blocks between holds fire; with the blocks
// gone it sees the player, goes to fight, shoots a bolt per think and a last one, then retreats for 49
// thinks. Each bolt starts one block behind the guardian, away from the player.
TEST_F(AnimalNetTest, GoldenGuardianHoldsFireBehindTwoBlocksAndShootsOnceInSight) {
	RNGValue  = 0x5EED;
	animal *g = at(vec{10, 0, 0}, ANIMAL_GUARDIAN);
	const int y = (int)(P.y + 0.5f);
	for (int x : {4, 6}) bigchungusSetB((int)P.x + x, y, (int)P.z, 3);
	EXPECT_EQ(lineOfSightBlockCount(vecAdd(g->pos, vec{0, 0.5f, 0}), P), 2u);
	std::string trace;
	for (int t = 0; t < 20; t++) {
		animalThinkGuardian(g);
		trace += std::to_string(g->state);
	}
	EXPECT_EQ(trace, std::string(20, '0'));
	EXPECT_TRUE(shots.empty());
	for (int x : {4, 6}) bigchungusSetB((int)P.x + x, y, (int)P.z, 0);
	trace.clear();
	for (int t = 0; t < 60; t++) {
		const vec before = g->pos;
		animalThinkGuardian(g);
		g->pos = before;   // it stays where it is; only its decisions are traced
		trace += std::to_string(g->state);
		trace += shots.empty() ? "" : shots.back().style == PROJ_GUARDIAN ? "b" : "h";
		if (!shots.empty()) {
			EXPECT_NEAR(shots.back().pos.x, g->pos.x + 1.f, 1e-3f);
			EXPECT_EQ(shots.back().target, beingNew(BEING_CHARACTER, 0));
			EXPECT_EQ(shots.back().source, beingNew(BEING_ANIMAL, 0));
		}
		shots.clear();
	}
	// 7: fight (b: a bolt), 1: retreat, 0: calm (h: the rare homing bolt of a calm guardian).
	EXPECT_EQ(trace, "77b1b" + std::string(49, '1') + "00h000000");
	EXPECT_EQ(g->state, ANIMAL_S_CHILL);
}

TEST_F(AnimalNetTest, TheSightTestStopsAtTheThirdBlockAndAGuardianLosingSightCoolsFromZero) {
	const vec eye = vecAdd(P, vec{10, 0.5f, 0});
	const int y   = (int)(P.y + 0.5f);
	for (int x = 1; x <= 8; x++) bigchungusSetB((int)P.x + x, y, (int)P.z, 3);
	EXPECT_EQ(lineOfSightBlockCount(eye, P), 3u);
	// In a fight with its cooldown run out it loses sight: it calms down and may engage again at once.
	animal *g  = at(vec{10, 0, 0}, ANIMAL_GUARDIAN);
	g->state   = ANIMAL_S_FIGHT;
	g->hitMark = 0;
	animalAggresive(g);
	EXPECT_EQ(g->state, ANIMAL_S_CHILL);
	EXPECT_EQ(g->hitMark, 0);
	EXPECT_TRUE(shots.empty());
}

} // namespace
