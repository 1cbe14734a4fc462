// Character behaviour: start state, walking, landing and fall damage, construction mode at an edge,
// the glider's latch and flight, the view rotation, the abyss, and probes above the world.
#include "client/game/character.h"

#include "client/game/entity.h"
#include "tests/support/sim_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

using simfix::FLOOR_Y;
using simfix::SimWorld;

using CharacterSim = SimWorld;

bool playedEffect(u32 e) { return std::count(simfix::played.begin(), simfix::played.end(), e) > 0; }

TEST_F(CharacterSim, InitLeavesTheOwnPlayerUnspawnedAndFreesItsHook) {
	character *other = characterNew();
	character *me    = characterNew();
	ASSERT_EQ(other, &characterList[0]);
	ASSERT_EQ(me, &characterList[1]);
	player = me;

	// A hook with its entity and rope out.
	hook &h   = hookList[0];
	hookCount = 1;
	h.parent  = me;
	h.entity  = entityNew({1, 2, 3}, {0, 0, 0});
	h.rope    = &ropeList[4];
	*h.rope   = {beingNew(BEING_HOOK, 0), beingNew(BEING_CHARACTER, 1), 5.f, ROPE_F_CHANGED};
	me->hook  = &h;
	me->hp    = 3;
	me->pos   = {5, 6, 7};
	simfix::loops.clear();
	characterInit(me);

	EXPECT_EQ(me->flags, CHAR_F_UNSPAWNED);
	EXPECT_EQ(me->hp, 20);
	EXPECT_EQ(me->maxHp, 20);
	EXPECT_EQ(me->zoom, 1.f);
	EXPECT_EQ(me->rot.x, 135.f);
	EXPECT_EQ(me->rot.y, 15.f);
	EXPECT_EQ(me->pos.x, 0.f);
	EXPECT_EQ(me->miningTarget[0], -1);
	EXPECT_EQ(me->miningTarget[2], -1);
	EXPECT_LT(me->breathing, 1024u);
	EXPECT_EQ(me->mesh, characterMesh);
	EXPECT_EQ(me->hook, nullptr);
	EXPECT_EQ(h.parent, nullptr);
	EXPECT_EQ(h.entity, nullptr);
	EXPECT_FALSE(entityInUse(&entityList[0]));
	EXPECT_EQ(ropeList[4].a, 0u);
	EXPECT_EQ(ropeList[4].b, 0u);
	EXPECT_EQ(ropeList[4].length, 0.f);
	EXPECT_EQ(ropeList[4].flags, ROPE_F_CHANGED);   // the emptied rope is still sent once
	const std::vector<std::pair<u32, float>> stops = {{CSFX_WIND, 0.f}, {CSFX_HOOKROPE, 0.f}};
	EXPECT_EQ(simfix::loops, stops);
	// Another player's character stays in the world.
	EXPECT_EQ(other->flags, 0u);
	EXPECT_EQ(other->hp, 20);

	// A freed slot (no mesh) is taken again before a new one; a full pool gives none.
	other->mesh = nullptr;
	EXPECT_EQ(characterNew(), other);
	while (characterCount < CHARACTER_MAX) ASSERT_NE(characterNew(), nullptr);
	testing::internal::CaptureStderr();
	EXPECT_EQ(characterNew(), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "characterList Overflow!\n");
}

TEST_F(CharacterSim, WalkingSpeeds) {
	struct Case {
		bool airborne;
		float wantVx;
	} cases[] = {
		{false, 0.0025f * 0.98f},   // ground: full control, then the floor's friction
		{true, 0.0005f},            // air: a fifth of the control
	};
	for (const Case &k : cases) {
		characterListReset();
		character *c = standingPlayer();
		if (k.airborne) {
			c->pos.y = 50.f;
			c->flags |= CHAR_F_AIRBORNE;
		}
		c->gvel = {0.05f, 0, 0};
		characterUpdate(c);
		EXPECT_NEAR(c->vel.x, k.wantVx, 1e-7f) << k.airborne;
		EXPECT_EQ(c->vel.z, 0.f);
	}
	// Held for two seconds the walk settles at 0.049 / 0.069 of the goal on the ground; the character
	// stays on its floor and takes no damage.
	characterListReset();
	character *c = standingPlayer(991.5f, 1000.5f);
	c->gvel      = {0.05f, 0, 0};
	for (int i = 0; i < 500; i++) characterUpdate(c);
	EXPECT_NEAR(c->vel.x, 0.05f * 0.049f / 0.069f, 1e-4f);
	EXPECT_GT(c->pos.x - 991.5f, 17.0f);
	EXPECT_LT(c->pos.x - 991.5f, 500 * 0.05f * 0.049f / 0.069f);
	EXPECT_FLOAT_EQ(c->pos.y, FLOOR_Y + 1.99f);
	EXPECT_EQ(c->flags & CHAR_F_AIRBORNE, 0u);
	EXPECT_TRUE(simfix::damage.empty() || *std::max_element(simfix::damage.begin(), simfix::damage.end()) == 0);
	EXPECT_TRUE(playedEffect(CSFX_STEP));
	// A goal below the velocity is approached from above, never passed.
	c->flags |= CHAR_F_AIRBORNE;
	c->pos.y = 50.f;
	c->vel   = {0.0501f, 0, 0};
	c->gvel  = {0.05f, 0, 0};
	characterUpdate(c);
	EXPECT_GE(c->vel.x, 0.05f);
}

TEST_F(CharacterSim, LandingAndFallDamage) {
	struct Case {
		float vy;   // vertical speed at the contact, after this step's gravity
		float wantVy, wantYoff;
		int wantDamage;
	} cases[] = {
		{-0.12f, 0.018f, -0.9f, 0},   // bounces, no damage
		{-0.2f, 0.03f, -0.9f, 102},   // bounces and hurts
		{-0.05f, 0.f, -0.5f, 0},      // stops
		{-0.01f, 0.f, 0.f, 0},        // a step down: no squash
	};
	for (const Case &k : cases) {
		characterListReset();
		character *c = standingPlayer();
		c->flags |= CHAR_F_AIRBORNE;
		c->vel   = {0.1f, k.vy + 0.0005f, 0};
		c->pos.y = FLOOR_Y + 1.8f - c->vel.y;   // the move puts the lower probes inside the floor
		const int got = characterPhysics(c);
		SCOPED_TRACE(k.vy);
		EXPECT_EQ(got, k.wantDamage);
		EXPECT_NEAR(c->vel.y, k.wantVy, 1e-6f);
		EXPECT_NEAR(c->yoff, k.wantYoff, 1e-5f);
		EXPECT_FLOAT_EQ(c->pos.y, FLOOR_Y + 1.99f);
		EXPECT_EQ(c->flags & CHAR_F_AIRBORNE, 0u);
		EXPECT_TRUE(c->flags & CHAR_F_COLLIDED);
		// Horizontal friction only when it stays down.
		EXPECT_FLOAT_EQ(c->vel.x, k.wantVy == 0.f ? 0.098f : 0.1f);
	}
	// Through the update the own player is handed the damage and hears the impact.
	struct Heard {
		float vy;
		u32 effect;
		int damage;
	} heard[] = {{-0.25f, CSFX_IMPACT, 128}, {-0.2f, CSFX_STOMP, 102}, {-0.06f, CSFX_STOMP, 0}};
	for (const Heard &k : heard) {
		characterListReset();
		simfix::played.clear();
		simfix::damage.clear();
		character *c = standingPlayer();
		c->flags |= CHAR_F_AIRBORNE;
		c->vel   = {0, k.vy + 0.0005f, 0};
		c->pos.y = FLOOR_Y + 1.8f - c->vel.y;
		characterUpdate(c);
		ASSERT_EQ(simfix::damage.size(), 1u);
		EXPECT_EQ(simfix::damage[0], k.damage);
		EXPECT_TRUE(playedEffect(k.effect)) << k.vy;
	}
	// A crash into a wall: the side speed turns back and a fast one hurts.
	characterListReset();
	worldSetB(1002, 10, 1000, 3);
	character *c = standingPlayer(1001.4f, 1000.5f);
	c->vel       = {0.3f, 0, 0};
	const int d  = characterPhysics(c);
	EXPECT_EQ(d, (int)(0.3f * 512.f));
	EXPECT_NEAR(c->vel.x, -0.09f * 0.98f, 1e-6f);   // and the floor's friction
	EXPECT_FLOAT_EQ(c->pos.x, 1001.7f);
}

TEST_F(CharacterSim, ConstructionModeHoldsAtTheEdge) {
	// The floor ends at x 1010; walking out toward +x.
	struct Case {
		bool consMode;
		bool wantOnFloor;
	} cases[] = {{true, true}, {false, false}};
	for (const Case &k : cases) {
		characterListReset();
		character *c = standingPlayer(1009.0f, 1000.5f);
		if (k.consMode) c->flags |= CHAR_F_CONS_MODE;
		c->gvel = {0.025f, 0, 0};
		for (int i = 0; i < 400; i++) characterUpdate(c);
		SCOPED_TRACE(k.consMode);
		EXPECT_EQ(c->pos.y == FLOOR_Y + 1.99f, k.wantOnFloor);
		if (k.consMode) {
			EXPECT_EQ(c->vel.x, 0.f);
			EXPECT_EQ(c->vel.y, 0.f);
			EXPECT_LT(c->pos.x - 0.28f, 1010.f);   // a floor probe is still over the last block
			EXPECT_GT(c->pos.x, 1010.f);
		}
	}
	// No jumping either.
	characterListReset();
	character *c = standingPlayer();
	c->flags |= CHAR_F_CONS_MODE;
	c->gvel = {0, 1, 0};
	characterUpdate(c);
	EXPECT_EQ(c->flags & CHAR_F_AIRBORNE, 0u);
	EXPECT_EQ(c->vel.y, 0.f);
}

TEST_F(CharacterSim, JumpAndGliderLatch) {
	character *c = standingPlayer();
	c->gvel      = {0, 1, 0};
	characterUpdate(c);   // on the ground the press jumps
	EXPECT_TRUE(c->flags & CHAR_F_JUMP_LATCH);
	EXPECT_TRUE(c->flags & CHAR_F_AIRBORNE);
	EXPECT_NEAR(c->vel.y, 0.0495f, 1e-6f);
	EXPECT_EQ(c->flags & CHAR_F_GLIDING, 0u);   // the same press does not open the glider
	EXPECT_TRUE(playedEffect(CSFX_HOO) || playedEffect(CSFX_HOHO) || playedEffect(CSFX_YAHOO));

	// High in the air: presses toggle the glider once each, and only with one in slot 0.
	struct Step {
		float jump;
		bool wantGliding;
	};
	const Step presses[] = {{1, true}, {1, true}, {1, true}, {0, true}, {1, false}, {1, false}, {0, false}, {1, true}};
	for (bool hasGlider : {true, false}) {
		characterListReset();
		c = standingPlayer();
		c->pos.y = 200.f;
		c->flags |= CHAR_F_AIRBORNE;
		if (hasGlider) c->equipment[0] = {ITEM_GLIDER, 1};
		int i = 0;
		for (const Step &s : presses) {
			c->gvel.y = s.jump;
			characterUpdate(c);
			EXPECT_EQ((c->flags & CHAR_F_GLIDING) != 0, hasGlider && s.wantGliding) << hasGlider << " step " << i;
			i++;
		}
		if (!hasGlider) {
			EXPECT_EQ(c->gliderFade, 0.f);
		}
	}
	// Landing closes it.
	characterListReset();
	c = standingPlayer();
	c->equipment[0] = {ITEM_GLIDER, 1};
	c->flags |= CHAR_F_GLIDING | CHAR_F_AIRBORNE;
	c->pos.y += 0.1f;
	for (int i = 0; i < 50; i++) characterUpdate(c);
	EXPECT_EQ(c->flags & CHAR_F_GLIDING, 0u);
}

TEST_F(CharacterSim, GliderFlightStaysFinite) {
	// Opened at rest, the glider dives, gathers speed and carries the character forward far more
	// slowly downward than a free fall; nothing becomes NaN on the way.
	character *c = standingPlayer();
	c->pos          = {1000.5f, 5000.f, 1000.5f};
	c->flags        = CHAR_F_AIRBORNE | CHAR_F_GLIDING;
	c->equipment[0] = {ITEM_GLIDER, 1};
	c->gliderFade   = 1.f;
	c->rot          = {90.f, 0.f, 0.f};
	character freeFall = *c;
	freeFall.flags     = CHAR_F_AIRBORNE;
	freeFall.gliderFade = 0.f;
	for (int i = 0; i < 2000; i++) {
		characterUpdate(c);
		characterPhysics(&freeFall);
	}
	EXPECT_TRUE(std::isfinite(c->pos.x) && std::isfinite(c->pos.y) && std::isfinite(c->pos.z));
	EXPECT_TRUE(std::isfinite(c->rot.y));
	EXPECT_GT(c->pos.x, 1010.f);                 // flew toward +x (yaw 90)
	EXPECT_GT(c->pos.y, freeFall.pos.y + 100.f);   // and sank far less
	EXPECT_LE(c->rot.y, 90.f);
	EXPECT_GT(c->shake, 0.f);
}

TEST_F(CharacterSim, PitchClampAndYawWrap) {
	struct Case {
		float yaw, pitch, dyaw, dpitch, wantYaw, wantPitch;
	} cases[] = {
		{359, 0, 2, 0, 1, 0},
		{1, 0, -2, 0, 359, 0},
		{180, 90, 0, 5, 180, 90},
		{180, -89, 0, -5, 180, -90},
		{360, 10, 0, 0, 360, 10},   // 360 itself is kept
	};
	for (const Case &k : cases) {
		character c{};
		c.rot   = {k.yaw, k.pitch, 0};
		c.zoom  = 2.f;
		c.aimFade = 0.5f;
		characterRotate(&c, k.dyaw, k.dpitch);
		EXPECT_FLOAT_EQ(c.rot.x, k.wantYaw) << k.yaw << " + " << k.dyaw;
		EXPECT_FLOAT_EQ(c.rot.y, k.wantPitch) << k.pitch << " + " << k.dpitch;
		EXPECT_FLOAT_EQ(c.inaccuracy, 2.f * (fabsf(k.dyaw) + fabsf(k.dpitch)));
	}
	// The update keeps the view in range too.
	character *c = standingPlayer();
	c->rot       = {-10.f, 120.f, 0};
	characterUpdate(c);
	EXPECT_FLOAT_EQ(c->rot.x, 350.f);
	EXPECT_FLOAT_EQ(c->rot.y, 90.f);
}

TEST_F(CharacterSim, AbyssDarkensThenKills) {
	character *c = standingPlayer();
	c->pos       = {1000.5f, -40.f, 1000.5f};
	characterUpdate(c);
	characterUpdate(c);
	EXPECT_EQ(overlayColorAnimNew, 0xFF000000u);
	EXPECT_EQ(overlayColorAnimDur, 1000u);
	EXPECT_EQ(std::count(simfix::played.begin(), simfix::played.end(), (u32)CSFX_FALLING), 1);
	EXPECT_TRUE(c->flags & CHAR_F_ABYSS_WARNED);
	c->pos.y = -600.f;
	characterUpdate(c);
	ASSERT_EQ(simfix::deaths.size(), 1u);
	EXPECT_EQ(simfix::deaths[0], "fell into the abyss");
	EXPECT_TRUE(c->flags & CHAR_F_UNSPAWNED);
	// An unspawned character is not moved.
	c->vel = {1, 1, 1};
	characterUpdate(c);
	EXPECT_EQ(c->pos.x, 0.f);
	// Health run out some other way ends in a death without a text.
	simfix::deaths.clear();
	c        = standingPlayer();
	c->hp    = 0;
	characterUpdate(c);
	ASSERT_EQ(simfix::deaths.size(), 1u);
	EXPECT_EQ(simfix::deaths[0], "");
}

TEST_F(CharacterSim, ProbesIgnoreTheAliasAboveTheWorld) {
	worldSetB(1000, 40, 1000, 3);
	struct Case {
		float y;
		u32 want;
	} cases[] = {
		{39.6f, 0x0F0},   // above: 0.5 up
		{40.9f, 0xF00},   // sides: 0.7 down
		{41.8f, 0x00F},   // below: 1 down
		{41.2f, 0xF0F},
	};
	for (const Case &k : cases) {
		EXPECT_EQ(characterCollision({1000.5f, k.y, 1000.5f}), k.want) << k.y;
		EXPECT_EQ(characterCollision({1000.5f, k.y + 32768.f, 1000.5f}), 0u) << k.y;
	}
	EXPECT_EQ(characterCollision({NAN, 41.5f, INFINITY}), 0u);
}

TEST_F(CharacterSim, HeldByTheRope) {
	// While the hook holds, walking never works against the swing, jumping is off, and a hard knock
	// lets the hook go.
	static hook *returned;
	returned                      = nullptr;
	characterServices.hookReturn  = [](hook *h) { returned = h; };
	struct Case {
		float v, goal, wantV;
	} cases[] = {
		{0.03f, 0.f, 0.03f},         // no goal: unchanged (in the air, before physics)
		{0.03f, 0.0005f, 0.03f},     // a goal too small counts as none
		{0.03f, 0.01f, 0.03f},       // positive goal below the speed: may not slow it
		{0.03f, -0.05f, 0.0292f},    // negative goal: may slow it (air control)
		{-0.03f, 0.05f, -0.0292f},
	};
	for (const Case &k : cases) {
		characterListReset();
		character *c = standingPlayer();
		c->pos.y     = 200.f;
		c->flags |= CHAR_F_AIRBORNE;
		hook &h   = hookList[0];
		h         = {};
		h.parent  = c;
		h.hooked  = 1;
		c->hook   = &h;
		c->vel    = {k.v, 0, 0};
		c->gvel   = {k.goal, 0, 0};
		characterUpdate(c);
		EXPECT_NEAR(c->vel.x, k.wantV, 1e-6f) << k.v << " toward " << k.goal;
		c->hook = nullptr;
	}
	characterListReset();
	character *c = standingPlayer();
	hook &h      = hookList[0];
	h            = {};
	h.parent     = c;
	h.hooked     = 1;
	c->hook      = &h;
	c->gvel      = {0, 1, 0};
	characterUpdate(c);
	EXPECT_EQ(c->flags & CHAR_F_AIRBORNE, 0u);   // no jump while held
	EXPECT_EQ(returned, nullptr);
	c->flags |= CHAR_F_AIRBORNE;
	c->vel   = {0, -0.3f, 0};
	c->pos.y = FLOOR_Y + 1.8f - c->vel.y;
	characterUpdate(c);   // a fall that hurts
	EXPECT_EQ(returned, &h);
	c->hook = nullptr;
}

TEST_F(CharacterSim, WindLoopFollowsTheSpeed) {
	static std::vector<float> rumbles;
	rumbles.clear();
	characterServices.rumble = [](float s, u32 ms) {
		EXPECT_EQ(ms, 80u);
		rumbles.push_back(s);
	};
	struct Case {
		vec v;
		float wantVolume;
		bool wantRumble;
	} cases[] = {
		{{0, 0, 0}, 0.f, false},
		{{0.005f, 0, 0}, 0.f, false},     // below 0.01 blocks per tick: silent
		{{0, -0.11f, 0}, 0.1f, false},
		{{0.3f, 0, -0.4f}, 0.49f, true},
		{{0, -1.01f, 0}, 1.f, true},      // capped
		{{NAN, 0, 0}, 0.f, false},
	};
	for (const Case &k : cases) {
		simfix::loops.clear();
		rumbles.clear();
		characterUpdateWindVolume(k.v);
		ASSERT_EQ(simfix::loops.size(), 1u);
		EXPECT_EQ(simfix::loops[0].first, (u32)CSFX_WIND);
		EXPECT_NEAR(simfix::loops[0].second, k.wantVolume, 1e-5f) << k.v.x << "," << k.v.y;
		EXPECT_EQ(rumbles.size(), k.wantRumble ? 1u : 0u);
	}
}

}   // namespace
