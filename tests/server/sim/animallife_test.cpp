// The server's animals on a small hand-built world: the movement step (hops, cliffs, following and
// fleeing) and the pass's slot order, the being-list refresh, needs, burning, the vote's arithmetic,
// births, a golden trace of a bunny's states, and eviction from a full pool leaving terrain generation alone.
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/gamenatives.h"
#include "common/game/item.h"
#include "common/game/weather.h"
#include "server/sim/animal.h"
#include "server/sim/animalbehave.h"
#include "server/sim/srventity.h"
#include "tick_fixture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Chungus (4, 1, 4): blocks 1024..1279, y 256..511. The floor's top is y 300; a standing animal's
// position is one block above its feet, so it stands at y 301.5.
constexpr int FLOOR = 300;
constexpr float STAND_Y = 301.5f;

struct AnimalLifeTest : ServerWorldTest {
	std::vector<item> drops;
	void SetUp() override {
		ServerWorldTest::SetUp();
		place(4, 1, 4);
		animalPassesReset();
		animalThinkReset();
		blockTypeInit();
		itemTypeInit();
		gameTime = 524288;   // noon
		gameNativeServices = {};
	}
	void TearDown() override { gameNativeServices = {}; }
	static void floor(int x0, int x1, int z0, int z1, int y = FLOOR, u8 b = BLOCK_GRASS) {
		for (int x = x0; x < x1; x++)
			for (int z = z0; z < z1; z++) set(x, y, z, b);
	}
	static animal *bunnyAt(float x, float y, float z, int gender = 0, u32 type = ANIMAL_BUNNY) {
		animal *a = animalNew(vec{x, y, z}, type, gender);
		a->flags &= (u8)~ANIMAL_F_AIRBORNE;
		return a;
	}
	static u32 idx(const animal *a) { return (u32)(a - animalList); }
};

TEST_F(AnimalLifeTest, WalkingHopsOverABlockTurnsBackAtADropAndStepsDownThree) {
	struct Row {
		const char *what;
		int wallY;    // a block in front at this height, or 0
		int lowY;     // ground in front at this height, or 0 (none within 8)
		bool hop, turn;
	} rows[] = {
	    {"single block ahead", FLOOR + 1, FLOOR, true, false},
	    {"drop of 8 blocks", 0, 0, false, true},
	    {"3-block step down", 0, FLOOR - 3, false, false},
	};
	for (const Row &r : rows) {
		animalListReset();
		for (int x = 1100; x < 1180; x++)
			for (int y = FLOOR - 8; y <= FLOOR + 1; y++) set(x, y, 1140, 0);
		floor(1100, 1141, 1140, 1141);
		if (r.wallY) set(1141, r.wallY, 1140, BLOCK_STONE);
		if (r.lowY) floor(1141, 1180, 1140, 1141, r.lowY);
		// Its look-ahead half a block on reaches cell 1141; its side probe 0.3 on does not.
		animal *a = bunnyAt(1140.6f, STAND_Y, 1140.5f);
		a->vel = a->gvel = vec{0.02f, 0.f, 0.f};
		animalUpdate(a);
		if (r.hop) {
			EXPECT_NEAR(a->vel.y, 0.04f * 31.f / 32.f - 0.0005f, 1e-6f) << r.what;
		} else if (r.turn) {
			EXPECT_GT(a->vel.y, 0.02f) << r.what;   // the small jump of the turn
			EXPECT_FLOAT_EQ(a->gvel.x, -0.97f * 0.02f) << r.what;
		} else {
			EXPECT_EQ(a->vel.y, 0.f) << r.what;
		}
		EXPECT_EQ(a->vel.x < 0.f, r.turn) << r.what;
	}
}

TEST_F(AnimalLifeTest, FleeingRunsAwayAtSpeedPointZeroThreeAndFollowingStopsWithinOneAndAHalf) {
	floor(1100, 1180, 1100, 1180);
	struct Row {
		u8 state;
		float dist;
		float gx;    // goal velocity x; the target is toward +x
		float yaw;   // set facing (away from) the target, then turned 0.2 toward the goal yaw 0
	} rows[] = {
	    {ANIMAL_S_FLEE, 5.f, -0.03f, 89.8f},
	    {ANIMAL_S_CHILL, 5.f, 0.03f, -89.8f},
	    {ANIMAL_S_FIGHT, 1.2f, 0.f, -89.8f},
	    {ANIMAL_S_CHILL, 300.f, 0.01f, 0.f},   // beyond 256: the target is ignored
	};
	for (const Row &r : rows) {
		animalListReset();
		animal *a = bunnyAt(1120.5f, STAND_Y, 1120.5f);
		animal *t = bunnyAt(1120.5f + r.dist, STAND_Y, 1120.5f);
		a->state  = r.state;
		a->gvel   = vec{0.01f, 0.f, 0.f};
		a->target = beingNew(BEING_ANIMAL, idx(t));
		animalUpdate(a);
		EXPECT_NEAR(a->gvel.x, r.gx, 1e-4f) << int(r.state) << " " << r.dist;
		EXPECT_NEAR(a->gvel.z, 0.f, 1e-6f);
		EXPECT_NEAR(a->rot.x, r.yaw, 1e-4f);
	}
}

TEST_F(AnimalLifeTest, EachAnimalJoinsItsBeingListOnItsTurnOfThirtyTwo) {
	floor(1100, 1180, 1100, 1180);
	for (int i = 0; i < 64; i++) bunnyAt(1101.5f + float(i), STAND_Y, 1150.5f);
	for (u32 i = 0; i < 64; i++) EXPECT_EQ(animalList[i].bl, nullptr);   // not listed until its refresh
	for (u32 tick = 0; tick < 32; tick++) {
		animalUpdateAll();
		u32 listed = 0;
		for (u32 i = 0; i < 64; i++) listed += animalList[i].bl != nullptr;
		EXPECT_EQ(listed, 2 * (tick + 1));
		EXPECT_NE(animalList[tick].bl, nullptr);
		EXPECT_NE(animalList[tick + 32].bl, nullptr);
	}
	// Carried 32 blocks away, animal 5 changes list on its next turn only.
	const beingList *old = animalList[5].bl;
	animalList[5].pos.z -= 32.f;
	animalList[5].vel = vecZero();
	for (u32 tick = 32; tick < 32 + 5; tick++) {
		animalUpdateAll();
		EXPECT_EQ(animalList[5].bl, old);
	}
	animalUpdateAll();
	EXPECT_NE(animalList[5].bl, old);
	EXPECT_EQ(animalList[5].bl, beingListGet(1106, 301, 1118));
}

// The pass loads ahead for batches of slots: it must still move every live animal once, in falling slot
// order, as one at a time does. Each animal follows the slot below it, which moves after it, so an order
// or a skipped slot shows in the positions; the pool's size is no multiple of a batch and has holes.
TEST_F(AnimalLifeTest, ThePassMovesEachAnimalOnceInFallingSlotOrder) {
	floor(1100, 1180, 1100, 1180);
	constexpr u32 N = 75;
	for (u32 i = 0; i < N; i++) {
		animal *a = bunnyAt(1105.5f + float(i % 15) * 4.f, STAND_Y, 1105.5f + float(i / 15) * 4.f);
		a->vel    = vec{0.01f * float(i % 7), 0.f, -0.005f * float(i % 5)};
		a->gvel   = a->vel;
		a->state  = ANIMAL_S_CHILL;
		if (i > 0) a->target = beingNew(BEING_ANIMAL, i - 1);
	}
	for (u32 hole : {3u, 40u, 64u}) animalDel(hole);
	std::vector<animal> start(animalList, animalList + N), want;
	for (u32 i = N; i-- > 0;)
		if (animalList[i].type != 0) animalMoveWith(&animalList[i], &entityServerProbes);
	want.assign(animalList, animalList + N);
	std::copy(start.begin(), start.end(), animalList);
	animalUpdateAll();
	for (u32 i = 0; i < N; i++) {
		EXPECT_EQ(animalList[i].type, want[i].type) << i;
		EXPECT_EQ(memcmp(&animalList[i].pos, &want[i].pos, sizeof(vec)), 0) << i;
		EXPECT_EQ(memcmp(&animalList[i].vel, &want[i].vel, sizeof(vec)), 0) << i;
		EXPECT_EQ(animalList[i].health, want[i].health) << i;
	}
}

TEST_F(AnimalLifeTest, NeedsRunDownOncePer4096TicksExceptForGuardians) {
	floor(1100, 1180, 1100, 1180);
	animal *b = bunnyAt(1120.5f, STAND_Y, 1120.5f);
	animal *g = bunnyAt(1130.5f, STAND_Y, 1120.5f, 0, ANIMAL_GUARDIAN);
	b->pregnancy = 2;
	for (u32 i = 0; i < 4096 * 2; i++) {
		gameTime = i < 4096 ? 524288 : 0;   // the second visit is at night
		animalNeedsAll();
	}
	EXPECT_EQ(b->hunger, 62);
	EXPECT_EQ(b->sleepy, 64 - 1 - 2);
	EXPECT_EQ(b->pregnancy, 0);
	EXPECT_EQ(b->age, 22);   // only one visit in 16 ages it: the first
	EXPECT_EQ(g->hunger, 64);
	EXPECT_EQ(g->sleepy, 64);
	EXPECT_EQ(g->age, 21);
}

TEST_F(AnimalLifeTest, AStrongFireMakesBunniesFleeWhileAGuardianOnlyBurns) {
	floor(1100, 1180, 1100, 1180);
	animal *b = bunnyAt(1120.5f, STAND_Y, 1120.5f);
	animal *w = bunnyAt(1122.5f, STAND_Y, 1120.5f, 0, ANIMAL_WEREBUNNY);
	animal *g = bunnyAt(1124.5f, STAND_Y, 1120.5f, 0, ANIMAL_GUARDIAN);
	animal *weak = bunnyAt(1126.5f, STAND_Y, 1120.5f);
	const i16 strength[] = {64, 64, 64, 63};
	const animal *on[]   = {b, w, g, weak};
	fireCount            = 4;
	for (u32 i = 0; i < 4; i++) {
		fireList[i] = fire{(u16)on[i]->pos.x, (u16)on[i]->pos.y, (u16)on[i]->pos.z, strength[i], 0, 0, nullptr};
		fireList[i].bl = beingListUpdate(nullptr, beingNew(BEING_FIRE, i));
	}
	for (int t = 0; t < 128; t++) animalCheckBurnAll();
	EXPECT_EQ(b->health, 7);
	EXPECT_EQ(b->state, ANIMAL_S_FLEE);
	EXPECT_FLOAT_EQ(b->vel.y, 0.04f);
	EXPECT_EQ(w->health, 19);
	EXPECT_EQ(w->state, ANIMAL_S_FLEE);
	EXPECT_EQ(g->health, 11);
	EXPECT_EQ(g->state, ANIMAL_S_CHILL);
	EXPECT_EQ(weak->health, 8);   // strength 63 is not enough
}

// The vote is added and squared in unsigned 32-bit arithmetic and compared as signed values.
TEST_F(AnimalLifeTest, TheVoteWrapsLikeThirtyTwoBitArithmeticAndKeepsItsInertia) {
	animal *a = bunnyAt(1120.5f, STAND_Y, 1120.5f);
	struct Row {
		const char *what;
		u8 state;
		i32 ticks;
		u32 own;        // vote of the current state before the bonus
		u32 other;      // slot and value of the one rival
		u32 otherSlot;
		u8 expect;
	} rows[] = {
	    {"a held state wins by its square", ANIMAL_S_EAT, 0, 10, 100000, ANIMAL_S_PLAY, ANIMAL_S_EAT},
	    {"50000 squared wraps negative", ANIMAL_S_EAT, 0, 50000 - 512, 100, ANIMAL_S_PLAY, ANIMAL_S_PLAY},
	    {"70000 squared wraps to 605032704", ANIMAL_S_EAT, 0, 70000 - 512, 605032705, ANIMAL_S_PLAY, ANIMAL_S_PLAY},
	    {"70000 squared beats less", ANIMAL_S_EAT, 0, 70000 - 512, 605032703, ANIMAL_S_PLAY, ANIMAL_S_EAT},
	    {"held past its bonus it is not squared", ANIMAL_S_EAT, 600, 80, 0, ANIMAL_S_PLAY, ANIMAL_S_CHILL},
	    {"equal votes: the lowest state", ANIMAL_S_HUNT, 600, 0, 0, ANIMAL_S_PLAY, ANIMAL_S_CHILL},
	    {"a slot without a state can win", ANIMAL_S_CHILL, 600, 0, 63, 12, 12},
	};
	for (const Row &r : rows) {
		animalVote v{};
		a->state       = r.state;
		a->stateTicks  = r.ticks;
		v[r.state]     = r.own;
		v[r.otherSlot] = r.other;
		animalStateChange(a, v);
		EXPECT_EQ(a->state, r.expect) << r.what;
		EXPECT_EQ(a->stateTicks, a->state == r.state ? r.ticks : 0) << r.what;
	}
	// A sleeper woken into a fight jumps up and looks ahead again.
	a->state  = ANIMAL_S_SLEEP;
	a->grot.y = 90.f;
	a->vel    = vecZero();
	animalVote v{};
	v[ANIMAL_S_FIGHT] = 1000000;
	a->stateTicks     = 2000;
	animalStateChange(a, v);
	EXPECT_EQ(a->state, ANIMAL_S_FIGHT);
	EXPECT_EQ(a->grot.y, 0.f);
	EXPECT_FLOAT_EQ(a->vel.y, 0.04f);
}

TEST_F(AnimalLifeTest, AMotherGivesBirthWhenHerPregnancyRunsOut) {
	floor(1100, 1180, 1100, 1180);
	animal *m    = bunnyAt(1120.5f, STAND_Y, 1120.5f, 0);
	m->pregnancy = 0;
	m->sleepy    = 40;
	gameNativeServices.itemDropNewP = [](vec, item i) { EXPECT_EQ(i.ID, ANIMAL_ITEM_POOP); };
	animalThinkBunny(m);
	ASSERT_EQ(animalUsedCount, 2u);
	const animal &child = animalList[1];
	EXPECT_EQ(child.type, ANIMAL_BUNNY);
	EXPECT_EQ(child.age, 1);
	EXPECT_NEAR(child.pos.y, m->pos.y + 0.4f, 0.05f);   // the mother has moved by one step at most
	EXPECT_EQ(m->pregnancy, -1);
	EXPECT_EQ(m->hunger, 56);
	EXPECT_EQ(m->sleepy, 16);
	// Too young to carry: the pregnancy ends without a birth; males are never pregnant.
	animal *young    = bunnyAt(1130.5f, STAND_Y, 1120.5f, 0);
	young->age       = 20;
	young->pregnancy = 0;
	animal *male     = bunnyAt(1140.5f, STAND_Y, 1120.5f, 1);
	male->pregnancy  = 5;
	animalThinkBunny(young);
	animalThinkBunny(male);
	EXPECT_EQ(young->pregnancy, -1);
	EXPECT_EQ(male->pregnancy, -1);
	EXPECT_EQ(animalUsedCount, 4u);
}

// Sleeping all night adds wakefulness; it stops at 127 instead of wrapping to -128, which would kill.
TEST_F(AnimalLifeTest, ALongSleepNeverWrapsWakefulness) {
	floor(1100, 1180, 1100, 1180);
	animal *a = bunnyAt(1120.5f, STAND_Y, 1120.5f);
	gameTime  = 0;
	a->sleepy = 120;
	for (int i = 0; i < 400; i++) {
		a->state = ANIMAL_S_SLEEP;
		animalVote v{};
		animalSSleep(a, v);
	}
	EXPECT_EQ(a->sleepy, 127);
}

// Golden: a bunny and its mate alone on a meadow for 10,000 ticks of the animal passes from a fixed seed,
// both late in their present state so that the vote's inertia lets them change within the run. Every 500
// ticks the trace holds the state, the thinks spent in it, the pregnancy and the position. The first think was checked by
// hand against the rules (16 draws of output & 63, the mating urge, the needs' votes, the day's sleep
// vote, loitering, then the vote); the rest was recorded from this implementation. Any change to the order
// of draws, the constants, the movement or the vote arithmetic changes it.
TEST_F(AnimalLifeTest, GoldenTraceOfABunnyOver10000Ticks) {
	floor(1100, 1180, 1100, 1180);
	RNGValue      = 0xC0FFEE;
	animal *a     = bunnyAt(1140.5f, STAND_Y, 1140.5f, 0);
	animal *b     = bunnyAt(1150.5f, STAND_Y, 1143.5f, 1);
	a->stateTicks = b->stateTicks = 500;
	std::string got;
	char line[96];
	for (u32 t = 0; t < 10000; t++) {
		animalUpdateAll();
		animalThinkAll();
		animalNeedsAll();
		animalCheckBurnAll();
		gameTime++;
		if (t % 500 != 499) continue;
		snprintf(line, sizeof line, "%u:%u/%d/p%d@%.2f,%.2f ", t + 1, a->state, a->stateTicks, a->pregnancy,
		         a->pos.x, a->pos.z);
		got += line;
	}
	const char *golden =
	    "500:2/14/p48@1146.31,1142.25 1000:2/30/p48@1145.07,1140.84 1500:2/45/p48@1147.40,1139.86 "
	    "2000:2/61/p48@1149.29,1138.88 2500:2/77/p48@1146.87,1139.46 3000:2/92/p48@1146.70,1139.08 "
	    "3500:2/108/p48@1149.17,1140.04 4000:2/123/p48@1151.46,1140.45 "
	    "4500:2/139/p47@1150.77,1138.28 5000:2/155/p47@1150.84,1136.55 "
	    "5500:2/170/p47@1153.12,1135.32 6000:2/186/p47@1155.09,1134.17 "
	    "6500:2/202/p47@1157.05,1132.96 7000:2/217/p47@1159.77,1132.66 "
	    "7500:2/233/p47@1161.60,1134.43 8000:2/248/p47@1163.80,1135.70 "
	    "8500:2/264/p46@1165.31,1138.24 9000:2/280/p46@1166.64,1140.04 "
	    "9500:2/295/p46@1167.95,1141.91 10000:2/311/p46@1169.35,1143.97 ";
	EXPECT_EQ(got, golden);
	EXPECT_EQ(a->type, ANIMAL_BUNNY);
}

// A full pool evicts with draws of the shared generator; world generation puts the generator back after
// each animal, so a chungus generated into a full pool has the same blocks as one generated into an empty.
TEST_F(AnimalLifeTest, EvictingFromAFullPoolLeavesTerrainGenerationAlone) {
	auto generate = [](bool full, std::vector<u8> *blocksOut) -> u32 {
		worldStartup(0x1234, true);
		if (full)
			while (animalCount < ANIMAL_MAX) animalNew(vec{10, 10, 10}, ANIMAL_BUNNY, 0);
		RNGValue = 99;
		u32 made = 0;
		for (int y = 1; y <= 2; y++) {
			chungus *c = bigchungusGetChungus(126, y, 128);
			if (c == nullptr) continue;
			for (int x = 0; x < 256; x += 1)
				for (int z = 0; z < 256; z += 1)
					for (int yy = 0; yy < 256; yy += 4) blocksOut->push_back(chungusGetB(c, x, yy, z));
		}
		for (u32 i = 0; i < animalCount; i++) made += animalList[i].pos.x > 100.f;
		return made;
	};
	std::vector<u8> empty, full;
	const u32 placedEmpty = generate(false, &empty);
	const u32 placedFull  = generate(true, &full);
	EXPECT_GT(placedEmpty, 0u);   // the spawn island has animals, so the full pool did evict
	EXPECT_GT(placedFull, 0u);
	EXPECT_EQ(animalUsedCount, ANIMAL_MAX);
	EXPECT_TRUE(empty == full);
}

} // namespace
