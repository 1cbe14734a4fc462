// The server's entity step and collision: landing, bounces, the world box, burial, the chungus it is in,
// probes that generate the world, and velocities that are not finite.
#include "common/game/blockid.h"
#include "server/sim/srventity.h"
#include "tick_fixture.h"

#include <cmath>
#include <limits>

namespace {

constexpr float X0 = 128 * 256, Y0 = 100 * 256, Z0 = 128 * 256;

struct SrvEntityTest : ServerWorldTest {
	chungus *c = nullptr;
	void SetUp() override {
		ServerWorldTest::SetUp();
		c = place(128, 100, 128);
		// A stone floor at local y 10 under the 32 × 32 blocks from local (8, 8).
		for (int x = 8; x < 40; x++)
			for (int z = 8; z < 40; z++) set(int(X0) + x, int(Y0) + 10, int(Z0) + z, BLOCK_STONE);
	}
	static entity *at(float x, float y, float z, vec vel) {
		entity *e = entityNew(vec{X0 + x, Y0 + y, Z0 + z}, vecZero());
		e->vel    = vel;
		return e;
	}
};

TEST_F(SrvEntityTest, LandingSquashesAndSlowsByFallSpeed) {
	struct Row {
		float velY, yoffBefore, yoff;
	} rows[] = {
	    {-0.2f, 0.f, -0.8f}, {-0.1f, 0.f, -0.4f}, {-0.05f, 0.f, -0.2f}, {-0.02f, 0.f, 0.f}, {-0.2f, -0.5f, -0.8f},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.velY);
		// Just above the floor: the probe half a block down reaches it after the move.
		entity *e = at(20.5f, 11.45f - r.velY, 20.5f, vec{0.1f, r.velY, -0.2f});
		e->yoff   = r.yoffBefore;
		entityUpdate(e);
		const float eased = r.yoffBefore < -0.01f ? r.yoffBefore + 0.01f : r.yoffBefore;
		EXPECT_FLOAT_EQ(e->yoff, r.yoff == -0.8f ? -0.8f : eased + r.yoff);
		EXPECT_FLOAT_EQ(e->vel.y, 0.001f);
		EXPECT_FLOAT_EQ(e->vel.x, 0.1f * 0.93f);
		EXPECT_FLOAT_EQ(e->vel.z, -0.2f * 0.93f);
		EXPECT_EQ(e->flags & (ENTITY_F_AIRBORNE | ENTITY_F_COLLIDED | ENTITY_F_UPDATED), ENTITY_F_COLLIDED | ENTITY_F_UPDATED);
		EXPECT_EQ(e->curChungus, c);
		entityFree(e);
	}
}

TEST_F(SrvEntityTest, GravityWallsAndTheWorldBox) {
	// Free fall: gravity takes 0.0005 a tick; at terminal speed it pushes back up by 0.0045.
	entity *e = at(100.5f, 100.f, 100.5f, vec{0, 0, 0});
	entityUpdate(e);
	EXPECT_FLOAT_EQ(e->vel.y, -0.0005f);
	e->vel = vec{0, -1.f, 0};
	entityUpdate(e);
	EXPECT_FLOAT_EQ(e->vel.y, -1.f + 0.0045f);
	EXPECT_NE(e->flags & ENTITY_F_AIRBORNE, 0u);

	// Into a wall at +x: back at 0.3 of the speed, held 0.3 from the wall's block.
	set(int(X0) + 30, int(Y0) + 11, int(Z0) + 20, BLOCK_STONE);
	e = at(29.6f, 11.6f, 20.5f, vec{0.1f, 0, 0});
	entityUpdate(e);
	EXPECT_FLOAT_EQ(e->vel.x, -0.03f);
	EXPECT_LE(e->pos.x, X0 + 29.7f);

	// Below the world: moves on at its last velocity, no gravity, and keeps its last chungus.
	chungus *low = place(10, 0, 10);
	e            = entityNew(vec{10 * 256 + 5.f, 0.25f, 10 * 256 + 5.f}, vecZero());
	e->vel       = vec{0.01f, -0.1f, 0};
	entityUpdate(e);
	EXPECT_EQ(e->curChungus, low);
	while (e->pos.y >= 0.f) entityUpdate(e);
	const vec v = e->vel, p = e->pos;
	for (int i = 0; i < 3; i++) entityUpdate(e);
	EXPECT_EQ(e->vel.y, v.y);
	EXPECT_FLOAT_EQ(e->pos.y, p.y + 3 * v.y);
	EXPECT_FLOAT_EQ(e->pos.x, p.x + 3 * v.x);
	EXPECT_EQ(e->curChungus, low);
}

TEST_F(SrvEntityTest, ABuriedEntityClimbsOneBlockAStepUntilFree) {
	for (int y = 11; y < 14; y++)
		for (int x = 49; x < 52; x++)
			for (int z = 49; z < 52; z++) set(int(X0) + x, int(Y0) + y, int(Z0) + z, BLOCK_STONE);
	entity *e = at(50.5f, 11.5f, 50.5f, vecZero());
	e->flags |= ENTITY_F_NO_BOUNCE;   // detected but not answered: no climb either
	entityUpdate(e);
	EXPECT_FLOAT_EQ(e->pos.y, Y0 + 11.5f);
	e->flags = 0;
	e->pos.y = Y0 + 11.5f;
	e->vel   = vecZero();
	entityUpdate(e);
	EXPECT_NEAR(e->pos.y, Y0 + 12.5f, 0.01f);
	entityUpdate(e);
	EXPECT_NEAR(e->pos.y, Y0 + 13.5f, 0.01f);
	entityUpdate(e);   // the probe above reaches air now: no further climb
	EXPECT_LT(e->pos.y, Y0 + 14.f);
}

TEST_F(SrvEntityTest, ProbesGenerateMissingChungusesAndCountOutsideAsFree) {
	ASSERT_EQ(world.chungi[130][2][130], nullptr);
	entityCollision(vec{130 * 256 + 8.f, 2 * 256 + 8.f, 130 * 256 + 8.f});
	EXPECT_NE(world.chungi[130][2][130], nullptr);

	const float inf = std::numeric_limits<float>::infinity();
	const vec outside[] = {{-5.f, 10.f, 10.f}, {10.f, 40000.f, 10.f}, {70000.f, 10.f, 10.f}, {NAN, NAN, NAN}, {inf, 1, 1}};
	const u32 loaded = chungusCount;
	for (const vec &p : outside) EXPECT_EQ(entityCollision(p), 0u);
	EXPECT_EQ(chungusCount, loaded);

	// A frozen entity still probes (which generates) and takes the table's entry as its chungus.
	entity *e = entityNew(vec{200 * 256 + 3.f, 50 * 256 + 3.f, 200 * 256 + 3.f}, vecZero());
	e->flags |= ENTITY_F_NO_PHYSICS;
	entityUpdate(e);
	EXPECT_NE(e->curChungus, nullptr);
	EXPECT_EQ(e->curChungus, world.chungi[200][50][200]);
}

TEST_F(SrvEntityTest, APointJustBelowZeroTruncatesIntoCellZero) {
	place(0, 0, 3);
	set(0, 40, 1000, BLOCK_STONE);
	// Every probe of (-0.2, 40.5, 1000.5) but the one above lands in cell (0, 40, 1000); the client's probe
	// would find only +x there.
	EXPECT_EQ(entityCollision(vec{-0.2f, 40.5f, 1000.5f}), 0xF0Fu);
}

TEST_F(SrvEntityTest, VelocitiesThatAreNotFiniteNeverReachThePosition) {
	const float inf = std::numeric_limits<float>::infinity();
	const float big = std::numeric_limits<float>::max();
	struct Row {
		vec vel;
		float x;
	} rows[] = {{{NAN, 0, 0}, 20.5f}, {{0, inf, 0}, 20.5f}, {{0, 0, -inf}, 20.5f}, {{big, 0, 0}, big}};
	for (const Row &r : rows) {
		entity *e   = at(20.5f, 12.f, 20.5f, r.vel);
		e->pos.x    = r.x == big ? big : X0 + r.x;   // the last row is finite, but the move overflows
		const vec p = e->pos;
		entityUpdate(e);
		EXPECT_EQ(e->pos.x, p.x);
		EXPECT_EQ(e->pos.y, p.y);
		EXPECT_EQ(e->pos.z, p.z);
		EXPECT_EQ(e->vel.x, 0.f);
		EXPECT_EQ(e->vel.y, 0.f);
		EXPECT_EQ(e->vel.z, 0.f);
		entityFree(e);
	}
}

}   // namespace
