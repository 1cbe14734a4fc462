// Explosions (the mined sphere, the push, shrapnel and the message), grenades (speed, fuse, full
// pools, clusters) and beams (explosions along the whole walk, the beam shown to the others only, and
// beams that cannot advance).
#include "tests/server/sim/violence_fixture.h"

#include "common/game/blockid.h"
#include "common/game/messages.h"
#include "server/sim/beamblast.h"
#include "server/sim/explode.h"
#include "server/sim/grenade.h"

using namespace violence;

namespace {

// Empty chunguses along +x, where the beams walk their 8191 blocks.
void placeBeamPath() {
	for (int k = 1; k <= 33; k++) place(CX + k, CY, CZ);
}

void fill(int x0, int y0, int z0, int x1, int y1, int z1, u8 b) {
	for (int x = x0; x <= x1; x++)
		for (int y = y0; y <= y1; y++)
			for (int z = z0; z <= z1; z++) set(x, y, z, b);
}

TEST_F(ViolenceNet, AnExplosionMinesItsSpherePushesThrowsShrapnelAndTellsEveryone) {
	fill(MX - 6, MY - 6, MZ - 6, MX + 6, MY + 6, MZ + 6, BLOCK_STONE);
	const vec at{float(MX) + 0.5f, float(MY) + 0.5f, float(MZ) + 0.5f};
	entity *near   = entityNew(vecAdd(at, vec{3.f, 0, 0}), vecZero());
	entity *centre = entityNew(at, vecZero());
	entity *far    = entityNew(vecAdd(at, vec{8.5f, 0, 0}), vecZero());
	explode(at, 4.f, 0);
	// Squared offsets below 16 are mined.
	EXPECT_EQ(worldGetB(MX, MY, MZ), 0);
	EXPECT_EQ(worldGetB(MX + 3, MY + 2, MZ), 0);
	EXPECT_EQ(worldGetB(MX + 3, MY + 2, MZ + 1), 0);   // 14
	EXPECT_EQ(worldGetB(MX + 4, MY, MZ), BLOCK_STONE);
	EXPECT_EQ(worldGetB(MX + 2, MY + 2, MZ + 2), 0);   // 12
	EXPECT_EQ(worldGetB(MX + 3, MY + 2, MZ + 2), BLOCK_STONE);   // 17
	// Within twice the strength, pushed away by 0.05 x sqrt(2s / d) per block of offset.
	EXPECT_NEAR(near->vel.x, 3.f * 0.05f * sqrtf(8.f / 3.f), 1e-5f);
	EXPECT_EQ(near->vel.y, 0.f);
	EXPECT_EQ(centre->vel.x, 0.f);
	EXPECT_EQ(far->vel.x, 0.f);
	EXPECT_EQ(serverProjectiles(), 5u);   // n + 1 flames
	for (testClient *t : {&a, &b}) {
		auto ex = take<msgExplode>(t, MSG_EXPLODE);
		ASSERT_EQ(ex.size(), 1u);
		EXPECT_EQ(ex[0], (msgExplode{netVecOf(at), 1024, 0}));
	}
}

TEST_F(ViolenceNet, Strength100ActsAs64AndWeakOnesMineNothing) {
	struct Case {
		float strength;
		u16 msg;
		u32 shrapnel;
		int radius;   // cells at this distance on an axis stay, one nearer are mined
	} cases[] = {{100.f, 16384, 65, 64}, {64.f, 16384, 65, 64}, {0.5f, 128, 1, 0}, {0.3f, 76, 1, 0}, {1.f, 256, 2, 1}};
	for (const Case &c : cases) {
		projectileServerReset();
		for (int k : {c.radius - 1, c.radius}) {
			if (k < 0) continue;
			set(MX + k, MY, MZ, BLOCK_STONE);
			set(MX, MY - k, MZ, BLOCK_STONE);
		}
		explode(vec{float(MX), float(MY), float(MZ)}, c.strength, 0);
		EXPECT_EQ(serverProjectiles(), c.shrapnel) << c.strength;
		auto ex = take<msgExplode>(&a, MSG_EXPLODE);
		ASSERT_EQ(ex.size(), 1u);
		EXPECT_EQ(ex[0].strength, c.msg) << c.strength;
		if (c.radius > 0) {
			EXPECT_EQ(worldGetB(MX + c.radius - 1, MY, MZ), 0) << c.strength;
			EXPECT_EQ(worldGetB(MX, MY - c.radius + 1, MZ), 0) << c.strength;
		}
		EXPECT_EQ(worldGetB(MX + c.radius, MY, MZ), BLOCK_STONE) << c.strength;
		EXPECT_EQ(worldGetB(MX, MY - c.radius, MZ), BLOCK_STONE) << c.strength;
		if (c.radius == 0) set(MX, MY, MZ, 0);
	}
	// With the server's range full the shrapnel stops, and the message still goes out.
	while (projectileNew(vecZero(), 0.f, 0.f)) {}
	take<msgExplode>(&b, MSG_EXPLODE);
	explode(vec{float(MX), float(MY), float(MZ)}, 3.f, 0);
	EXPECT_EQ(take<msgExplode>(&b, MSG_EXPLODE).size(), 1u);
	// Nothing that is not a number explodes.
	explode(vec{float(MX), NAN, float(MZ)}, 3.f, 0);
	explode(vec{float(MX), float(MY), float(MZ)}, NAN, 0);
	explode(vec{float(MX), float(MY), float(MZ)}, -INFINITY, 0);
	EXPECT_TRUE(take<msgExplode>(&b, MSG_EXPLODE).empty());
}

TEST_F(ViolenceWorld, GrenadesFlyByStrengthAndAFullPoolDropsTheNewOne) {
	struct Case {
		float strength, speed;
	} cases[] = {{1.f, 0.15f}, {1.49f, 0.15f}, {1.5f, 0.12f}, {8.f, 0.12f}};
	for (const Case &c : cases) {
		grenadeListReset();
		const vec at{float(MX), float(MY), float(MZ)};
		const i32 fuse = grenadeNew(at, vec{90.f, 0.f, 0.f}, c.strength, 2.f, 0.5f);
		EXPECT_GE(fuse, 300);
		EXPECT_LE(fuse, 811);
		ASSERT_EQ(grenadeCount, 1u);
		const grenade &g = grenadeList[0];
		EXPECT_EQ(g.fuse, fuse);
		EXPECT_NEAR(g.ent->vel.x, c.speed, 1e-6f) << c.strength;
		EXPECT_EQ(g.ent->pos.x, at.x);
		EXPECT_EQ(g.strength, c.strength);
		EXPECT_EQ(g.clusterCount, 2.f);
		EXPECT_EQ(g.clusterStrength, 0.5f);
	}
	// The grenade pool full: nothing is made and no entity is taken.
	grenadeListReset();
	for (u32 i = 0; i < GRENADE_MAX; i++) ASSERT_GT(grenadeNew(vecZero(), vecZero(), 1.f, 0.f, 0.f), 0);
	const u32 entities = entityCount;
	EXPECT_EQ(grenadeNew(vecZero(), vecZero(), 1.f, 0.f, 0.f), 0);
	EXPECT_EQ(grenadeCount, GRENADE_MAX);
	EXPECT_EQ(entityCount, entities);
	// The entity pool full: nothing either, and the grenade slot stays free.
	grenadeListReset();
	while (entityNew(vecZero(), vecZero()) != nullptr) {}
	EXPECT_EQ(grenadeNew(vecZero(), vecZero(), 1.f, 0.f, 0.f), 0);
	EXPECT_EQ(grenadeCount, 0u);
}

TEST_F(ViolenceWorld, AClusterGrenadeExplodesIntoBombletsThatCarryNoClusterOfTheirOwn) {
	struct Case {
		float count;
		u32 bomblets;
	} cases[] = {{3.f, 3}, {2.5f, 3}, {0.f, 0}, {-4.f, 0}, {1e9f, 256}, {NAN, 0}};
	for (const Case &c : cases) {
		grenadeListReset();
		entityReset();
		const vec at{float(MX), float(MY), float(MZ)};
		grenadeNew(at, vecZero(), 2.f, c.count, 0.75f);
		grenadeList[0].fuse = 1;
		grenadeList[0].ent->flags |= ENTITY_F_NO_PHYSICS;   // goes off where it was thrown
		grenadeUpdateAll();
		ASSERT_EQ(grenadeCount, c.bomblets) << c.count;
		for (u32 i = 0; i < grenadeCount; i++) {
			EXPECT_EQ(grenadeList[i].strength, 0.75f);
			EXPECT_EQ(grenadeList[i].clusterCount, 0.f);
			EXPECT_GE(grenadeList[i].ent->vel.y, 0.f) << "thrown level or upward";
			EXPECT_NEAR(grenadeList[i].ent->pos.y, at.y, 1e-4f);
		}
	}
	// One that falls out of the world goes off at once.
	grenadeListReset();
	grenadeNew(vec{float(MX), -300.f, float(MZ)}, vecZero(), 2.f, 0.f, 0.f);
	grenadeUpdateAll();
	EXPECT_EQ(grenadeCount, 0u);
	EXPECT_EQ(serverProjectiles() > 0, true) << "its explosion threw shrapnel";
}

TEST_F(ViolenceWorld, TheGrenadePassCountsDownFromTheLastAndMovesTheLastIntoAHole) {
	for (int i = 0; i < 3; i++) grenadeNew(vec{float(MX + 10 * i), float(MY), float(MZ)}, vecZero(), 1.f, 0.f, 0.f);
	for (int i = 0; i < 3; i++) grenadeList[i].ent->flags |= ENTITY_F_NO_PHYSICS;
	grenadeList[0].fuse = 1;
	grenadeList[1].fuse = 50;
	grenadeList[2].fuse = 60;
	grenadeUpdateAll();
	ASSERT_EQ(grenadeCount, 2u);
	EXPECT_EQ(grenadeList[0].fuse, 59);   // the last one, moved into the hole
	EXPECT_EQ(grenadeList[0].ent->pos.x, float(MX + 20));
	EXPECT_EQ(grenadeList[1].fuse, 49);
	EXPECT_EQ(grenadeList[2].ent, nullptr);
}

TEST_F(ViolenceNet, ABeamExplodesAtEverySolidStepAndIsShownToTheOthers) {
	// Two walls across the beam's path, one block thick, 5 and 20 blocks ahead.
	placeBeamPath();
	fill(MX + 5, MY - 3, MZ - 3, MX + 5, MY + 3, MZ + 3, BLOCK_STONE);
	fill(MX + 20, MY - 3, MZ - 3, MX + 20, MY + 3, MZ + 3, BLOCK_STONE);
	msgBeam beam{};
	beam.start  = {MX + 0.5f, MY + 0.5f, MZ + 0.5f};
	beam.end    = {MX + 10.5f, MY + 0.5f, MZ + 0.5f};
	beam.size   = 1.f;
	beam.damage = 8.f;
	beamblastNewP(u32(sa), beam);
	// Radius 2: each wall is cut by the first sub-step inside it, from the point one block before.
	EXPECT_EQ(worldGetB(MX + 5, MY, MZ), 0);
	EXPECT_EQ(worldGetB(MX + 5, MY + 1, MZ), 0);
	EXPECT_EQ(worldGetB(MX + 5, MY + 2, MZ), BLOCK_STONE);
	EXPECT_EQ(worldGetB(MX + 20, MY, MZ), 0);
	auto ex = take<msgExplode>(&b, MSG_EXPLODE);
	ASSERT_EQ(ex.size(), 2u);
	EXPECT_EQ(ex[0], (msgExplode{{MX + 4.5f, MY + 0.5f, MZ + 0.5f}, 512, 1}));
	EXPECT_EQ(ex[1].pos.x, MX + 19.5f);
	EXPECT_EQ(serverProjectiles(), 6u);   // 2 + 1 flames each
	// The others see the beam to where it ended, 8191 blocks on; the one who fired it does not.
	auto fx = take<msgFxBeamBlaster>(&b, MSG_FX_BEAM_BLASTER);
	ASSERT_EQ(fx.size(), 1u);
	EXPECT_EQ(fx[0].start, beam.start);
	EXPECT_EQ(fx[0].end.x, MX + 0.5f + 8191.f);
	EXPECT_EQ(fx[0].end.y, MY + 0.5f);
	EXPECT_EQ(fx[0].size, 1.f);
	EXPECT_EQ(fx[0].damage, 8.f);
	EXPECT_TRUE(take<msgFxBeamBlaster>(&a, MSG_FX_BEAM_BLASTER).empty());
}

TEST_F(ViolenceNet, ABeamOfSizeZeroWalksItsLengthAndABeamWithoutLengthIsTestedOnce) {
	placeBeamPath();
	fill(MX + 5, MY - 1, MZ - 1, MX + 5, MY + 1, MZ + 1, BLOCK_STONE);
	msgBeam beam{};
	beam.start = {MX + 0.5f, MY + 0.5f, MZ + 0.5f};
	beam.end   = {MX + 1.5f, MY + 0.5f, MZ + 0.5f};
	beamblastNewP(u32(sa), beam);
	// Radius 0 mines nothing: each of the 8 sub-steps inside the wall explodes, from the point before it.
	EXPECT_EQ(worldGetB(MX + 5, MY, MZ), BLOCK_STONE);
	auto ex = take<msgExplode>(&b, MSG_EXPLODE);
	ASSERT_EQ(ex.size(), 8u);
	for (u32 k = 0; k < 8; k++) {
		EXPECT_EQ(ex[k].strength, 0);
		EXPECT_EQ(ex[k].style, 1);
		EXPECT_EQ(ex[k].pos.x, MX + (k < 5 ? 4.5f : 5.5f));
	}
	EXPECT_EQ(serverProjectiles(), 8u);
	auto fx = take<msgFxBeamBlaster>(&b, MSG_FX_BEAM_BLASTER);
	ASSERT_EQ(fx.size(), 1u);
	EXPECT_EQ(fx[0].end.x, MX + 0.5f + 8191.f);

	// Start on end inside the wall: one test at that point, one explosion, and the beam ends where it began.
	projectileServerReset();
	beam.start = beam.end = {MX + 5.5f, MY + 0.5f, MZ + 0.5f};
	beamblastNewP(u32(sa), beam);
	EXPECT_EQ(take<msgExplode>(&b, MSG_EXPLODE).size(), 1u);
	fx = take<msgFxBeamBlaster>(&b, MSG_FX_BEAM_BLASTER);
	ASSERT_EQ(fx.size(), 1u);
	EXPECT_EQ(fx[0].end, beam.start);
	// A step too small to move a point this far out is no step either.
	beam.start = {1e30f, 1e30f, 1e30f};
	beam.end   = {1e30f, 1e30f, 2e30f};
	beamblastNewP(u32(sa), beam);
	fx = take<msgFxBeamBlaster>(&b, MSG_FX_BEAM_BLASTER);
	ASSERT_EQ(fx.size(), 1u);
	EXPECT_EQ(fx[0].end, beam.start);
}

}   // namespace
