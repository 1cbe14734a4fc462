// The client's being positions and being lists placed by the world store.
#include "client/game/being.h"

#include "client/game/hook.h"
#include "client/game/player.h"
#include "client/game/world.h"
#include "common/game/animal.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"

#include <gtest/gtest.h>

namespace {

// Every test starts from emptied global pools, writes a few slots and counts by hand, and then
// asks about beings, the handles that beingNew builds from a kind and an index. One test resolves
// a table of handles to positions, with (-1, -1, -1) as the answer for a handle that leads
// nowhere. The other moves a single animal about and feeds the list pointer returned by
// beingListUpdate into the next call, since that pointer is how the old list is found again.
struct ClientBeings : testing::Test {
	void SetUp() override {
		beingListEntryInit();
		worldInit();
		characterListReset();
		playerListReset();
		animalListReset();
		hookListReset();
		grenadeListReset();
		itemDropListReset();
		fireListReset();
		entityReset();
	}
};

void expectPos(vec got, vec want, const char *what) {
	EXPECT_FLOAT_EQ(got.x, want.x) << what;
	EXPECT_FLOAT_EQ(got.y, want.y) << what;
	EXPECT_FLOAT_EQ(got.z, want.z) << what;
}

TEST_F(ClientBeings, PositionsByKind) {
	const vec none = {-1, -1, -1};
	// Player slots 4 and 7 differ from character indices 0 and 1, so a lookup that took the
	// handle's index straight into characterList would be caught: handle 1 must give none although
	// characterList[1] is filled.
	character &me  = characterList[0];
	character &you = characterList[1];
	me.pos         = {10, 20, 30};
	me.yoff        = -0.5f;
	you.pos        = {1, 2, 3};
	player         = &me;
	playerID       = 4;
	playerList[7]  = &you;

	animalCount   = 3;
	animalList[2].pos = {5, 6, 7};
	entity *he        = entityNew({8, 9, 10}, {0, 0, 0});
	// The count covers hook 0, which has no entity, so that row tests the missing entity and not
	// the bound. Animal 3 and fire 1 test the bound itself.
	hookCount         = 2;
	hookList[1].entity = he;
	grenadeCount      = 1;
	grenadeList[0].ent = entityNew({11, 12, 13}, {0, 0, 0});
	itemDropCount     = 5;
	itemDropList[4].ent = entityNew({14, 15, 16}, {0, 0, 0});
	fireCount         = 1;
	fireList[0]       = {100, 200, 300, 5, 0, 0, nullptr};

	struct Case {
		being b;
		vec want;
		const char *what;
	} cases[] = {
		{beingNew(BEING_CHARACTER, 4), {10, 20 - 0.5f + 0.2f, 30}, "own player by slot"},
		{beingNew(BEING_CHARACTER, 7), {1, 2.2f, 3}, "other player by slot"},
		{beingNew(BEING_CHARACTER, 1), none, "empty slot"},
		{beingNew(BEING_CHARACTER, 40), none, "slot beyond 32"},
		{beingNew(BEING_ANIMAL, 2), {5, 6, 7}, "animal"},
		{beingNew(BEING_ANIMAL, 3), none, "animal at count"},
		{beingNew(BEING_HOOK, 1), {8, 9, 10}, "hook"},
		{beingNew(BEING_HOOK, 0), none, "hook without entity"},
		{beingNew(BEING_GRENADE, 0), {11, 12, 13}, "grenade"},
		{beingNew(BEING_ITEMDROP, 4), {14, 15, 16}, "item drop"},
		{beingNew(BEING_ITEMDROP, 3), none, "item drop without entity"},
		{beingNew(BEING_FIRE, 0), {100, 200, 300}, "fire cell"},
		{beingNew(BEING_FIRE, 1), none, "fire at count"},
		{beingNew(BEING_PROJECTILE, 0), none, "projectile"},
		{0, none, "none"},
		{beingNew(8, 0), none, "unknown kind"},
	};
	for (const Case &c : cases) expectPos(beingGetPos(c.b), c.want, c.what);
}

TEST_F(ClientBeings, UpdatePlacesBeingsInChunkOrChungusLists) {
	chungus *c        = chungusNew(0, 0, 0);
	world[0][0][0]    = c;
	animalCount       = 1;
	animal &a         = animalList[0];
	const being b     = beingNew(BEING_ANIMAL, 0);

	a.pos = {40.5f, 3.f, 7.f};   // no chunk there yet: the chungus's list
	a.bl  = beingListUpdate(a.bl, b);
	EXPECT_EQ(a.bl, &c->bl);
	// Setting a block creates the chunk, so the same position now resolves to the finer list. The
	// update must also unlink the old entry, leaving the chungus's list empty.
	worldSetB(40, 3, 7, 1);
	a.bl = beingListUpdate(a.bl, b);
	EXPECT_EQ(a.bl, &worldGetChunk(40, 3, 7)->bl);
	EXPECT_EQ(c->bl.first, nullptr);
	// A chungus spans 256 blocks, so x 300 falls in world[1][0][0], which is empty. The entry has
	// to return to the pool, or the used count would stay at 1.
	a.pos = {300.f, 3.f, 7.f};   // chungus not loaded
	a.bl  = beingListUpdate(a.bl, b);
	EXPECT_EQ(a.bl, nullptr);
	EXPECT_EQ(beingListEntryUsed(), 0u);
}

}   // namespace
