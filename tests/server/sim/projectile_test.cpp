// Server projectiles: the server's slots beside client 31's, hits on players and animals, the step mark,
// homing and the guardian burst, leaving the world, impacts that set fires, and water on fires.
#include "tests/server/sim/violence_fixture.h"

#include "common/game/animal.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/messages.h"

using namespace violence;

namespace {

projectile &shoot(u32 slot, vec pos, vec vel, i16 style, being source = 0, being target = 0) {
	projectile &p = projectileList[slot];
	p             = projectile{pos, vel, target, source, style, 100};
	return p;
}

TEST_F(ViolenceWorld, TheServerTakesTheHighestSlotThatNoLiveProjectileHolds) {
	const vec at{float(MX), float(MY), float(MZ)};
	// Client 31 fills its block from the bottom; its live projectile at the top is never overwritten.
	shoot(7936, at, vecZero(), PROJ_BLASTER);
	shoot(8191, at, vecZero(), PROJ_PELLET);
	EXPECT_EQ(projectileNew(at, 90.f, 0.f, 0, 0, PROJ_BLASTER, 0.5f), 8190);
	EXPECT_EQ(projectileNew(at, 0.f, 0.f, beingNew(BEING_CHARACTER, 3), 0, PROJ_GUARDIAN, 0.1f), 8189);
	EXPECT_EQ(projectileList[8191].style, PROJ_PELLET);
	const projectile &p = projectileList[8190];
	EXPECT_EQ(p.ttl, 512);
	EXPECT_NEAR(p.vel.x, 0.5f, 1e-5f);   // yaw 90 looks toward +x
	EXPECT_NEAR(p.vel.z, 0.f, 1e-5f);
	EXPECT_EQ(projectileList[8189].ttl, 4096);   // with a target
	EXPECT_EQ(projectileList[8189].target, beingNew(BEING_CHARACTER, 3));

	// The shrapnel form: a flame at 0.07 without target or source.
	ASSERT_TRUE(projectileNew(at, 0.f, 0.f));
	const projectile &s = projectileList[8188];
	EXPECT_EQ(s.style, PROJ_FLAME);
	EXPECT_EQ(s.target, 0u);
	EXPECT_EQ(s.source, 0u);
	EXPECT_NEAR(vecMag(s.vel), 0.07f, 1e-5f);

	// A full range makes nothing and says so; slots below it are never taken.
	while (projectileNew(at, 0.f, 0.f)) {}
	EXPECT_EQ(serverProjectiles(), 256u);
	EXPECT_FALSE(projectileNew(at, 0.f, 0.f));
	EXPECT_EQ(projectileNew(at, 0.f, 0.f, 0, 0, PROJ_BLASTER, 1.f), -1);
	EXPECT_EQ(projectileList[7935].style, 0);
	EXPECT_EQ(projectileList[7936].style, PROJ_BLASTER);
}

TEST_F(ViolenceNet, APlayerIsHitOnceAndNeverByItsOwnShot) {
	const vec at{float(MX) + 0.5f, float(MY) + 0.5f, float(MZ) + 0.5f};
	clients[sa].character->pos = at;
	clients[sb].character->pos = vecAdd(at, vec{40, 0, 0});
	// Ann's own shot flies through her.
	shoot(10, vecSub(at, vec{0.1f, 0, 0}), vec{0.1f, 0, 0}, PROJ_BLASTER, beingNew(BEING_CHARACTER, u32(sa)));
	// Bob's hits her.
	shoot(300, vecSub(at, vec{0, 0.1f, 0}), vec{0, 0.1f, 0}, PROJ_BLASTER, beingNew(BEING_CHARACTER, u32(sb)));
	projectileUpdateAll();
	EXPECT_NE(projectileList[10].style, 0);
	EXPECT_EQ(projectileList[300].style, 0);
	EXPECT_EQ(clients[sa].character->hitMark, projectileIteration);

	auto dmg = take<msgBeingDamage>(&a, MSG_BEING_DAMAGE);
	ASSERT_EQ(dmg.size(), 1u);
	EXPECT_EQ(dmg[0].damage, 1);
	EXPECT_EQ(dmg[0].cause, CAUSE_SHOT);
	EXPECT_EQ(dmg[0].knockback, 16);
	EXPECT_EQ(dmg[0].target, beingNew(BEING_CHARACTER, u32(sa)));
	EXPECT_EQ(dmg[0].culprit, 0u);
	EXPECT_TRUE(take<msgBeingDamage>(&b, MSG_BEING_DAMAGE).empty()) << "only the player hit hears of it";
	for (testClient *t : {&a, &b}) {
		auto hits = take<msgBeingGotHit>(t, MSG_BEING_GOT_HIT);
		ASSERT_EQ(hits.size(), 1u);
		EXPECT_EQ(hits[0], (msgBeingGotHit{1, CAUSE_SHOT, 16, beingNew(BEING_CHARACTER, u32(sa)), 0}));
		// The freed slot goes to everybody.
		bool freed = false;
		for (auto &u : take<msgProjectileUpdate>(t, MSG_PROJECTILE_UPDATE)) freed |= u.index == 300 && u.style == 0;
		EXPECT_TRUE(freed);
	}
}

TEST_F(ViolenceWorld, AnimalsAreMarkedAndEndTheProjectile) {
	animalListReset();
	const vec at{float(MX) + 0.5f, float(MY) + 0.5f, float(MZ) + 0.5f};
	animalCount          = 1;
	animalList[0].pos    = at;
	animalList[0].type   = 1;
	animalList[0].bl     = beingListUpdate(nullptr, beingNew(BEING_ANIMAL, 0));
	shoot(0, vecSub(at, vec{0.2f, 0, 0}), vec{0.1f, 0, 0}, PROJ_PELLET);
	// The animal that fired it is never hit.
	shoot(1, vecSub(at, vec{0.2f, 0, 0}), vec{0.1f, 0, 0}, PROJ_PELLET, beingNew(BEING_ANIMAL, 0));
	projectileUpdateAll();
	EXPECT_EQ(projectileList[0].style, 0);
	EXPECT_NE(projectileList[1].style, 0);
	EXPECT_EQ(animalList[0].hitMark, u16(projectileIteration + 1)) << "marked by the first projectile's step";
}

TEST_F(ViolenceWorld, ImpactsSetFiresInSolidCellsAndNeverOutsideTheWorld) {
	// A corner: a floor and a wall of logs standing on it.
	auto corner = [](int x, int y, int z) {
		for (int i = -1; i <= 1; i++)
			for (int j = -1; j <= 1; j++) {
				set(x + i, y - 1, z + j, BLOCK_STONE);
				set(x + 1, y + i, z + j, BLOCK_OAK_LOG);
			}
	};
	corner(MX, MY, MZ);
	struct Case {
		i16 style;
		u32 fires;
		i16 strength;
	} cases[] = {
	    {PROJ_BLASTER, 1, 64}, {PROJ_PELLET, 1, 64}, {PROJ_GUARDIAN, 1, 64}, {PROJ_FLAME, 12, 64},
	};
	for (const Case &c : cases) {
		clearFires();
		projectileServerReset();
		// Flying into the wall cell beside the corner.
		shoot(0, vec{MX + 0.9f, MY + 0.5f, MZ + 0.5f}, vec{0.2f, 0, 0}, c.style);
		projectileUpdateAll();
		EXPECT_EQ(projectileList[0].style, 0);
		EXPECT_EQ(fireCount, c.fires) << c.style;
		EXPECT_EQ(fireList[0].strength, c.strength);
	}
	// A blaster bolt into a wooden block burns that block's cell.
	clearFires();
	shoot(0, vec{MX + 0.9f, MY + 0.5f, MZ + 0.5f}, vec{0.2f, 0, 0}, PROJ_BLASTER);
	projectileUpdateAll();
	EXPECT_GE(fireAt(MX + 1, MY, MZ), 0);

	// Leaving the world ends it without a fire, whatever lies at the edge.
	clearFires();
	place(0, CY, 0);
	set(0, MY, 0, BLOCK_OAK_LOG);
	shoot(1, vec{0.05f, MY + 0.5f, 0.5f}, vec{-0.2f, 0, 0}, PROJ_FLAME);
	shoot(2, vec{0.05f, MY + 0.5f, 0.5f}, vec{-0.2f, 0, 0}, PROJ_BLASTER);
	projectileUpdateAll();
	EXPECT_EQ(projectileList[1].style, 0);
	EXPECT_EQ(projectileList[2].style, 0);
	EXPECT_EQ(fireCount, 0u);

	// The time to live runs out in the air: the projectile ends there.
	shoot(3, vec{float(MX), MY + 20.f, float(MZ)}, vecZero(), PROJ_BLASTER).ttl = 1;
	projectileUpdateAll();
	EXPECT_EQ(projectileList[3].ttl, 0);
	projectileUpdateAll();
	EXPECT_EQ(projectileList[3].style, 0);
	shoot(4, vec{float(MX), MY + 20.f, float(MZ)}, vecZero(), PROJ_BLASTER).ttl = -32768;
	projectileUpdateAll();
	EXPECT_EQ(projectileList[4].style, 0) << "no time to live wraps around";
}

TEST_F(ViolenceWorld, HomingBoltsSteerWithGain004AndGuardianBoltsBurstNearTheirTarget) {
	animalListReset();
	animalCount       = 1;
	animalList[0].pos = vec{float(MX) + 100.f, float(MY), float(MZ)};
	animalList[0].type = 1;
	const being target = beingNew(BEING_ANIMAL, 0);
	const i32 bolt     = projectileNew(vec{float(MX), float(MY), float(MZ)}, 0.f, 0.f, target, 0, PROJ_BLASTER, 0.1f);
	ASSERT_GE(bolt, 0);
	EXPECT_EQ(projectileList[bolt].ttl, 4096);
	vec v         = projectileList[bolt].vel;   // (0, 0, -0.1): looking toward -z
	projectileUpdateAll();
	const projectile &p = projectileList[bolt];
	v.y -= 0.0005f;
	const vec d = vecNorm(vecSub(animalList[0].pos, p.pos));
	EXPECT_NEAR(p.vel.x, (v.x * 15 + d.x * 0.04f) / 16, 1e-6f);
	EXPECT_NEAR(p.vel.z, (v.z * 15 + d.z * 0.04f) / 16, 1e-6f);
	EXPECT_EQ(p.ttl, 4095);

	// A guardian's homing bolt within 16 blocks bursts into eight slower bolts homing in on the same target.
	projectileServerReset();
	const vec near = vecSub(animalList[0].pos, vec{10.f, 0, 0});
	const i32 g    = projectileNew(near, 90.f, 0.f, target, beingNew(BEING_ANIMAL, 7), PROJ_GUARDIAN_HOMING, 0.1f);
	projectileUpdateAll();
	EXPECT_EQ(projectileList[g].style, 0);
	u32 bolts = 0;
	for (u32 i = PROJECTILE_SERVER_FIRST; i < PROJECTILE_MAX; i++) {
		const projectile &b = projectileList[i];
		if (b.style == 0) continue;
		bolts++;
		EXPECT_EQ(b.style, PROJ_GUARDIAN);
		EXPECT_EQ(b.target, target);
		EXPECT_EQ(b.source, beingNew(BEING_ANIMAL, 7));
		EXPECT_EQ(b.ttl, 4096);
		EXPECT_NEAR(vecMag(b.vel), 0.05f, 1e-4f);
	}
	EXPECT_EQ(bolts, 8u);
	// Far away it only steers, with the guardian's gain of 0.02.
	projectileServerReset();
	const i32 far = projectileNew(vecSub(animalList[0].pos, vec{40.f, 0, 0}), 0.f, 0.f, target, 0, PROJ_GUARDIAN_HOMING, 0.1f);
	const vec fv  = projectileList[far].vel;
	projectileUpdateAll();
	const vec fd  = vecNorm(vecSub(animalList[0].pos, projectileList[far].pos));
	EXPECT_NEAR(projectileList[far].vel.x, (fv.x * 15 + fd.x * 0.02f) / 16, 1e-6f);
	EXPECT_EQ(serverProjectiles(), 1u);
}

TEST_F(ViolenceNet, HomingBoltsRunIntoOtherProjectilesButNotIntoPlainGuardianBolts) {
	const vec at{float(MX), float(MY), float(MZ)};
	const being target = beingNew(BEING_ANIMAL, 5);
	shoot(0, at, vecZero(), PROJ_BLASTER, 0, target);
	shoot(1, vecAdd(at, vec{1.f, 0, 0}), vecZero(), PROJ_GUARDIAN);
	projectileUpdateAll();
	EXPECT_NE(projectileList[0].style, 0) << "a plain guardian bolt is no obstacle";
	shoot(2, vecAdd(at, vec{0, 0, 1.f}), vecZero(), PROJ_PELLET);
	projectileUpdateAll();
	EXPECT_EQ(projectileList[0].style, 0);
	EXPECT_NE(projectileList[2].style, 0) << "a straight projectile is not stopped";
	bool fx = false;
	for (auto &m : take<msgFxProjectileHit>(&a, MSG_FX_PROJECTILE_HIT)) fx |= m.style == 3 && m.flags == 1;
	EXPECT_TRUE(fx);
}

TEST_F(ViolenceNet, WaterWeakensFiresItMeetsAndDampensDryGrass) {
	for (int x = -1; x <= 1; x++)
		for (int z = -1; z <= 1; z++) set(MX + x, MY - 1, MZ + z, BLOCK_DRY_GRASS);
	fireNew(MX, MY, MZ, 200);       // in the projectile's cell
	fireNew(MX + 1, MY - 1, MZ, 50);   // in the cube around it
	fireNew(MX + 3, MY, MZ, 50);       // outside it
	take<msgFireUpdate>(&a, MSG_FIRE_UPDATE);
	take<msgFireUpdate>(&b, MSG_FIRE_UPDATE);
	shoot(0, vec{MX + 0.5f, MY + 0.5f, MZ + 0.5f}, vecZero(), PROJ_WATER);
	projectileUpdateAll();
	EXPECT_EQ(projectileList[0].style, 0);
	EXPECT_EQ(fireList[fireAt(MX, MY, MZ)].strength, 200 - 4 - 128);
	EXPECT_EQ(fireList[fireAt(MX + 1, MY - 1, MZ)].strength, -78);
	EXPECT_EQ(fireList[fireAt(MX + 3, MY, MZ)].strength, 50);
	u32 grass = 0;
	for (int x = -1; x <= 1; x++)
		for (int z = -1; z <= 1; z++) grass += worldGetB(MX + x, MY - 1, MZ + z) == BLOCK_GRASS;
	EXPECT_GT(grass, 0u);
	EXPECT_LT(grass, 9u) << "each turns with a chance of one half";
	EXPECT_EQ(take<msgFireUpdate>(&b, MSG_FIRE_UPDATE).size(), 2u);
	auto fx = take<msgFxProjectileHit>(&b, MSG_FX_PROJECTILE_HIT);
	ASSERT_EQ(fx.size(), 3u);   // one per doused fire, then the splash
	for (auto &m : fx) EXPECT_EQ(m.style, 2);

	// A doused fire never goes below -128.
	fireList[fireAt(MX + 1, MY - 1, MZ)].strength = -100;
	shoot(1, vec{MX + 0.5f, MY + 0.5f, MZ + 0.5f}, vecZero(), PROJ_WATER);
	projectileUpdateAll();
	EXPECT_EQ(fireList[fireAt(MX + 1, MY - 1, MZ)].strength, -128);
}

}   // namespace
