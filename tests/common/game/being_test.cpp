// Being references and being lists over the shared entry pool.
#include "common/game/being.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Each test begins with the entry pool set up anew and no lookups installed. TearDown removes the
// lookups again because they are shared state: a test that installs fakePos and fakeAt would
// otherwise leave them in place for whatever runs next.
struct BeingLists : testing::Test {
	void SetUp() override {
		beingListEntryInit();
		beingListSetLookups(nullptr, nullptr);
	}
	void TearDown() override { beingListSetLookups(nullptr, nullptr); }
};

// The ids of a list in chain order, with the chain's entry count.
std::vector<being> ids(const beingList &l, u32 *entries = nullptr) {
	std::vector<being> out;
	u32 n = 0;
	for (const beingListEntry *e = l.first; e; e = e->next, n++) {
		for (being b : e->ID) {
			// A zero slot ends the ids of an entry. An id stored behind a hole would therefore be
			// missing from the result, so comparing with ids() also checks that entries stay
			// packed.
			if (b == 0) break;
			out.push_back(b);
		}
	}
	if (entries) *entries = n;
	return out;
}

being animalN(u32 i) { return beingNew(BEING_ANIMAL, i); }

TEST(Being, Encoding) {
	// The kind sits in the top byte and the index in the low 24 bits, so kind 1 with index 3 gives
	// 0x01000003.
	EXPECT_EQ(beingNew(BEING_CHARACTER, 3), 0x01000003u);
	EXPECT_EQ(beingNew(BEING_FIRE, 0x1234567), 0x07234567u);   // index cut to 24 bits
	EXPECT_EQ(beingType(0x06000010u), BEING_ITEMDROP);
	EXPECT_EQ(beingID(0x06000010u), 0x10u);
}

TEST_F(BeingLists, AddKeepsOneCopyAndPacks) {
	beingList l;
	beingListInit(&l, nullptr);
	beingListAdd(&l, animalN(1));
	beingListAdd(&l, animalN(1));
	beingListAdd(&l, animalN(2));
	beingListAdd(&l, animalN(1));
	beingListAdd(&l, 0);   // none is never listed
	EXPECT_EQ(ids(l), (std::vector<being>{animalN(1), animalN(2)}));
	// Two ids fit in one entry, so neither the repeats nor the zero may have taken a second one.
	EXPECT_EQ(beingListEntryUsed(), 1u);
	// Duplicates are found in later entries too.
	for (u32 i = 3; i <= 20; i++) beingListAdd(&l, animalN(i));
	// An entry holds 14 ids, so 17 sits in the second one; the search has to pass the full first
	// entry before it may append.
	beingListAdd(&l, animalN(17));
	EXPECT_EQ(ids(l).size(), 20u);
}

// Deletion does not keep the order: the last id of the chain moves into the hole. With 29 ids in
// entries of 14, 14 and 1, deleting 2 puts 29 in its place, which empties the third entry and
// leaves two.
TEST_F(BeingLists, DeletionFillsHolesWithTheLastId) {
	struct Case {
		u32 count;       // ids 1..count in the list
		u32 del;         // id to delete
		std::vector<u32> want;
		u32 entries;
	} cases[] = {
		{3, 2, {1, 3}, 1},
		{3, 3, {1, 2}, 1},
		{1, 1, {}, 0},
		{15, 15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 1},   // second entry returns to the pool
		{15, 1, {15, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 1},
		{16, 3, {1, 2, 16, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 2},
		{29, 2, {1, 29, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}, 2},
		{5, 9, {1, 2, 3, 4, 5}, 1},   // not present: nothing changes
	};
	for (const Case &c : cases) {
		// The list of the previous case is not freed, so the pool is reset here; otherwise
		// beingListEntryUsed would count its entries as well.
		beingListEntryInit();
		beingList l;
		beingListInit(&l, nullptr);
		for (u32 i = 1; i <= c.count; i++) beingListAdd(&l, animalN(i));
		beingListDel(&l, animalN(c.del));
		std::vector<being> want;
		for (u32 i : c.want) want.push_back(animalN(i));
		u32 entries = 0;
		EXPECT_EQ(ids(l, &entries), want) << c.count << " del " << c.del;
		EXPECT_EQ(entries, c.entries) << c.count << " del " << c.del;
		EXPECT_EQ(beingListEntryUsed(), c.entries) << c.count << " del " << c.del;
		// When the second entry goes back to the pool, the link to it must be cut, or the list
		// would run on into an entry it no longer owns.
		if (c.entries == 1) {
			EXPECT_EQ(l.first->next, nullptr);
		}
		if (c.entries == 0) {
			EXPECT_EQ(l.first, nullptr);
		}
	}
}

TEST_F(BeingLists, FreedEntriesAreReusedFirst) {
	beingList a, b;
	beingListInit(&a, nullptr);
	beingListInit(&b, nullptr);
	beingListAdd(&a, animalN(1));
	beingListAdd(&b, animalN(2));
	// The address is kept now because deleting the only id sets a.first back to null.
	beingListEntry *ea = a.first;
	beingListDel(&a, animalN(1));
	EXPECT_EQ(beingListEntryFirstFree, ea);
	beingList c;
	beingListInit(&c, nullptr);
	beingListAdd(&c, animalN(3));
	EXPECT_EQ(c.first, ea);
	EXPECT_EQ(ids(c), (std::vector<being>{animalN(3)}));   // nothing left over from before
}

TEST_F(BeingLists, DeletionWalksTheParentChain) {
	beingList top, mid, low;
	beingListInit(&top, nullptr);
	// The second argument of beingListInit is the parent, which makes the chain low, mid, top.
	beingListInit(&mid, &top);
	beingListInit(&low, &mid);
	for (beingList *l : {&top, &mid, &low}) {
		beingListAdd(l, animalN(1));
		beingListAdd(l, animalN(2));
	}
	EXPECT_EQ(ids(top).size(), 2u);   // adding touches only the given list
	beingListDel(&low, animalN(1));
	for (beingList *l : {&top, &mid, &low}) EXPECT_EQ(ids(*l), (std::vector<being>{animalN(2)}));
	// Starting at mid, the deletion reaches top but not low, so low still holds animal 2.
	beingListDel(&mid, animalN(2));
	EXPECT_EQ(ids(top).size(), 0u);
	EXPECT_EQ(ids(low).size(), 1u);   // a child is not searched
}

TEST_F(BeingLists, FreeReturnsEveryEntry) {
	beingList l;
	beingListInit(&l, nullptr);
	for (u32 i = 1; i <= 40; i++) beingListAdd(&l, animalN(i));
	// 40 ids fill entries of 14, 14 and 12.
	EXPECT_EQ(beingListEntryUsed(), 3u);
	beingListFree(&l);
	EXPECT_EQ(l.first, nullptr);
	EXPECT_EQ(beingListEntryUsed(), 0u);
	// A freed list can take ids again without another beingListInit.
	beingListAdd(&l, animalN(7));
	EXPECT_EQ(ids(l), (std::vector<being>{animalN(7)}));
}

TEST_F(BeingLists, PoolExhaustion) {
	beingList full;
	beingListInit(&full, nullptr);
	// Exactly one entry is filled, so a fifteenth id cannot be stored without a second entry.
	for (u32 i = 1; i <= 14; i++) beingListAdd(&full, animalN(i));
	std::vector<beingList> others(BEING_LIST_ENTRY_MAX - 1);
	for (u32 i = 0; i < others.size(); i++) {
		beingListInit(&others[i], nullptr);
		// Index 0 is listed too, because the kind in the top byte keeps the being from being zero.
		beingListAdd(&others[i], beingNew(BEING_FIRE, i));
	}
	ASSERT_EQ(beingListEntryUsed(), BEING_LIST_ENTRY_MAX);

	testing::internal::CaptureStderr();
	// The two failing adds take different paths: this one needs an entry behind a full one, the
	// next needs a first entry for an empty list. Each prints its own message and leaves its list
	// as it was.
	beingListAdd(&full, animalN(15));
	beingList empty;
	beingListInit(&empty, nullptr);
	beingListAdd(&empty, animalN(99));
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("lastEntry->next == NULL\n"), std::string::npos);
	EXPECT_NE(err.find("bl->first == NULL\n"), std::string::npos);
	EXPECT_EQ(ids(full).size(), 14u);
	EXPECT_EQ(empty.first, nullptr);

	beingListDel(&others[5], beingNew(BEING_FIRE, 5));   // one entry back
	beingListAdd(&full, animalN(15));
	EXPECT_EQ(ids(full).size(), 15u);
}

// A small world of named places for beingListUpdate: a being's position picks the list.
std::map<being, vec> positions;
beingList placeA, placeB;
vec fakePos(being b) {
	auto it = positions.find(b);
	// A being without a position lands at x -1, where fakeAt has no list.
	return it == positions.end() ? vec{-1, -1, -1} : it->second;
}
// Only x picks the place: 0 to 15 is placeA, 16 to 31 is placeB, and anything else has no list.
beingList *fakeAt(int x, int, int) {
	if (x >= 0 && x < 16) return &placeA;
	if (x >= 16 && x < 32) return &placeB;
	return nullptr;
}

TEST_F(BeingLists, UpdateMovesBetweenPlaces) {
	beingListInit(&placeA, nullptr);
	beingListInit(&placeB, nullptr);
	beingListSetLookups(fakePos, fakeAt);
	const being b = animalN(4);
	positions[b]  = {3.9f, 0, 0};
	// With no previous list there is nothing to leave, and the being is simply added to the list
	// at its position.
	beingList *l  = beingListUpdate(nullptr, b);
	EXPECT_EQ(l, &placeA);
	EXPECT_EQ(beingListUpdate(l, b), &placeA);   // unchanged place
	EXPECT_EQ(ids(placeA).size(), 1u);
	positions[b] = {16.2f, 0, 0};
	// The caller hands in the list returned last time, which is where the being is removed from; x
	// 16.2 falls in cell 16, the first of placeB.
	l            = beingListUpdate(l, b);
	EXPECT_EQ(l, &placeB);
	EXPECT_TRUE(ids(placeA).empty());
	EXPECT_EQ(ids(placeB), (std::vector<being>{b}));
	positions[b] = {100.f, 0, 0};   // nothing loaded there
	EXPECT_EQ(beingListUpdate(l, b), nullptr);
	EXPECT_TRUE(ids(placeB).empty());
	EXPECT_EQ(beingListUpdate(&placeA, 0), nullptr);
	// The map outlives the test, so its entry is removed here.
	positions.clear();
}

}   // namespace
