// The own player's actions over a small world: reloading, pick-ups, melee hits and their swing marks,
// the line of sight, block placing and its refusal, the item callbacks, throw mode and throws, damage,
// death and respawn. What the actions send is recorded at the senders' seam.
#include "client/game/action.h"

#include "common/game/animal.h"
#include "common/game/block.h"
#include "common/game/gamenatives.h"
#include "common/game/item.h"
#include "common/game/rng.h"
#include "common/script/eval.h"
#include "common/script/reader.h"
#include "common/script/root.h"
#include "tests/support/sim_fixture.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

using simfix::FLOOR_Y;

struct sent {
	std::vector<msgBeingDamage> damage;
	std::vector<msgPlaceBlock> place;
	std::vector<msgItemDropNew> drops;
	std::vector<msgThrowableUpdate> throws;
	std::vector<std::pair<u16, std::string>> dying;
	int spawnRequests = 0;
	int spawnEvents   = 0;
	std::vector<std::pair<vec, item>> dropsAt;     // itemDropNewP
	std::vector<std::pair<u32, float>> volumes;    // sounds played at a volume
	std::vector<std::pair<std::string, u16>> calls;   // item callbacks
	bool handled = false;                             // what the callbacks answer
};
sent out;

constexpr u16 GUN = 300, AMMO = 301, AXE = 302, SINGLE = 303;

struct Actions : simfix::SimWorld {
	character *me = nullptr;
	void SetUp() override {
		SimWorld::SetUp();
		blockTypeInit();
		itemTypeInit();
		animalListReset();
		gameNativeServices = {};
		actionReset();
		actionInstall();
		out = {};
		actionServices.sendBeingDamage     = [](const msgBeingDamage &m) { return out.damage.push_back(m), true; };
		actionServices.sendPlaceBlock      = [](const msgPlaceBlock &m) { return out.place.push_back(m), true; };
		actionServices.sendItemDropNew     = [](const msgItemDropNew &m) { return out.drops.push_back(m), true; };
		actionServices.sendThrowable       = [](const msgThrowableUpdate &m) { return out.throws.push_back(m), true; };
		actionServices.sendDying           = [](u16 c, const char *t) { return out.dying.push_back({c, t}), true; };
		actionServices.sendRequestSpawnPos = [] { return ++out.spawnRequests, true; };
		actionServices.spawnEvent          = [] { ++out.spawnEvents; };
		actionServices.itemCallback        = [](const char *n, u16 id) {
			out.calls.push_back({n, id});
			return out.handled;
		};
		characterServices.sfxPlayVolume = [](u32 e, float v) { out.volumes.push_back({e, v}); };
		gameNativeServices.itemDropNewP  = [](vec p, item i) { out.dropsAt.push_back({p, i}); };
		// This module's damage and death, as installed, in place of the fixture's recorders.
		characterServices.updateDamage = characterUpdateDamage;
		characterServices.die          = [](character *c, const char *t) { characterDieReport(c, 0xFFFF, t); };

		itemTypes[GUN - 256].magazineSize = 30;
		itemTypes[GUN - 256].ammunition   = AMMO;
		itemTypes[GUN - 256].stackSize    = 1;
		itemTypes[AXE - 256].damage[0]    = 5;
		itemTypes[SINGLE - 256].stackSize = 1;

		me       = standingPlayer();
		playerID = 2;
		playerList[2] = me;
		me->rot  = {0.f, 0.f, 0.f};   // looking toward -z
	}
	void hold(item i) {
		me->activeItem   = 0;
		me->inventory[0] = i;
	}
	static character *otherAt(u32 slot, vec pos) {
		character *c   = characterNew();
		c->flags       = 0;
		c->pos         = pos;
		playerList[slot] = c;
		return c;
	}
	static u32 animalAt(vec pos) {
		const u32 i   = animalCount++;
		animalList[i] = {};
		animalList[i].type = ANIMAL_BUNNY;
		animalList[i].pos  = pos;
		beingListAdd(worldGetBeingList((int)pos.x, (int)pos.y, (int)pos.z), beingNew(BEING_ANIMAL, i));
		return i;
	}
	// A wall across the view, two cells ahead of the eye (which stands at z 1000.5).
	static void wallAhead() {
		for (int x = 995; x < 1005; x++)
			for (int y = FLOOR_Y + 1; y < FLOOR_Y + 6; y++) worldSetB(x, y, 998, 3);
	}
};

TEST_F(Actions, ReloadTakesRoundsFromTheInventoryInSlotOrder) {
	const struct {
		i16 gunAmount;
		std::vector<item> ammo;   // slots 1, 2, ...
		bool reloaded;
		i16 after;
		std::vector<item> left;
	} cases[] = {
		{1, {{AMMO, 50}}, true, 31, {{AMMO, 20}}},
		{1, {{AMMO, 10}}, true, 11, {{0, 0}}},                   // the emptied slot is cleared
		{11, {{AMMO, 5}, {AMMO, 30}}, true, 31, {{0, 0}, {AMMO, 15}}},
		{31, {{AMMO, 50}}, false, 31, {{AMMO, 50}}},             // full
		{1, {{3, 50}}, false, 1, {{3, 50}}},                     // no rounds of its own kind
	};
	for (const auto &c : cases) {
		for (item &s : me->inventory) s = {0, 0};
		hold({GUN, c.gunAmount});
		for (size_t i = 0; i < c.ammo.size(); i++) me->inventory[i + 1] = c.ammo[i];
		me->actionTimeout = 0;
		me->animationIndex = 0;
		simfix::played.clear();
		EXPECT_EQ(characterItemReload(me, &me->inventory[0], 100), c.reloaded) << c.gunAmount;
		EXPECT_EQ(me->inventory[0].amount, c.after);
		for (size_t i = 0; i < c.left.size(); i++) {
			EXPECT_EQ(me->inventory[i + 1].ID, c.left[i].ID) << i;
			EXPECT_EQ(me->inventory[i + 1].amount, c.left[i].amount) << i;
		}
		EXPECT_EQ(me->actionTimeout, c.reloaded ? -100 : 0);
		EXPECT_EQ(me->animationIndex, c.reloaded ? 2u : 0u);
		EXPECT_EQ(simfix::played, c.reloaded ? std::vector<u32>{CSFX_HOOKRETURNED} : std::vector<u32>{});
	}
	// A running cooldown refuses; the animation lasts twice the cooldown, at least 500 ms.
	hold({GUN, 1});
	me->inventory[1]  = {AMMO, 50};
	me->actionTimeout = -1;
	EXPECT_FALSE(characterItemReload(me, &me->inventory[0], 300));
	me->actionTimeout = 0;
	EXPECT_TRUE(characterItemReload(me, &me->inventory[0], 300));
	EXPECT_EQ(me->animationTicksMax, 600);
	EXPECT_EQ(me->animationTicksLeft, 600);
	me->actionTimeout = 0;
	me->inventory[0]  = {GUN, 1};
	EXPECT_TRUE(characterItemReload(me, &me->inventory[0], 100));
	EXPECT_EQ(me->animationTicksMax, 500);
	// Without a magazine no round moves, yet the reload runs; an amount of 1 counts as full.
	for (item &s : me->inventory) s = {0, 0};
	hold({1, 5});
	me->actionTimeout = 0;
	EXPECT_TRUE(characterItemReload(me, &me->inventory[0], 100));
	EXPECT_EQ(me->inventory[0].amount, 5);
	me->actionTimeout = 0;
	me->inventory[0]  = {1, 1};
	EXPECT_FALSE(characterItemReload(me, &me->inventory[0], 100));
}

TEST_F(Actions, PickUpFillsStacksAndReportsWhatDidNotFit) {
	for (item &s : me->inventory) s = {0, 0};
	EXPECT_EQ(characterPickupItem(me, 1, 150), 0);
	EXPECT_EQ(me->inventory[0].ID, 1);
	EXPECT_EQ(me->inventory[0].amount, 99);
	EXPECT_EQ(me->inventory[1].amount, 51);
	EXPECT_TRUE(itemIsEmpty(me->inventory[2]));
	EXPECT_EQ(out.volumes, (std::vector<std::pair<u32, float>>{{CSFX_POCK, 0.8f}}));

	// Every slot taken by a full stack of stone but one with 90 dirt: 9 of 20 fit, then none.
	for (item &s : me->inventory) s = {3, 99};
	me->inventory[7] = {1, 90};
	out.volumes.clear();
	EXPECT_EQ(characterPickupItem(me, 1, 20), 9);
	EXPECT_EQ(me->inventory[7].amount, 99);
	EXPECT_EQ(characterPickupItem(me, 1, 20), -1);
	EXPECT_EQ(out.volumes.size(), 1u);   // only the pick-up that took something sounds
}

TEST_F(Actions, SwingMarksNeverHitTheSameVictimTwice) {
	const vec point = {1000.5f, FLOOR_Y + 2.f, 999.5f};
	const u32 a     = animalAt({1000.5f, FLOOR_Y + 1.5f, 999.5f});
	const u32 b     = animalAt({1001.f, FLOOR_Y + 2.f, 999.5f});
	animalAt({1003.f, FLOOR_Y + 2.f, 999.5f});   // out of reach
	character *near = otherAt(5, {1000.f, FLOOR_Y + 2.f, 1000.f});
	otherAt(6, {1004.f, FLOOR_Y + 2.f, 1000.f});   // out of reach
	me->pos = point;                               // the own player is excluded even at the point

	const being self = beingNew(BEING_CHARACTER, 2);
	EXPECT_EQ(characterHitCheck(point, 2.f, 7, CAUSE_CLUBBED, 0x1234, self), 1);
	EXPECT_EQ(animalHitCheck(point, 2.f, 7, CAUSE_CLUBBED, 0x1234, self), 2);
	ASSERT_EQ(out.damage.size(), 3u);
	EXPECT_EQ(out.damage[0].target, beingNew(BEING_CHARACTER, 5));
	EXPECT_EQ(out.damage[1].target, beingNew(BEING_ANIMAL, a));
	EXPECT_EQ(out.damage[2].target, beingNew(BEING_ANIMAL, b));
	for (const msgBeingDamage &m : out.damage) {
		EXPECT_EQ(m.damage, 7);
		EXPECT_EQ(m.cause, CAUSE_CLUBBED);
		EXPECT_EQ(m.knockback, 16);
		EXPECT_EQ(m.culprit, self);   // the death line names this player
		EXPECT_EQ(m.pos, netVecOf(point));
	}
	EXPECT_EQ(near->hitMark, 0x1234u);
	EXPECT_EQ(animalList[a].hitMark, 0x1234);

	// The same mark again hits nobody; a new one hits them all again.
	EXPECT_EQ(characterHitCheck(point, 2.f, 7, CAUSE_CLUBBED, 0x1234, self), 0);
	EXPECT_EQ(animalHitCheck(point, 2.f, 7, CAUSE_CLUBBED, 0x1234, self), 0);
	EXPECT_EQ(out.damage.size(), 3u);
	EXPECT_EQ(animalHitCheck(point, 2.f, 7, CAUSE_CLUBBED, 0x1235, self), 2);

	// Ids in the list that name a freed slot or one beyond the pool are never hit.
	animalList[b].type = 0;
	beingListAdd(worldGetBeingList(1000, FLOOR_Y + 2, 999), beingNew(BEING_ANIMAL, ANIMAL_MAX + 7));
	EXPECT_EQ(animalHitCheck(point, 2.f, 7, CAUSE_CLUBBED, 0x1236, self), 1);
	// A point outside the world, or where no chungus is, finds no animals.
	EXPECT_EQ(animalHitCheck({-5.f, 10.f, 10.f}, 2.f, 7, CAUSE_CLUBBED, 1, self), 0);
	EXPECT_EQ(animalHitCheck({20000.f, 10.f, 10.f}, 2.f, 7, CAUSE_CLUBBED, 1, self), 0);
}

TEST_F(Actions, ASwingHitsOneBlockAheadWithTheHeldItemsDamage) {
	hold({AXE, 1});
	character *victim = otherAt(5, vecAdd(me->pos, {0.f, 0.f, -1.2f}));
	characterHit(me);
	ASSERT_EQ(out.damage.size(), 1u);
	EXPECT_EQ(out.damage[0].damage, 5);
	EXPECT_EQ(out.damage[0].culprit, beingNew(BEING_CHARACTER, 2));
	EXPECT_EQ(me->actionTimeout, -ACTION_SWING_TICKS);
	EXPECT_EQ(me->animationTicksLeft, 240);
	// Every swing has its own mark: the next one hits the same victim again.
	const u32 first = victim->hitMark;
	characterHit(me);
	EXPECT_EQ(out.damage.size(), 2u);
	EXPECT_NE(victim->hitMark, first);
	// Other ids hit for 1.
	hold({1, 3});
	characterHit(me);
	EXPECT_EQ(out.damage.back().damage, 1);
}

TEST_F(Actions, LineOfSightFindsTheWallAndTheCellBeforeIt) {
	EXPECT_EQ(characterLOSBlock(me, 0), (blockPos{-1, -1, -1}));
	EXPECT_EQ(characterLOSBlock(me, 1), (blockPos{-1, -1, -1}));
	wallAhead();
	const int eyeY = (int)(me->pos.y + 0.5f);
	EXPECT_EQ(characterLOSBlock(me, 0), (blockPos{1000, eyeY, 998}));
	EXPECT_EQ(characterLOSBlock(me, 1), (blockPos{1000, eyeY, 999}));
	// Standing against the wall: the wall, and the cell of the eye in front of it.
	me->pos.z = 998.f + 1.3f;
	EXPECT_EQ(characterLOSBlock(me, 0), (blockPos{1000, eyeY, 998}));
	EXPECT_EQ(characterLOSBlock(me, 1), (blockPos{1000, eyeY, 999}));
	// Looking down finds the floor; a wall beyond three blocks is out of sight.
	me->rot.y = 90.f;
	EXPECT_EQ(characterLOSBlock(me, 0), (blockPos{1000, FLOOR_Y, 999}));
	me->rot.y = 0.f;
	me->pos.z = 1002.5f;
	EXPECT_EQ(characterLOSBlock(me, 0), (blockPos{-1, -1, -1}));
	// A body far outside (or not finite) sees nothing.
	me->pos = {3e9f, 0.f, 0.f};
	EXPECT_EQ(characterLOSBlock(me, 1), (blockPos{-1, -1, -1}));
}

TEST_F(Actions, PlacingABlockWritesSendsAndTakesOne) {
	wallAhead();
	hold({3, 2});
	me->actionTimeout = 0;
	characterSecondary(me);
	const int eyeY = (int)(me->pos.y + 0.5f);
	ASSERT_EQ(out.place.size(), 1u);
	EXPECT_EQ(out.place[0], (msgPlaceBlock{1000, (u16)eyeY, 999, 3}));
	EXPECT_EQ(worldGetB(1000, eyeY, 999), 3);
	EXPECT_EQ(me->inventory[0].amount, 1);
	EXPECT_EQ(me->actionTimeout, -ACTION_PLACE_TICKS);
	EXPECT_EQ(me->animationTicksLeft, 240);
	EXPECT_EQ(simfix::played, std::vector<u32>{CSFX_POCK});
	// The cooldown holds the next one back; after it the last block goes and the slot is empty.
	characterSecondary(me);
	EXPECT_EQ(out.place.size(), 1u);
	worldSetB(1000, eyeY, 999, 0);
	me->actionTimeout = 0;
	characterSecondary(me);
	ASSERT_EQ(out.place.size(), 2u);
	EXPECT_TRUE(itemIsEmpty(me->inventory[0]));
}

TEST_F(Actions, APlacementThatWouldTouchThePlayerIsRefusedWithANudge) {
	wallAhead();
	hold({3, 5});
	// Looking down from the floor: the cell is the player's own feet, so the block would enclose it.
	me->rot.y = 90.f;
	me->actionTimeout = 0;
	EXPECT_FALSE(characterPlaceBlock(me));
	EXPECT_EQ(out.place.size(), 0u);
	EXPECT_EQ(me->inventory[0].amount, 5);
	EXPECT_EQ(worldGetB(1000, FLOOR_Y + 1, 1000), 0);   // the trial write was undone
	EXPECT_EQ(simfix::played, std::vector<u32>{CSFX_STOMP});
	EXPECT_FLOAT_EQ(me->vel.y, 0.008f);

	// Already touching the wall at -z: refused before any write, pushed away from it (+z).
	me->rot.y         = 0.f;
	me->pos.z         = 998.f + 1.45f;
	me->vel           = vecZero();
	me->actionTimeout = 0;
	ASSERT_TRUE(characterCollision(me->pos) & 0x440);
	EXPECT_FALSE(characterPlaceBlock(me));
	EXPECT_EQ(out.place.size(), 0u);
	EXPECT_EQ(me->inventory[0].amount, 5);
	EXPECT_FLOAT_EQ(me->vel.z, 0.01f);
	EXPECT_FLOAT_EQ(me->vel.x, 0.f);
	EXPECT_EQ(me->actionTimeout, -ACTION_PLACE_TICKS);
}

TEST_F(Actions, ACellOutsideTheWorldIsNeverSent) {
	// A wall at x 0 seen from x below 0: the cell before it is x -1, which would wrap to 65535.
	world[0][0][0] = chungusNew(0, 0, 0);
	for (int y = 0; y < 20; y++)
		for (int z = 0; z < 20; z++) worldSetB(0, y, z, 3);
	me->pos = {-1.2f, 10.f, 10.5f};
	me->rot = {90.f, 0.f, 0.f};   // toward +x
	hold({3, 5});
	EXPECT_EQ(characterLOSBlock(me, 1).x, -1);
	EXPECT_FALSE(characterPlaceBlock(me));
	EXPECT_EQ(out.place.size(), 0u);
	EXPECT_EQ(me->inventory[0].amount, 5);
}

TEST_F(Actions, PrimaryRunsTheItemCallbackElseMinesOrSwings) {
	wallAhead();
	const int eyeY = (int)(me->pos.y + 0.5f);
	// The callback handles it: nothing else happens.
	hold({AXE, 1});
	out.handled = true;
	characterPrimary(me);
	EXPECT_EQ(out.calls, (std::vector<std::pair<std::string, u16>>{{"item-primary", AXE}}));
	EXPECT_EQ(me->miningTarget[0], -1);
	EXPECT_EQ(me->actionTimeout, 0);
	// It declines: the wall becomes the mining target, with a tock and a swing.
	out.handled = false;
	characterPrimary(me);
	EXPECT_EQ(me->miningTarget[0], 1000);
	EXPECT_EQ(me->miningTarget[1], eyeY);
	EXPECT_EQ(me->miningTarget[2], 998);
	EXPECT_EQ(simfix::played, std::vector<u32>{CSFX_TOCK});
	EXPECT_EQ(me->actionTimeout, -ACTION_SWING_TICKS);
	// While the swing cools down it keeps mining without another swing.
	characterPrimary(me);
	EXPECT_EQ(simfix::played.size(), 1u);
	EXPECT_EQ(me->miningTarget[2], 998);
	// A block in throw mode is thrown and does nothing else; no callback for blocks.
	out.calls.clear();
	hold({3, 4});
	me->actionTimeout = 0;
	me->flags |= CHAR_F_AIMING | CHAR_F_THROW_AIM;
	me->miningTarget[0] = -1;
	characterPrimary(me);
	EXPECT_EQ(out.throws.size(), 1u);
	EXPECT_EQ(me->miningTarget[0], -1);
	EXPECT_TRUE(out.calls.empty());
	// Secondary and tertiary go to their callbacks for item types only.
	hold({AXE, 1});
	characterSecondary(me);
	characterTertiary(me);
	hold({1, 1});
	characterTertiary(me);
	hold({0, 0});
	characterSecondary(me);
	EXPECT_EQ(out.calls, (std::vector<std::pair<std::string, u16>>{{"item-secondary", AXE}, {"item-tertiary", AXE}}));
}

TEST_F(Actions, TheRootClosuresCallbackEndsTheActionUnlessNilOrFalse) {
	actionReset();   // the script's own callback
	lInit();
	clRoot = lispCoreRoot();
	for (lVal *f = lRead("(def item-primary (λ (id) (cond ((= id 300) #t) ((= id 301) #nil) (#t #f))))"); lIsPair(f);
	     f = lCdr(f))
		lEval(clRoot, lCar(f));
	EXPECT_TRUE(actionServices.itemCallback("item-primary", 300));
	EXPECT_FALSE(actionServices.itemCallback("item-primary", 301));
	EXPECT_FALSE(actionServices.itemCallback("item-primary", 302));
	clRoot = nullptr;
	EXPECT_FALSE(actionServices.itemCallback("item-primary", 300));
}

TEST_F(Actions, ThrowAimTogglesAndThrowsLeaveItWhenTheStackRunsOut) {
	hold({3, 2});
	characterToggleThrowAim(me);
	EXPECT_EQ(me->flags & (CHAR_F_AIMING | CHAR_F_THROW_AIM), (u32)(CHAR_F_AIMING | CHAR_F_THROW_AIM));
	EXPECT_EQ(me->zoom, 2.f);
	EXPECT_EQ(me->actionTimeout, -ACTION_TOGGLE_TICKS);
	EXPECT_EQ(me->inaccuracy, 32.f);
	characterToggleThrowAim(me);   // cooling down: no change
	EXPECT_EQ(me->zoom, 2.f);

	me->actionTimeout = 0;
	me->rot           = {30.f, 10.f, 0.f};
	const vec pos     = me->pos;
	EXPECT_TRUE(throwableTry(me->inventory[0], me, 0.1f, 1, 0));
	const vec rot = me->rot;   // after the throw's recoil, which comes first
	ASSERT_EQ(out.throws.size(), 1u);
	const msgThrowableUpdate &t = out.throws[0];
	EXPECT_EQ(t.index, 0);
	EXPECT_EQ(t.count, 0);   // a new throwable
	EXPECT_EQ(t.damage, 1);
	EXPECT_EQ(t.itm, (netItem{3, 1}));
	EXPECT_EQ(t.thrower, beingNew(BEING_CHARACTER, 2));   // the own slot, not the record's index
	EXPECT_EQ(t.pos, netVecOf(pos));
	EXPECT_NE(rot.x, 30.f);
	EXPECT_EQ(t.vel, netVecOf(vecMulS(vecDegToVec(rot.x, rot.y), 0.1f)));
	EXPECT_EQ(t.yaw, -rot.x);
	EXPECT_EQ(t.pitch, rot.y);
	EXPECT_EQ(me->inventory[0].amount, 1);
	EXPECT_EQ(me->actionTimeout, -ACTION_THROW_TICKS);
	EXPECT_EQ(me->animationTicksLeft, 240);
	EXPECT_TRUE(me->flags & CHAR_F_THROW_AIM);
	// The last one empties the slot and ends throw mode.
	me->actionTimeout = 0;
	EXPECT_TRUE(throwableTry(me->inventory[0], me, 0.1f, 1, 0));
	EXPECT_TRUE(itemIsEmpty(me->inventory[0]));
	EXPECT_EQ(me->flags & (CHAR_F_AIMING | CHAR_F_THROW_AIM), 0u);
	EXPECT_EQ(me->zoom, 1.f);
	// Outside throw mode nothing is thrown.
	hold({3, 2});
	EXPECT_FALSE(throwableTry(me->inventory[0], me, 0.1f, 1, 0));
	EXPECT_EQ(out.throws.size(), 2u);

	// An item type of stack size 1 goes whole; a negative amount is refused with a click.
	hold({SINGLE, 7});
	me->flags |= CHAR_F_AIMING | CHAR_F_THROW_AIM;
	me->actionTimeout = 0;
	EXPECT_TRUE(throwableTry(me->inventory[0], me, 0.2f, 3, 1));
	EXPECT_EQ(out.throws.back().itm, (netItem{SINGLE, 7}));
	EXPECT_TRUE(itemIsEmpty(me->inventory[0]));
	hold({SINGLE, -1});
	me->flags |= CHAR_F_AIMING | CHAR_F_THROW_AIM;
	me->actionTimeout = 0;
	EXPECT_FALSE(throwableTry(me->inventory[0], me, 0.2f, 3, 1));
	EXPECT_EQ(me->actionTimeout, -ACTION_REFUSE_TICKS);
	EXPECT_EQ(out.volumes.back(), (std::pair<u32, float>{CSFX_HOOKFIRE, 0.3f}));
}

TEST_F(Actions, RecoilPushesBackAndTurnsByTheNextTwoDraws) {
	RNGValue = 42;
	const float r2 = rngFloat(), r1 = rngFloat();
	RNGValue  = 42;
	me->vel   = vecZero();
	characterAddRecoil(me, 2.f);
	EXPECT_FLOAT_EQ(me->vel.z, 0.015f);   // looking toward -z, pushed toward +z
	EXPECT_FLOAT_EQ(me->rot.x, (r1 - 0.5f) * 2.f);
	EXPECT_FLOAT_EQ(me->rot.y, (r2 - 0.8f) * 2.f);
}

TEST_F(Actions, DroppingInFrontSendsADropAheadOfTheEye) {
	ASSERT_NE(itemDropNewC, nullptr);
	itemDropNewC(me, {3, 4});
	itemDropNewC(me, {0, 0});   // nothing to drop
	ASSERT_EQ(out.drops.size(), 1u);
	const netVec want = netVecOf(vecAdd(me->pos, {0.f, 0.5f, -1.98f}));
	EXPECT_NEAR(out.drops[0].pos.x, want.x, 1e-4);
	EXPECT_NEAR(out.drops[0].pos.y, want.y, 1e-4);
	EXPECT_NEAR(out.drops[0].pos.z, want.z, 1e-4);
	EXPECT_NEAR(out.drops[0].vel.x, 0.f, 1e-6);
	EXPECT_NEAR(out.drops[0].vel.y, 0.f, 1e-6);
	EXPECT_FLOAT_EQ(out.drops[0].vel.z, -0.03f);
	EXPECT_EQ(out.drops[0].itm, (netItem{3, 4}));
}

TEST_F(Actions, FallDamageThresholds) {
	const struct {
		int points;
		i16 hp;
		std::vector<u32> sounds;
		u32 overlay;
	} cases[] = {
		{0, 20, {}, 0},
		{8, 20, {CSFX_STOMP}, 0},
		{9, 19, {CSFX_IMPACT, CSFX_UNGH}, 0xA03020F0},
		{102, 8, {CSFX_IMPACT, CSFX_UNGH}, 0xA03020F0},
	};
	for (const auto &c : cases) {
		me->hp              = 20;
		overlayColorAnimNew = 0;
		simfix::played.clear();
		characterUpdateDamage(me, c.points);
		EXPECT_EQ(me->hp, c.hp) << c.points;
		EXPECT_EQ(simfix::played, c.sounds) << c.points;
		EXPECT_EQ(overlayColorAnimNew, c.overlay) << c.points;
	}
	EXPECT_TRUE(out.dying.empty());
	// Health above the maximum falls back to it with any real damage.
	me->hp = 40;
	characterUpdateDamage(me, 16);
	EXPECT_EQ(me->hp, 20);
}

TEST_F(Actions, ALandingAtPointTwoCostsTwelveHealth) {
	me->pos.y = FLOOR_Y + 2.05f;
	me->vel   = {0.f, -0.2f, 0.f};
	for (int i = 0; i < 3 && me->hp == 20; i++) characterUpdate(me);
	EXPECT_EQ(me->hp, 8);
}

TEST_F(Actions, DeathDropsEverythingResetsAndAsksForASpawn) {
	me->hp           = 5;
	me->inventory[0] = {3, 10};
	me->inventory[9] = {AXE, 1};
	me->equipment[0] = {ITEM_GLIDER, 1};
	me->pos          = {1000.5f, 20.f, 1000.5f};
	characterUpdateDamage(me, 8 * 5);   // fatal
	ASSERT_EQ(out.dropsAt.size(), 3u);
	EXPECT_EQ(out.dropsAt[0].second.ID, 3);
	EXPECT_EQ(out.dropsAt[1].second.ID, AXE);
	EXPECT_EQ(out.dropsAt[2].second.ID, ITEM_GLIDER);
	EXPECT_EQ(out.dropsAt[0].first.y, 20.f);
	EXPECT_EQ(out.dying, (std::vector<std::pair<u16, std::string>>{{0xFFFF, "did not bounce"}}));
	EXPECT_EQ(out.spawnRequests, 1);
	EXPECT_EQ(out.spawnEvents, 1);
	EXPECT_EQ(overlayColorAnimNew, 0xFF000000u);
	EXPECT_EQ(me->hp, 20);
	EXPECT_EQ(me->flags, (u32)CHAR_F_UNSPAWNED);
	EXPECT_TRUE(itemIsEmpty(me->inventory[0]));
	EXPECT_EQ(me->mesh, characterMesh);

	// Unspawned, in no-clip, or another player's character: no death and no report.
	EXPECT_FALSE(characterDie(me));
	me->flags = CHAR_F_NOCLIP;
	EXPECT_FALSE(characterDieReport(me, 0xFFFF, "burned"));
	character *other = otherAt(5, {0, 0, 0});
	EXPECT_FALSE(characterDie(other));
	EXPECT_EQ(out.spawnRequests, 1);
	EXPECT_EQ(out.dying.size(), 1u);

	// The abyss kills through the character's update with its own text.
	me->flags = 0;
	me->pos   = {1000.5f, -600.f, 1000.5f};
	characterUpdate(me);
	EXPECT_EQ(out.dying.back(), (std::pair<u16, std::string>{0xFFFF, "fell into the abyss"}));
}

TEST_F(Actions, TheTickRunsTheOwnPlayersActions) {
	wallAhead();
	widgetGameScreen = reinterpret_cast<widget *>(&simfix::fakeMesh);
	widgetFocused    = widgetGameScreen;
	hold({3, 2});
	keysPressed[11] = 1;   // secondary: place
	worldTick();
	EXPECT_EQ(out.place.size(), 1u);
	keysPressed[11] = 0;
	keysPressed[10] = 1;   // primary: mine the block just placed
	worldTick();
	EXPECT_EQ(me->miningTarget[2], 999);
	widgetGameScreen = widgetFocused = nullptr;
}

}   // namespace
