// Projectiles, fires, explosions and the beam on the client over a small world: the fire requests of
// pellets and flames, homing and its lifetime, hits, water on fire, the slots of the own block and the
// block shared with the server, the fire mirror and its burn, the push and harm of explosions, and the
// beam's tunnel, hits and messages. What they send is recorded at the services' seams.
#include "client/game/projectile.h"

#include "client/game/action.h"
#include "client/game/beam.h"
#include "client/game/being.h"
#include "client/game/explode.h"
#include "client/game/fire.h"
#include "common/game/animal.h"
#include "common/game/gamenatives.h"
#include "tests/support/sim_fixture.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>

namespace {

using simfix::FLOOR_Y;

struct sent {
	std::vector<msgProjectileUpdate> updates;
	std::vector<msgFireUpdate> fires;
	std::vector<msgFxProjectileHit> hits;
	std::vector<msgBeingDamage> damage;
	std::vector<std::string> dying;
	std::vector<msgDirtyChunk> dirty;
	std::vector<msgFxBeamBlaster> beams;
};
sent out;

struct Violence : simfix::SimWorld {
	character *me = nullptr;
	void SetUp() override {
		SimWorld::SetUp();
		animalListReset();
		fireListReset();
		projectileClientReset();
		beamReset();
		actionReset();
		gameNativeServices = {};
		out                = {};
		projectileServices.sendUpdate = [](const msgProjectileUpdate &m) { return out.updates.push_back(m), true; };
		projectileServices.sendFire   = [](const msgFireUpdate &m) { return out.fires.push_back(m), true; };
		projectileServices.sendHit    = [](const msgFxProjectileHit &m) { return out.hits.push_back(m), true; };
		actionServices.sendBeingDamage = [](const msgBeingDamage &m) { return out.damage.push_back(m), true; };
		actionServices.sendDying       = [](u16, const char *t) { return out.dying.push_back(t), true; };
		beamServices.sendDirtyChunk    = [](const msgDirtyChunk &m) { return out.dirty.push_back(m), true; };
		beamServices.sendBeam          = [](const msgFxBeamBlaster &m) { return out.beams.push_back(m), true; };
		me            = standingPlayer();
		playerID      = 2;
		playerList[2] = me;
		me->rot       = {0.f, 0.f, 0.f};   // toward -z
	}
	static being own() { return beingNew(BEING_CHARACTER, 2); }
	static void box(int x0, int y0, int z0, int x1, int y1, int z1) {
		for (int x = x0; x <= x1; x++)
			for (int y = y0; y <= y1; y++)
				for (int z = z0; z <= z1; z++) worldSetB(x, y, z, 3);
	}
	static void runUntilGone(int slot, int ticks = 100) {
		for (int t = 0; t < ticks && projectileList[slot].style; t++) projectileUpdateAll();
	}
};

TEST_F(Violence, ImpactsAskForFiresOnTheSolidCellsTheyEndIn) {
	box(995, 10, 997, 1005, 12, 997);   // a wall ahead
	int slot = projectileNew({1000.5f, 11.5f, 1000.5f}, 0.f, 0.f, 0, own(), PROJ_PELLET, 0.5f);
	ASSERT_EQ(slot, 512);
	runUntilGone(slot);
	ASSERT_EQ(out.fires.size(), 1u);
	EXPECT_EQ(std::make_tuple(out.fires[0].x, out.fires[0].y, out.fires[0].z), std::make_tuple(1000, 11, 997));
	EXPECT_EQ(out.fires[0].strength, PROJECTILE_FIRE_STRENGTH);

	// A flame falling into a corner: the floor below and two walls beside it.
	out.fires.clear();
	box(1001, 10, 999, 1001, 11, 1001);
	box(999, 10, 1001, 1001, 11, 1001);
	slot = projectileNew({1000.5f, 10.5f, 1000.5f}, 0.f, 90.f, 0, own(), PROJ_FLAME, 0.4f);
	runUntilGone(slot);
	std::set<std::tuple<int, int, int>> cells;
	for (const auto &f : out.fires) {
		cells.insert({f.x, f.y, f.z});
		EXPECT_NE(worldGetB(f.x, f.y, f.z), 0);
	}
	EXPECT_EQ(cells.size(), out.fires.size());
	EXPECT_EQ(out.fires.size(), 9u + 5u);   // the floor's 3 x 3 and five wall cells of the cube

	// A flame inside solid rock: the whole cube.
	out.fires.clear();
	box(1000, 20, 1000, 1004, 24, 1004);
	slot = projectileNew({1002.5f, 22.5f, 1002.5f}, 0.f, 0.f, 0, own(), PROJ_FLAME, 0.4f);
	runUntilGone(slot);
	EXPECT_EQ(out.fires.size(), 27u);

	// Water never lights anything; nor does a projectile that leaves the world.
	out.fires.clear();
	slot = projectileNew({1000.5f, 11.5f, 1000.5f}, 0.f, 0.f, 0, own(), PROJ_WATER, 0.5f);
	runUntilGone(slot);
	slot = projectileNew({0.5f, 11.5f, 0.5f}, 0.f, 0.f, 0, own(), PROJ_PELLET, 2.f);
	runUntilGone(slot);
	EXPECT_TRUE(out.fires.empty());
}

TEST_F(Violence, HomingBoltsCurveTowardTheirTargetAndLiveLonger) {
	character *victim = characterNew();
	victim->flags     = 0;
	victim->pos       = {1000.5f, 100.f, 900.f};
	playerList[7]     = victim;
	const int straight = projectileNew({1010.5f, 100.f, 1000.5f}, 0.f, 0.f, 0, own(), PROJ_BLASTER, 0.1f);
	const int homing   = projectileNew({1000.5f, 100.f, 1000.5f}, 90.f, 0.f, beingNew(BEING_CHARACTER, 7), own(),
                                       PROJ_BLASTER, 0.1f);
	EXPECT_EQ(projectileList[straight].ttl, 512);
	EXPECT_EQ(projectileList[homing].ttl, 4096);
	ASSERT_EQ(out.updates.size(), 2u);
	EXPECT_EQ(out.updates[1].index, homing);
	EXPECT_EQ(out.updates[1].ttl, 4096);
	EXPECT_EQ(out.updates[1].target, beingNew(BEING_CHARACTER, 7));

	const projectile before = projectileList[homing];
	projectileUpdateAll();
	const projectile &p = projectileList[homing];
	vec v               = before.vel;
	v.y -= 0.0005f;
	const vec n         = vecNorm(vecSub(beingGetPos(beingNew(BEING_CHARACTER, 7)), p.pos));
	const vec expected  = vecMulS(vecAdd(vecMulS(v, 15.f), vecMulS(n, 0.04f)), 1.f / 16.f);
	EXPECT_NEAR(p.vel.x, expected.x, 1e-6);
	EXPECT_NEAR(p.vel.y, expected.y, 1e-6);
	EXPECT_NEAR(p.vel.z, expected.z, 1e-6);
	EXPECT_LT(p.vel.z, 0.f);   // turning toward the victim at -z
	EXPECT_EQ(p.ttl, 4095);
	EXPECT_EQ(projectileList[straight].vel.z, -0.1f);   // no target, no turn
	// A guardian's homing bolt turns by half as much.
	msgProjectileUpdate g{};
	g.index  = 3 * 256;
	g.style  = PROJ_GUARDIAN_HOMING;
	g.ttl    = 100;
	g.target = beingNew(BEING_CHARACTER, 7);
	g.pos    = {1100.5f, 100.f, 900.f};
	g.vel    = {0.f, 0.0005f, 0.f};
	projectileRecvUpdate(g);
	projectileUpdateAll();
	EXPECT_NEAR(projectileList[g.index].vel.x, -0.02f / 16.f, 1e-5);   // within the shared normalisation's accuracy
}

TEST_F(Violence, TheOwnProjectilesHitOthersButNeverTheirSource) {
	character *victim = characterNew();
	victim->flags     = 0;
	victim->pos       = {1000.5f, 11.5f, 998.f};
	playerList[5]     = victim;
	const int slot    = projectileNew({1000.5f, 11.5f, 1000.5f}, 0.f, 0.f, 0, own(), PROJ_PELLET, 0.5f);
	runUntilGone(slot);
	ASSERT_EQ(out.damage.size(), 1u);   // the shooter at the start is never hit
	EXPECT_EQ(out.damage[0].target, beingNew(BEING_CHARACTER, 5));
	EXPECT_EQ(out.damage[0].cause, CAUSE_SHOT);
	EXPECT_EQ(out.damage[0].damage, 1);
	EXPECT_EQ(out.damage[0].culprit, own());
	EXPECT_TRUE(out.fires.empty());
}

TEST_F(Violence, OtherPlayersProjectilesAreRunButNeverReported) {
	box(995, 10, 997, 1005, 12, 997);
	character *victim = characterNew();
	victim->flags     = 0;
	victim->pos       = {1003.5f, 11.5f, 999.f};
	playerList[5]     = victim;
	msgProjectileUpdate m{};
	m.style  = PROJ_FLAME;
	m.ttl    = 100;
	m.source = beingNew(BEING_CHARACTER, 4);
	m.vel    = {0.f, 0.f, -0.5f};
	m.index  = 4 * 256;
	m.pos    = {1000.5f, 11.5f, 1000.5f};   // into the wall
	projectileRecvUpdate(m);
	m.index = 4 * 256 + 1;
	m.pos   = {1003.5f, 11.5f, 1000.5f};   // into the victim
	projectileRecvUpdate(m);
	me->pos = {900.f, 50.f, 900.f};
	for (int t = 0; t < 20; t++) projectileUpdateAll();
	EXPECT_EQ(projectileList[4 * 256].style, 0);
	EXPECT_EQ(projectileList[4 * 256 + 1].style, 0);
	EXPECT_TRUE(out.fires.empty());
	EXPECT_TRUE(out.damage.empty());
}

TEST_F(Violence, HomingBoltsAreShotDownByOtherProjectiles) {
	const int homing = projectileNew({1000.5f, 100.f, 1000.5f}, 0.f, 0.f, beingNew(BEING_ANIMAL, 0), own(),
	                                 PROJ_BLASTER, 0.1f);
	msgProjectileUpdate m{};
	m.index = 6 * 256;
	m.style = PROJ_GUARDIAN;   // a plain guardian bolt does not stop it
	m.ttl   = 100;
	m.pos   = {1000.5f, 100.f, 1000.f};
	projectileRecvUpdate(m);
	projectileUpdateAll();
	EXPECT_NE(projectileList[homing].style, 0);
	m.style = PROJ_PELLET;
	m.pos   = netVecOf(vecAdd(projectileList[homing].pos, {0.f, 0.f, -0.5f}));
	projectileRecvUpdate(m);
	projectileUpdateAll();
	EXPECT_EQ(projectileList[homing].style, 0);
	ASSERT_EQ(out.hits.size(), 1u);
	EXPECT_EQ(out.hits[0].style, PROJ_GUARDIAN_HOMING);
	EXPECT_EQ(out.hits[0].flags, 0x100);
}

TEST_F(Violence, TheOwnBlockOfSlots) {
	playerID = -1;
	EXPECT_EQ(projectileNew({1000.f, 50.f, 1000.f}, 0.f, 0.f, 0, 0, PROJ_BLASTER, 0.1f), -1);
	playerID = 2;
	for (int i = 0; i < 256; i++) ASSERT_EQ(projectileNew({1000.f, 50.f, 1000.f}, 0.f, 0.f, 0, own(), 1, 0.1f), 512 + i);
	EXPECT_EQ(projectileNew({1000.f, 50.f, 1000.f}, 0.f, 0.f, 0, own(), 1, 0.1f), -1);   // full: nothing fired
	EXPECT_EQ(out.updates.size(), 256u);

	// Updates for the own block are the client's to decide; others are stored.
	msgProjectileUpdate m{};
	m.style = PROJ_WATER;
	m.ttl   = 9;
	m.index = 512 + 300 - 256;
	projectileRecvUpdate(m);
	EXPECT_EQ(projectileList[m.index].style, PROJ_BLASTER);
	m.index = 768;
	projectileRecvUpdate(m);
	EXPECT_EQ(projectileList[768].style, PROJ_WATER);
	EXPECT_EQ(projectileList[768].ttl, 9);
}

TEST_F(Violence, Slot31SharesItsBlockWithTheServersOwnProjectiles) {
	playerID       = 31;
	playerList[2]  = nullptr;
	playerList[31] = me;
	const being mine = beingNew(BEING_CHARACTER, 31), guardian = beingNew(BEING_ANIMAL, 4);
	msgProjectileUpdate m{};
	m.style  = PROJ_GUARDIAN;
	m.ttl    = 50;
	m.source = guardian;
	m.pos    = {1000.f, 50.f, 1000.f};
	m.index  = PROJECTILE_SERVER_FIRST;
	projectileRecvUpdate(m);   // a server projectile in a free slot is stored
	EXPECT_EQ(projectileList[PROJECTILE_SERVER_FIRST].style, PROJ_GUARDIAN);

	// The client's own shot takes the next free slot, never the server's.
	const int shot = projectileNew({1000.f, 50.f, 1000.f}, 0.f, 0.f, 0, mine, PROJ_BLASTER, 0.1f);
	EXPECT_EQ(shot, (int)PROJECTILE_SERVER_FIRST + 1);
	EXPECT_TRUE(projectileIsOwn(shot));
	EXPECT_FALSE(projectileIsOwn(PROJECTILE_SERVER_FIRST));

	// A server projectile never overwrites a live own one ...
	m.index = (u16)shot;
	projectileRecvUpdate(m);
	EXPECT_EQ(projectileList[shot].style, PROJ_BLASTER);
	// ... the server's own are kept up to date and ended by it ...
	m.index = PROJECTILE_SERVER_FIRST;
	m.style = 0;
	projectileRecvUpdate(m);
	EXPECT_EQ(projectileList[PROJECTILE_SERVER_FIRST].style, 0);
	// ... and an echo of the own update never revives a shot that already ended here.
	projectileList[shot].ttl = 0;
	projectileUpdateAll();
	ASSERT_EQ(projectileList[shot].style, 0);
	msgProjectileUpdate echo = out.updates.back();
	projectileRecvUpdate(echo);
	EXPECT_EQ(projectileList[shot].style, 0);
	EXPECT_EQ(echo.source, mine);
}

TEST_F(Violence, WaterWeakensTheFireOfItsCellAndIsGone) {
	fireRecvUpdate({0, 2, 1000, 11, 998, 40});
	fireRecvUpdate({1, 2, 1000, 11, 997, -32766});
	const int a = projectileNew({1000.5f, 11.5f, 1000.5f}, 0.f, 0.f, 0, own(), PROJ_WATER, 0.5f);
	runUntilGone(a);
	EXPECT_EQ(fireList[0].strength, 36);
	EXPECT_GT(projectileList[a].pos.z, 998.f);   // gone in the fire's cell
	EXPECT_TRUE(out.fires.empty());
	fireList[0].strength = 0;
	fireDel(0);   // the second fire moves into slot 0
	ASSERT_EQ(fireCount, 1u);
	const int b = projectileNew({1000.5f, 11.5f, 1000.5f}, 0.f, 0.f, 0, own(), PROJ_WATER, 0.5f);
	runUntilGone(b);
	EXPECT_EQ(fireList[0].strength, -32768);   // never wraps
}

TEST_F(Violence, FiresAreMirroredByIndexAndKeptInTheirCellsBeingLists) {
	auto listed = [](u32 i, int x, int y, int z) {
		const beingList *bl = worldGetBeingList(x, y, z);
		for (const beingListEntry *e = bl ? bl->first : nullptr; e; e = e->next)
			for (being b : e->ID)
				if (b == beingNew(BEING_FIRE, i)) return true;
		return false;
	};
	fireRecvUpdate({0, 3, 1000, 11, 1000, 50});
	fireRecvUpdate({2, 3, 1001, 11, 1000, 60});
	EXPECT_EQ(fireCount, 3u);
	EXPECT_EQ(fireList[1].strength, 0);   // a new slot starts empty
	EXPECT_TRUE(listed(0, 1000, 11, 1000));
	EXPECT_TRUE(listed(2, 1001, 11, 1000));
	// A moved fire changes its list; a smaller count drops fires at and above it.
	fireRecvUpdate({0, 3, 1000, 40, 1000, 50});
	EXPECT_FALSE(listed(0, 1000, 11, 1000));
	EXPECT_TRUE(listed(0, 1000, 40, 1000));
	fireRecvUpdate({0, 1, 1000, 40, 1000, 50});
	EXPECT_EQ(fireCount, 1u);
	EXPECT_FALSE(listed(2, 1001, 11, 1000));
	// fireDel moves the last fire into the hole and lists it under its new index.
	fireRecvUpdate({1, 2, 1002, 11, 1000, 70});
	fireDel(0);
	EXPECT_EQ(fireCount, 1u);
	EXPECT_EQ(fireList[0].strength, 70);
	EXPECT_TRUE(listed(0, 1002, 11, 1000));
	EXPECT_FALSE(listed(1, 1002, 11, 1000));
	fireDel(5);   // beyond the count: nothing
	EXPECT_EQ(fireCount, 1u);
	fireDelChungus(chng);
	EXPECT_EQ(fireCount, 0u);
	EXPECT_EQ(beingListEntryUsed(), 0u);
}

TEST_F(Violence, FiresBurnThePlayerStandingTooClose) {
	struct {
		i16 strength;
		float distance;
		bool burns;
	} cases[] = {{100, 0.9f, true}, {100, 1.1f, false}, {300, 2.9f, true}, {301, 2.9f, true}, {301, 3.1f, false},
	             {-100, 0.5f, true}};
	for (const auto &k : cases) {
		fireCount = 0;
		me->hp    = 20;
		fireRecvUpdate({0, 1, 1000, 20, 1000, k.strength});
		me->pos = {1000.f + k.distance, 20.f, 1000.f};
		fireCheckPlayerBurn(0);
		EXPECT_EQ(me->hp, k.burns ? 19 : 20) << k.strength << " " << k.distance;
	}
	// Each tick looks at one fire in 128.
	fireRecvUpdate({129, 130, 1000, 20, 1000, 100});
	me->hp = 20;
	fireCheckPlayerBurn(1);
	EXPECT_EQ(me->hp, 19);
	fireCheckPlayerBurn(2);
	EXPECT_EQ(me->hp, 19);
	// The last health burns away.
	me->hp = 1;
	fireCheckPlayerBurn(0);
	EXPECT_TRUE(me->flags & CHAR_F_UNSPAWNED);
	EXPECT_EQ(out.dying, std::vector<std::string>{"burned"});
}

TEST_F(Violence, ExplosionsPushAndHurtTheOwnPlayer) {
	struct {
		float strength, distance, push;
		int loss;
	} cases[] = {
		{4.f, 10.f, sqrtf(6.f) / 16.f * -0.1f, 2},   // truncate(22 / 32 × 4)
		{4.f, 16.f, 0.f, 2},   // beyond the push, still within the harm
		{4.f, 31.f, 0.f, 0},
		{0.2f, 0.5f, sqrtf(0.5f) * -0.1f, 0},      // a tiny blast still pushes within 1 block
		{1.f, 2.f, sqrtf(2.f) / 4.f * -0.1f, 0},
	};
	for (const auto &k : cases) {
		me->pos          = {1000.f, 100.f, 1000.f};
		me->vel          = {};
		me->hp           = 20;
		const vec center = {1000.f + k.distance, 100.f, 1000.f};
		explode(center, k.strength, 0);
		EXPECT_NEAR(me->vel.x, k.distance * k.push, 1e-6) << k.strength << " " << k.distance;
		EXPECT_EQ(me->hp, 20 - k.loss) << k.strength << " " << k.distance;
	}
	EXPECT_EQ(nextOverlayColorAnimNew, 0xA03020F0u);
	// A beam's burst (style 1) pushes but does not hurt.
	me->vel = {};
	explode({1000.f, 100.f, 1004.f}, 4.f, 1);
	EXPECT_LT(me->vel.z, 0.f);
	EXPECT_EQ(me->hp, 20);
	// A bomb at the player's feet kills.
	explode(me->pos, 100.f, 0);
	EXPECT_TRUE(me->flags & CHAR_F_UNSPAWNED);
	EXPECT_EQ(out.dying, std::vector<std::string>{"got bombed"});
	EXPECT_EQ(nextOverlayColorAnimNew, 0u);
}

TEST_F(Violence, ExplosionsPushEntitiesButNotOneAtTheirCentre) {
	entity *atCentre = entityNew({1000.f, 100.f, 1000.f}, {});
	entity *near     = entityNew({1002.f, 100.f, 1000.f}, {});
	entity *far      = entityNew({1009.f, 100.f, 1000.f}, {});
	explode({1000.f, 100.f, 1000.f}, 4.f, 0);
	EXPECT_EQ(vecMag(atCentre->vel), 0.f);
	EXPECT_NEAR(near->vel.x, -2.f * sqrtf(8.f / 2.f) * -0.05f, 1e-6);
	EXPECT_EQ(vecMag(far->vel), 0.f);
}

TEST_F(Violence, TheBeamCarvesOneSphereWithOneHitLeftAndHitsWhatItPasses) {
	box(995, 10, 997, 1007, 12, 997);   // the first wall
	box(995, 10, 990, 1007, 12, 990);   // a second wall the beam never reaches
	character *victim = characterNew();
	victim->flags     = 0;
	victim->pos       = {1001.2f, 10.5f, 998.5f};
	playerList[5]     = victim;
	me->inaccuracy    = 0.f;   // no spread
	beamblast(1.f, 8.f, 1);
	// The beam starts one block ahead, shifted to the right shoulder, and ends in the wall.
	ASSERT_EQ(out.beams.size(), 1u);
	EXPECT_EQ(out.beams[0].start.x, 1001.5f);
	EXPECT_EQ(std::make_tuple(out.beams[0].end.x, out.beams[0].end.y, out.beams[0].end.z),
	          std::make_tuple(1001.f, 10.f, 997.f));
	EXPECT_EQ(out.beams[0].size, 1.f);
	EXPECT_EQ(out.beams[0].damage, 8.f);
	// One sphere of radius 2: cells closer than 2 are air, the rest of the wall stands.
	EXPECT_EQ(worldGetB(1001, 10, 997), 0);
	EXPECT_EQ(worldGetB(1002, 11, 997), 0);
	EXPECT_EQ(worldGetB(1003, 10, 997), 3);
	EXPECT_EQ(worldGetB(1002, 12, 997), 3);
	EXPECT_EQ(worldGetB(1001, 11, 990), 3);
	// The chunks around it (the box grows by one where it fits in one chunk) go to the server.
	std::set<std::tuple<int, int, int>> dirty;
	for (const auto &d : out.dirty) dirty.insert({d.x, d.y, d.z});
	const std::set<std::tuple<int, int, int>> want = {{992, 0, 992}, {992, 0, 1008}, {992, 16, 992}, {992, 16, 1008},
	                                                  {1008, 0, 992}, {1008, 0, 1008}, {1008, 16, 992}, {1008, 16, 1008}};
	EXPECT_EQ(dirty, want);
	// The victim in its path is hit once, however many steps pass it.
	ASSERT_EQ(out.damage.size(), 1u);
	EXPECT_EQ(out.damage[0].target, beingNew(BEING_CHARACTER, 5));
	EXPECT_EQ(out.damage[0].damage, 9);
	EXPECT_EQ(out.damage[0].cause, CAUSE_BEAMBLAST);
	EXPECT_EQ(out.damage[0].knockback, 16);

	// Three hits cut through both walls.
	out = {};
	beamblast(1.f, 8.f, 3);
	EXPECT_EQ(worldGetB(1001, 10, 990), 0);
}

TEST_F(Violence, ABeamOfSizeZeroCarvesNothingAndStillEnds) {
	box(995, 10, 997, 1007, 12, 997);
	me->inaccuracy = 0.f;
	beamblast(0.f, 1.f, 1);
	EXPECT_EQ(worldGetB(1001, 10, 997), 3);
	ASSERT_EQ(out.beams.size(), 1u);
	EXPECT_EQ(out.beams[0].end.z, 997.f);
}

}   // namespace
