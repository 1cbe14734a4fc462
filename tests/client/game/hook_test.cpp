// The grappling hook, its rope and the rope pass over a small world: firing and its refusals, flight and
// the catch on a block, the range, the winch, the way home, remote players' hooks, the shares of a
// rope's pull and how a rope's hook end is found.
#include "client/game/hook.h"

#include "client/game/rope.h"
#include "common/game/animal.h"
#include "common/game/item.h"
#include "tests/support/sim_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

using simfix::FLOOR_Y;

struct Hooks : simfix::SimWorld {
	character *me = nullptr;
	void SetUp() override {
		SimWorld::SetUp();
		animalListReset();
		hookInstall();
		me            = standingPlayer();
		playerID      = 2;
		playerList[2] = me;
		playerChunkActive = 1;
	}
	static rope &ownRope(u32 i) { return ropeList[2 * ROPE_SLOTS_PER_PLAYER + i]; }
	bool playedOnce(u32 e) { return std::count(simfix::played.begin(), simfix::played.end(), e) == 1; }
	// A hook of the own player held by a block at the floor, with the rope at length.
	hook *hookedAtFloor(float length) {
		hook *h = hookNew(me);
		EXPECT_NE(h, nullptr);
		h->entity->pos   = {1000.5f, FLOOR_Y + 0.5f, 1003.5f};
		h->entity->vel   = {};
		h->entity->flags = ENTITY_F_NO_PHYSICS;
		h->hooked        = 1;
		h->length        = length;
		h->rope->length  = length;
		return h;
	}
};

TEST_F(Hooks, FiredStraightUpItFliesAt1_3AndStopsAtTheFirstBlockAbove) {
	for (int x = 998; x < 1003; x++)
		for (int z = 998; z < 1003; z++) worldSetB(x, FLOOR_Y + 6, z, 3);   // a ceiling at y 15
	me->rot = {0.f, -90.f, 0.f};
	characterFireHook(me);
	hook *h = me->hook;
	ASSERT_NE(h, nullptr);
	EXPECT_NEAR(vecMag(h->entity->vel), HOOK_SPEED, 1e-5);
	EXPECT_NEAR(h->entity->vel.y, HOOK_SPEED, 1e-5);
	EXPECT_EQ(me->actionTimeout, -60);
	EXPECT_EQ(me->animationIndex, 1u);
	EXPECT_EQ(me->animationTicksLeft, 350);
	EXPECT_TRUE(playedOnce(CSFX_HOOKFIRE));
	// The rope is the own player's first, tied to its slot, slack while the hook flies.
	EXPECT_EQ(h->rope, &ownRope(0));
	EXPECT_EQ(ownRope(0).a, beingNew(BEING_HOOK, 0));
	EXPECT_EQ(ownRope(0).b, beingNew(BEING_CHARACTER, 2));
	EXPECT_EQ(ownRope(0).length, -1.f);
	EXPECT_EQ(ownRope(0).flags, ROPE_F_CHANGED);

	for (int t = 0; t < 10 && !h->hooked; t++) characterUpdateHook(me);
	ASSERT_TRUE(h->hooked);
	EXPECT_LT(h->entity->pos.y, FLOOR_Y + 6.f);
	EXPECT_GT(h->entity->pos.y + 0.5f, FLOOR_Y + 6.f);   // its top probe is in the ceiling
	EXPECT_EQ(h->entity->vel.y, 0.f);
	const float dist = vecMag(vecSub(h->entity->pos, me->pos));
	EXPECT_FLOAT_EQ(h->length, dist);
	EXPECT_FLOAT_EQ(ownRope(0).length, dist);
	EXPECT_TRUE(playedOnce(CSFX_HOOKHIT));
}

TEST_F(Hooks, ASteelRopeIsMadeWithTheHookItemEquipped) {
	me->equipment[1] = {ITEM_HOOK, 1};
	ASSERT_NE(hookNew(me), nullptr);
	EXPECT_EQ(ownRope(0).flags, ROPE_F_CHANGED | ROPE_F_STEEL);
}

TEST_F(Hooks, NothingIsFiredWithoutASlotOrAFreeRopeOrWhileCoolingDown) {
	playerID = -1;
	characterFireHook(me);
	EXPECT_EQ(me->hook, nullptr);
	EXPECT_EQ(me->actionTimeout, 0);   // nothing fired: no cooldown, sound or animation
	EXPECT_TRUE(simfix::played.empty());
	EXPECT_EQ(entityCount, 0u);

	playerID = 2;
	for (u32 i = 0; i < ROPE_SLOTS_PER_PLAYER; i++) ownRope(i) = {beingNew(BEING_ANIMAL, 1), 5, 3.f, 0};
	EXPECT_EQ(hookNew(me), nullptr);
	EXPECT_EQ(entityCount, 0u);
	ownRope(3).b = 0;   // one rope free again
	hook *h      = hookNew(me);
	ASSERT_NE(h, nullptr);
	EXPECT_EQ(h->rope, &ownRope(3));

	characterFreeHook(me);
	me->actionTimeout = -1;
	characterFireHook(me);
	EXPECT_EQ(me->hook, nullptr);
	me->actionTimeout = 0;
	playerChunkActive = 0;
	characterFireHook(me);
	EXPECT_EQ(me->hook, nullptr);
}

TEST_F(Hooks, ARemotePlayersHookTakesNoRopeOfTheOwnPlayer) {
	character *other = characterNew();
	other->flags     = 0;
	playerList[5]    = other;
	hook *h          = hookNew(other);
	ASSERT_NE(h, nullptr);
	EXPECT_EQ(h->rope, nullptr);
	for (u32 i = 0; i < ROPE_MAX; i++) EXPECT_EQ(ropeList[i].a, 0u) << i;
	// The own player still gets its hook and its first rope.
	hook *mine = hookNew(me);
	ASSERT_NE(mine, nullptr);
	EXPECT_EQ(mine - hookList, 1);
	EXPECT_EQ(mine->rope, &ownRope(0));
	// Remote hooks stay where the server's updates put them.
	const vec at = h->entity->pos;
	characterUpdateHook(other);
	EXPECT_EQ(h->entity->pos.y, at.y);
	EXPECT_FALSE(h->returning);
}

TEST_F(Hooks, ItReturnsOnceFartherThanItsRange) {
	struct {
		bool steel;
		float distance;
		bool returns;
	} cases[] = {{false, 63.5f, false}, {false, 64.5f, true}, {true, 255.f, false}, {true, 257.f, true}};
	for (const auto &k : cases) {
		me->equipment[1] = k.steel ? item{ITEM_HOOK, 1} : item{0, 0};
		hook *h          = hookNew(me);
		ASSERT_NE(h, nullptr);
		h->entity->pos = vecAdd(me->pos, {0.f, 40.f, 0.f});
		h->entity->pos.x += sqrtf(k.distance * k.distance - 1600.f);
		h->entity->vel = {};
		characterUpdateHook(me);
		EXPECT_EQ(h->returning, k.returns) << k.distance;
		EXPECT_EQ(h->rope->length, -1.f);
		characterFreeHook(me);
	}
}

TEST_F(Hooks, TheWinchReelsInAndLetsOutWithinItsLimits) {
	struct {
		bool steel;
		float length;
		bool reel, descend;
		float after;
	} cases[] = {
		{false, 1.02f, true, false, 0.98f},   // shortened once ...
		{false, 0.98f, true, false, 0.98f},   // ... and no more
		{false, 63.98f, false, true, 64.02f},
		{false, 64.f, false, true, 64.f},
		{true, 1.05f, true, false, 0.95f},
		{true, 255.95f, false, true, 256.05f},
		{true, 256.f, false, true, 256.f},
	};
	for (const auto &k : cases) {
		me->equipment[1] = k.steel ? item{ITEM_HOOK, 1} : item{0, 0};
		me->gvel.y       = k.reel ? 1.f : 0.f;
		me->flags        = k.descend ? (u32)CHAR_F_DESCEND : 0u;
		hook *h          = hookedAtFloor(k.length);
		h->rope->flags   = 0;
		characterUpdateHook(me);
		ASSERT_TRUE(h->hooked) << k.length;
		EXPECT_NEAR(h->length, k.after, 1e-4) << k.length;
		EXPECT_FLOAT_EQ(h->rope->length, h->length);
		EXPECT_EQ((h->rope->flags & ROPE_F_CHANGED) != 0, h->length != k.length) << k.length;
		if (k.reel && h->length != k.length) {
			EXPECT_TRUE(me->flags & CHAR_F_JUMP_LATCH);
		}
		characterFreeHook(me);
	}
}

TEST_F(Hooks, CalledBackItFliesHomeAndIsFreedNearItsOwner) {
	hook *h = hookedAtFloor(3.f);
	characterFireHook(me);   // a hook that is out is called back
	EXPECT_TRUE(h->returning);
	EXPECT_FALSE(h->hooked);
	EXPECT_EQ(ownRope(0).length, -1.f);
	EXPECT_EQ(ownRope(0).a, beingNew(BEING_HOOK, 0));
	simfix::played.clear();
	for (int t = 0; t < 10 && me->hook; t++) characterUpdateHook(me);
	EXPECT_EQ(me->hook, nullptr);
	EXPECT_EQ(h->parent, nullptr);
	EXPECT_TRUE(playedOnce(CSFX_HOOKRETURNED));
	// The emptied rope still goes out once, so that the server and the other players drop it.
	EXPECT_EQ(ownRope(0).a, 0u);
	EXPECT_EQ(ownRope(0).b, 0u);
	EXPECT_EQ(ownRope(0).flags, ROPE_F_CHANGED);
}

TEST_F(Hooks, ItCatchesAnAnimalButNeverItsOwner) {
	me->rot  = {0.f, 0.f, 0.f};   // toward -z
	hook *h  = hookNew(me);
	ASSERT_NE(h, nullptr);
	animalCount         = 1;
	animalList[0].type  = ANIMAL_BUNNY;
	animalList[0].pos   = vecAdd(h->entity->pos, {0.f, 0.f, -1.3f});   // where the hook flies next
	const vec home      = me->pos;
	me->pos             = animalList[0].pos;   // its owner stands there too and comes first
	characterUpdateHook(me);
	EXPECT_FALSE(h->hooked);
	me->pos           = home;
	h->entity->pos    = vecAdd(animalList[0].pos, {0.f, 0.f, 1.3f});
	characterUpdateHook(me);
	ASSERT_TRUE(h->hooked);
	EXPECT_EQ(h->attached, beingNew(BEING_ANIMAL, 0));
	EXPECT_EQ(ownRope(0).a, beingNew(BEING_ANIMAL, 0));
	EXPECT_NEAR(ownRope(0).length, vecMag(vecSub(h->entity->pos, me->pos)), 1e-3);   // measured just before it moved onto the animal
	// The animal is gone (its rope end cleared): the hook lets go by itself.
	ownRope(0).a = 0;
	characterUpdateHook(me);
	EXPECT_TRUE(!me->hook || h->returning);
}

TEST_F(Hooks, RopeSharesFollowTheWeightsOfTheEnds) {
	const being chr = beingNew(BEING_CHARACTER, 1), ani = beingNew(BEING_ANIMAL, 3),
	            hk = beingNew(BEING_HOOK, 0), gren = beingNew(BEING_GRENADE, 2), fire = beingNew(BEING_FIRE, 0);
	struct {
		being a, b;
		float sa, sb;
	} cases[] = {
		{chr, ani, 80.f / 90.f, 10.f / 90.f},
		{ani, chr, 10.f / 90.f, 80.f / 90.f},
		{hk, chr, 1.f, 0.f},
		{chr, hk, 0.f, 1.f},
		{chr, chr, 0.5f, 0.5f},
		{chr, gren, 80.f / 81.f, 0.01234568f},
		{gren, fire, 0.5f, 0.5f},
	};
	for (const auto &k : cases) {
		const ropeShares s = ropeSharesOf(k.a, k.b);
		EXPECT_FLOAT_EQ(s.a, k.sa) << k.a << " " << k.b;
		EXPECT_FLOAT_EQ(s.b, k.sb) << k.a << " " << k.b;
	}
}

TEST_F(Hooks, ARopeBetweenACharacterAndAnAnimalMovesEachByItsShare) {
	me->pos                = {1000.5f, 200.f, 1000.5f};   // high in the air: no block stops the pull
	me->vel                = {};
	animalCount            = 1;
	animalList[0].type     = ANIMAL_BUNNY;
	animalList[0].pos      = {1010.5f, 200.2f, 1000.5f};   // level with the character's rope point
	ropeList[8]            = {beingNew(BEING_CHARACTER, 2), beingNew(BEING_ANIMAL, 0), 4.f, 0};
	const float excess     = 10.f - 4.f;
	ropeUpdateAll();
	const animal &a = animalList[0];
	EXPECT_NEAR(a.pos.x, 1010.5f - excess * 80.f / 90.f * 0.6f, 1e-4);
	EXPECT_NEAR(a.vel.x, -excess * 80.f / 90.f * 0.2f, 1e-5);
	const float excess2 = (a.pos.x - 1000.5f) - 4.f;   // what is left for the character's pull
	EXPECT_NEAR(me->pos.x, 1000.5f + excess2 * 10.f / 90.f * 0.6f, 1e-4);
	EXPECT_NEAR(me->vel.x, excess2 * 10.f / 90.f * 0.2f, 1e-5);

	// A slack rope never pulls.
	const vec before = a.pos;
	ropeList[8].length = -1.f;
	ropeUpdateAll();
	EXPECT_EQ(a.pos.x, before.x);
}

TEST_F(Hooks, ABlockStopsThePullOnItsSide) {
	animalCount        = 1;
	animalList[0].type = ANIMAL_BUNNY;
	animalList[0].pos  = {1000.5f, FLOOR_Y + 1.2f, 1000.5f};   // just above the floor
	me->pos            = {1004.5f, FLOOR_Y + 0.2f, 1000.5f};   // rope point level with the floor
	me->yoff           = -1.f;
	const vec before   = animalList[0].pos;
	ropePullTowards(8, beingNew(BEING_CHARACTER, 2), beingNew(BEING_ANIMAL, 0), 1.f, 0.5f);
	EXPECT_GT(animalList[0].pos.x, before.x);      // free toward +x
	EXPECT_EQ(animalList[0].pos.y, before.y);      // the floor holds it up
}

TEST_F(Hooks, AnotherPlayersRopeEndsAtThatPlayersHook) {
	hook *mine = hookNew(me);   // slot 0 here
	ASSERT_NE(mine, nullptr);
	character *other = characterNew();
	other->flags     = 0;
	other->pos       = {900.f, 50.f, 900.f};
	playerList[3]    = other;
	hook *theirs     = hookNew(other);   // slot 1 here
	ASSERT_NE(theirs, nullptr);
	theirs->entity->pos = {905.f, 60.f, 905.f};
	// Player 3's client named its own hook slot 0; here that slot is the own player's hook.
	const being end = beingNew(BEING_HOOK, 0);
	EXPECT_EQ(ropeEndPos(12, end).x, 905.f);
	EXPECT_EQ(ropeEndPos(2 * ROPE_SLOTS_PER_PLAYER, end).x, mine->entity->pos.x);
	characterFreeHook(other);
	EXPECT_EQ(ropeEndPos(12, end).x, -1.f);   // no hook of that player here: the end is not found
}

}   // namespace
