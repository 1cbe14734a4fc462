// Being queries on the server: positions by kind, the list at a block, the nearest other animal, the
// marking hit test, and positions that may never reach a being list.
#include "common/game/character.h"
#include "server/net/client.h"
#include "server/sim/animalhit.h"
#include "tick_fixture.h"

#include <cmath>
#include <limits>

namespace {

character slotChar;

struct BeingTest : ServerWorldTest {
	chungus *c = nullptr;
	void SetUp() override {
		ServerWorldTest::SetUp();
		c = place(128, 100, 128);
		chungusSetB(c, 20, 20, 20, 3);   // makes the chunk (1, 1, 1) and its list
	}
	// A live animal at pos, entered into the list of the place it stands.
	static u32 animalAt(vec pos) {
		const u32 i      = animalCount++;
		animalList[i]    = animal{};
		animalList[i].type = ANIMAL_BUNNY;
		animalList[i].pos  = pos;
		animalList[i].bl   = beingListUpdate(nullptr, beingNew(BEING_ANIMAL, i));
		return i;
	}
	static chunk *chunkHolding() { return world.chungi[128][100][128]->chunks[1][1][1]; }
};

constexpr float X0 = 128 * 256, Y0 = 100 * 256, Z0 = 128 * 256;

TEST_F(BeingTest, PositionsByKind) {
	slotChar           = character{};
	slotChar.pos       = vec{1, 2, 3};
	slotChar.yoff      = -0.5f;
	for (client &c : clients) c.character = nullptr;
	clients[3].character = &slotChar;   // the reference names the slot, whatever record it holds
	animalCount        = 2;
	animalList[1].pos  = vec{4, 5, 6};
	grenadeCount       = 2;
	grenadeList[1].ent = entityNew(vec{7, 8, 9}, vecZero());
	itemDropCount      = 1;
	itemDropList[0].ent = entityNew(vec{10, 11, 12}, vecZero());
	fireCount          = 1;
	fireList[0]        = fire{13, 14, 15, 8, 0, 0, nullptr};

	const vec none = {-1, -1, -1};
	struct Row {
		being b;
		vec pos;
	} rows[] = {
	    {beingNew(BEING_CHARACTER, 3), {1, 2 - 0.5f + 0.2f, 3}},
	    {beingNew(BEING_CHARACTER, 4), none},   // a slot without a character
	    {beingNew(BEING_ANIMAL, 1), {4, 5, 6}},
	    {beingNew(BEING_ANIMAL, 2), none},
	    {beingNew(BEING_GRENADE, 1), {7, 8, 9}},
	    {beingNew(BEING_GRENADE, 0), none},   // no entity
	    {beingNew(BEING_ITEMDROP, 0), {10, 11, 12}},
	    {beingNew(BEING_ITEMDROP, 1), none},
	    {beingNew(BEING_FIRE, 0), {13, 14, 15}},
	    {beingNew(BEING_FIRE, 1), none},
	    {beingNew(BEING_HOOK, 0), none},
	    {beingNew(BEING_PROJECTILE, 0), none},
	    {beingNew(8, 0), none},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.b);
		const vec p = beingGetPos(r.b);
		EXPECT_FLOAT_EQ(p.x, r.pos.x);
		EXPECT_FLOAT_EQ(p.y, r.pos.y);
		EXPECT_FLOAT_EQ(p.z, r.pos.z);
	}
	clients[3].character = nullptr;
}

TEST_F(BeingTest, ListAtABlockNeverCreatesAChungus) {
	const u16 x = u16(X0), y = u16(Y0), z = u16(Z0);
	EXPECT_EQ(beingListGet(x + 20, y + 20, z + 20), &chunkHolding()->bl);
	EXPECT_EQ(chunkHolding()->bl.parent, &c->bl);
	EXPECT_EQ(beingListGet(x + 100, y + 100, z + 100), &c->bl);   // no chunk there
	EXPECT_EQ(beingListGet(x + 300, y, z), nullptr);               // chungus not loaded
	EXPECT_EQ(world.chungi[129][100][128], nullptr);
	// Above y 32767 the chungus row wraps (y / 256 mod 128) and only the chungus's own list is used.
	EXPECT_EQ(beingListGet(x + 20, u16(y + 32768 + 20), z + 20), &c->bl);
}

TEST_F(BeingTest, ClosestAnimalLooksUpTheParentsOnlyWhenAListHasNone) {
	const u32 self = animalAt(vec{X0 + 20, Y0 + 20, Z0 + 20});
	const being me = beingNew(BEING_ANIMAL, self);
	float d        = -1;
	EXPECT_EQ(beingListGetClosest(&chunkHolding()->bl, me, &d), 0u);   // alone everywhere
	EXPECT_EQ(d, -1.f);

	// One in the chungus list only (its chunk does not exist), farther away.
	const u32 far = animalAt(vec{X0 + 100, Y0 + 20, Z0 + 20});
	EXPECT_EQ(beingListGetClosest(&chunkHolding()->bl, me, &d), beingNew(BEING_ANIMAL, far));
	EXPECT_FLOAT_EQ(d, 80.f);

	// Two in the same chunk at the same distance: the later one wins; the nearer chungus one is ignored.
	const u32 a = animalAt(vec{X0 + 23, Y0 + 20, Z0 + 20});
	const u32 b = animalAt(vec{X0 + 17, Y0 + 20, Z0 + 20});
	ASSERT_EQ(animalList[a].bl, &chunkHolding()->bl);
	ASSERT_EQ(animalList[b].bl, &chunkHolding()->bl);
	EXPECT_EQ(beingListGetClosest(&chunkHolding()->bl, me, &d), beingNew(BEING_ANIMAL, b));
	EXPECT_FLOAT_EQ(d, 3.f);
	// Other kinds in the list are not animals.
	beingListAdd(&chunkHolding()->bl, beingNew(BEING_FIRE, 0));
	EXPECT_EQ(beingListGetClosest(&chunkHolding()->bl, me, &d), beingNew(BEING_ANIMAL, b));
}

TEST_F(BeingTest, HitCheckMarksOnceAndDealsNoDamage) {
	const vec p   = {X0 + 20.5f, Y0 + 20.5f, Z0 + 20.5f};
	const u32 a   = animalAt(vec{p.x + 0.5f, p.y, p.z});
	const u32 b   = animalAt(vec{p.x, p.y - 0.9f, p.z});
	const u32 out = animalAt(vec{p.x + 1.f, p.y, p.z});   // exactly 1 block: not hit
	const u32 ex  = animalAt(vec{p.x, p.y, p.z + 0.2f});
	for (u32 i : {a, b, out, ex}) animalList[i].hitMark = 7;

	EXPECT_EQ(animalHitCheck(p, 0xFFFF, beingNew(BEING_ANIMAL, ex)), 2u);
	EXPECT_EQ(animalList[a].hitMark, 0xFFFF);
	EXPECT_EQ(animalList[b].hitMark, 0xFFFF);
	EXPECT_EQ(animalList[out].hitMark, 7);
	EXPECT_EQ(animalList[ex].hitMark, 7);
	EXPECT_EQ(animalList[a].health, 0);   // untouched
	// A later throw with the same mark finds nothing new; another mark hits again, the excluded included.
	EXPECT_EQ(animalHitCheck(p, 0xFFFF, 0), 1u);
	EXPECT_EQ(animalHitCheck(p, 0xFFFF, 0), 0u);
	EXPECT_EQ(animalHitCheck(p, 12, 0), 3u);

	const float inf = std::numeric_limits<float>::infinity();
	for (vec bad : {vec{NAN, p.y, p.z}, vec{p.x, inf, p.z}, vec{-0.5f - 65536.f, p.y, p.z}})
		EXPECT_EQ(animalHitCheck(bad, 99, 0), 0u);
}

TEST_F(BeingTest, PositionsOutsideTheWorldNeverReachAList) {
	const float inf = std::numeric_limits<float>::infinity();
	// An animal standing in the chunk moves to places that have no list: it leaves every list.
	const vec bad[] = {{NAN, Y0, Z0}, {X0, inf, Z0}, {-3.f, Y0, Z0}, {X0, Y0, 70000.f}, {X0, 40000.f, Z0}};
	// Where those coordinates would land if they wrapped to 16 bits: loaded, so a wrap would show.
	chungus *wrapped[] = {place(255, 100, 128), place(128, 100, 17), place(128, 156 & 127, 128)};
	for (const vec &p : bad) {
		const u32 i = animalAt(vec{X0 + 20, Y0 + 20, Z0 + 20});
		ASSERT_EQ(animalList[i].bl, &chunkHolding()->bl);
		animalList[i].pos = p;
		animalList[i].bl  = beingListUpdate(animalList[i].bl, beingNew(BEING_ANIMAL, i));
		EXPECT_EQ(animalList[i].bl, nullptr);
		for (const beingList *l : {&chunkHolding()->bl, &c->bl, &wrapped[0]->bl, &wrapped[1]->bl, &wrapped[2]->bl})
			for (const beingListEntry *e = l->first; e; e = e->next)
				for (being id : e->ID) EXPECT_NE(id, beingNew(BEING_ANIMAL, i));
	}
}

}   // namespace
