// Entity physics on the client: landing squash and friction, bounces off walls and ceilings, gravity
// toward the terminal speed, frozen and pass-through bodies, the world box and the all-entities pass.
#include "client/game/entity.h"

#include "tests/support/sim_fixture.h"

#include <cmath>

namespace {

using simfix::FLOOR_Y;
using simfix::SimWorld;

using EntityPhysics = SimWorld;

TEST_F(EntityPhysics, LandingSquashesAndStops) {
	struct Case {
		float vy, yoffBefore, wantYoff;
	} cases[] = {
		{-0.2f, 0.f, -0.8f},      // hard: squashed to -0.8
		{-0.2f, -0.5f, -0.8f},    // set, not added
		{-0.1f, 0.f, -0.4f},
		{-0.05f, 0.f, -0.2f},     // -0.0505 after gravity
		{-0.05f, -0.3f, -0.49f},  // lowered by 0.2 after the 0.01 recovery
		{-0.02f, 0.f, 0.f},       // soft: no squash
	};
	for (const Case &c : cases) {
		entityReset();
		entity *e = entityNew({1000.5f, 0, 1000.5f}, {0, 0, 0});
		e->pos.y  = FLOOR_Y + 1.3f - c.vy;   // after the move the probe 0.5 below is inside the floor
		e->vel    = {0.1f, c.vy, -0.05f};
		e->yoff   = c.yoffBefore;
		e->flags  = ENTITY_F_AIRBORNE;
		entityUpdate(e);
		SCOPED_TRACE(c.vy);
		EXPECT_NEAR(e->yoff, c.wantYoff, 1e-6f);
		EXPECT_FLOAT_EQ(e->vel.y, 0.001f);
		EXPECT_FLOAT_EQ(e->vel.x, 0.1f * 0.93f);
		EXPECT_FLOAT_EQ(e->vel.z, -0.05f * 0.93f);
		EXPECT_EQ(e->flags & (ENTITY_F_AIRBORNE | ENTITY_F_COLLIDED | ENTITY_F_UPDATED),
		          ENTITY_F_COLLIDED | ENTITY_F_UPDATED);
		EXPECT_EQ(e->curChungus, chng);
	}
}

TEST_F(EntityPhysics, WallsAndCeilingTurnTheVelocityBack) {
	// A pillar of two blocks at (1000, 10..11, 1000); the entity floats next to it at y 10.5.
	worldSetB(1000, 10, 1000, 3);
	worldSetB(1000, 11, 1000, 3);
	struct Case {
		vec start, vel;
		vec wantPos, wantVel;
	} cases[] = {
		{{999.75f, 10.5f, 1000.5f}, {0.1f, 0, 0}, {999.7f, 0, 1000.5f}, {-0.03f, 0, 0}},     // into +x
		{{1001.25f, 10.5f, 1000.5f}, {-0.1f, 0, 0}, {1001.3f, 0, 1000.5f}, {0.03f, 0, 0}},   // into -x
		{{1000.5f, 10.5f, 999.75f}, {0, 0, 0.1f}, {1000.5f, 0, 999.7f}, {0, 0, -0.03f}},     // into +z
		{{1000.5f, 10.5f, 1001.25f}, {0, 0, -0.1f}, {1000.5f, 0, 1001.3f}, {0, 0, 0.03f}},   // into -z
	};
	for (const Case &c : cases) {
		entityReset();
		entity *e = entityNew(c.start, {0, 0, 0});
		e->vel    = c.vel;
		entityUpdate(e);
		SCOPED_TRACE(c.start.x + c.start.z);
		EXPECT_NEAR(e->pos.x, c.wantPos.x, 1e-3f);
		EXPECT_NEAR(e->pos.z, c.wantPos.z, 1e-3f);
		EXPECT_NEAR(e->vel.x, c.wantVel.x, 1e-6f);
		EXPECT_NEAR(e->vel.z, c.wantVel.z, 1e-6f);
		EXPECT_TRUE(e->flags & ENTITY_F_COLLIDED);
		EXPECT_TRUE(e->flags & ENTITY_F_AIRBORNE);
	}
	// Rising into the pillar's underside from below it.
	worldSetB(1005, 12, 1005, 3);
	entity *e = entityNew({1005.5f, 11.4f, 1005.5f}, {0, 0, 0});
	e->vel    = {0, 0.2f, 0};
	entityUpdate(e);
	EXPECT_FLOAT_EQ(e->pos.y, 11.5f);
	EXPECT_NEAR(e->vel.y, -0.3f * 0.1995f, 1e-6f);
}

TEST_F(EntityPhysics, GravityInOpenAir) {
	struct Case {
		float vy, wantVy, yoff, wantYoff;
	} cases[] = {
		{0.f, -0.0005f, 0.5f, 0.49f},
		{-1.f, -0.9955f, -0.5f, -0.49f},   // beyond the terminal speed gravity pushes back
		{-0.9995f, -1.f, 0.005f, 0.005f},  // just at it: still falls; tiny offsets stay
		{1.2f, 1.1945f, 0.f, 0.f},         // fast upward loses more
	};
	for (const Case &c : cases) {
		entityReset();
		entity *e = entityNew({900.5f, 200.f, 900.5f}, {0, 0, 0});
		e->vel    = {0, c.vy, 0};
		e->yoff   = c.yoff;
		entityUpdate(e);
		SCOPED_TRACE(c.vy);
		EXPECT_NEAR(e->vel.y, c.wantVy, 1e-6f);
		EXPECT_NEAR(e->yoff, c.wantYoff, 1e-6f);
		EXPECT_EQ(e->flags & ENTITY_F_COLLIDED, 0u);
		EXPECT_TRUE(e->flags & ENTITY_F_AIRBORNE);
	}
	// Falling from rest settles near the terminal speed and never passes it by much.
	entity *e = entityNew({900.5f, 30000.f, 900.5f}, {0, 0, 0});
	for (int i = 0; i < 5000; i++) entityUpdate(e);
	EXPECT_NEAR(e->vel.y, -1.f, 0.005f);
}

TEST_F(EntityPhysics, FrozenPassThroughAndOutsideTheWorld) {
	// Frozen: drifts by its velocity, no gravity, only the collided bit follows the blocks.
	entity *e = entityNew({1000.5f, FLOOR_Y + 0.2f, 1000.5f}, {0, 0, 0});
	e->flags  = ENTITY_F_NO_PHYSICS | ENTITY_F_AIRBORNE;
	e->vel    = {0.25f, 0, 0};
	entityUpdate(e);
	EXPECT_FLOAT_EQ(e->pos.x, 1000.75f);
	EXPECT_EQ(e->vel.y, 0.f);
	EXPECT_EQ(e->flags, ENTITY_F_NO_PHYSICS | ENTITY_F_AIRBORNE | ENTITY_F_COLLIDED);
	EXPECT_EQ(e->curChungus, chng);
	e->pos.y = 100.f;
	entityUpdate(e);
	EXPECT_EQ(e->flags & ENTITY_F_COLLIDED, 0u);

	// Pass-through: the floor is noticed but not answered.
	entity *t = entityNew({1000.5f, FLOOR_Y + 1.5f, 1000.5f}, {0, 0, 0});
	t->flags  = ENTITY_F_NO_BOUNCE;
	t->vel    = {0, -0.2f, 0};
	entityUpdate(t);
	EXPECT_TRUE(t->flags & ENTITY_F_COLLIDED);
	EXPECT_TRUE(t->flags & ENTITY_F_AIRBORNE);
	EXPECT_FLOAT_EQ(t->vel.y, -0.2005f);

	// Leaving the world box only moves it.
	entity *o = entityNew({10.f, 5.f, 65535.9f}, {0, 0, 0});
	o->vel    = {0, -0.1f, 0.2f};
	o->yoff   = 0.5f;
	entityUpdate(o);
	EXPECT_FLOAT_EQ(o->pos.z, 65536.1f);
	EXPECT_FLOAT_EQ(o->vel.y, -0.1f);
	EXPECT_EQ(o->yoff, 0.5f);
	EXPECT_EQ(o->flags, 0u);
}

TEST_F(EntityPhysics, NothingAboveTheWorldCollidesOrHoldsIt) {
	// The store addresses a y of 32768 and above as y - 32768; a body up there must not meet that
	// terrain nor claim that chungus.
	worldSetB(1000, 40, 1000, 3);
	EXPECT_EQ(entityCollision({1000.5f, 40.5f, 1000.5f}), 0xF0Fu);   // sides and below
	EXPECT_EQ(entityCollision({1000.5f, 40.5f + 32768.f, 1000.5f}), 0u);
	entity *e = entityNew({1000.5f, 40.5f + 32768.f, 1000.5f}, {0, 0, 0});
	e->flags  = ENTITY_F_NO_PHYSICS;
	entityUpdate(e);
	EXPECT_EQ(e->curChungus, nullptr);
	EXPECT_EQ(e->flags & ENTITY_F_COLLIDED, 0u);
	// Nor does a position that is not a number.
	EXPECT_EQ(entityCollision({NAN, 10.f, 1000.f}), 0u);
	e->pos = {1000.5f, NAN, 1000.5f};
	entityUpdate(e);
	EXPECT_EQ(e->curChungus, nullptr);
}

TEST_F(EntityPhysics, APointBelowZeroIsOutsideTheWorld) {
	// The client's probe leaves a point under 0 empty, where the server's would truncate it into cell 0.
	world[0][0][3] = chungusNew(0, 0, 3);
	worldSetB(0, 40, 1000, 3);
	EXPECT_EQ(entityCollision({-0.2f, 40.5f, 1000.5f}), 0x200u);   // only the +x probe reaches cell 0
}

TEST_F(EntityPhysics, BuriedClimbsOut) {
	for (int y = 20; y < 23; y++)
		for (int x = 999; x < 1002; x++)
			for (int z = 999; z < 1002; z++) worldSetB(x, y, z, 3);
	entity *e = entityNew({1000.5f, 21.5f, 1000.5f}, {0, 0, 0});
	entityUpdate(e);
	EXPECT_EQ(entityCollision({1000.5f, 21.5f, 1000.5f}), 0xFFFu);
	EXPECT_FLOAT_EQ(e->pos.y, 22.5f);
}

TEST_F(EntityPhysics, PassSkipsWhatItsOwnerStepped) {
	entity *a = entityNew({900.5f, 100.f, 900.5f}, {0, 0, 0});
	entity *b = entityNew({901.5f, 100.f, 900.5f}, {0, 0, 0});
	entity *f = entityNew({902.5f, 100.f, 900.5f}, {0, 0, 0});
	entityFree(f);
	entityUpdate(b);   // its owner stepped it this tick
	entityUpdateAll();
	EXPECT_FLOAT_EQ(a->vel.y, -0.0005f);
	EXPECT_FLOAT_EQ(b->vel.y, -0.0005f);   // not stepped twice
	EXPECT_EQ(b->flags & ENTITY_F_UPDATED, 0u);
	EXPECT_EQ(a->flags & ENTITY_F_UPDATED, 0u);
	EXPECT_EQ(f->pos.y, 100.f);   // free slots stay put
	entityUpdateAll();
	EXPECT_FLOAT_EQ(b->vel.y, -0.001f);
}

}   // namespace
