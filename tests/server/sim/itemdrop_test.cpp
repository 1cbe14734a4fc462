// The server's item drops on a hand-built world: burning up and feeding fires, merging, unsticking from
// solid blocks, the script drop callback and the full pool.
#include "tests/common/script/lumil_fixture.h"
#include "tests/server/sim/tick_fixture.h"

#include "common/game/block.h"
#include "server/sim/itemdrop.h"

#include <cstring>

namespace {

constexpr int X = 1000, Y = 100, Z = 1000;   // chungus (3, 0, 3)
constexpr u16 BOARDS = 17;

struct ItemDropTest : ServerWorldTest {
	void SetUp() override {
		ServerWorldTest::SetUp();
		lInit();
		clRoot = lispCommonRoot();
		itemTypeInit();
		blockTypeInit();
		place(3, 0, 3);
		savedFireNew    = itemDropFireNew;
		itemDropFireNew = nullptr;
	}
	void TearDown() override { itemDropFireNew = savedFireNew; }
	void (*savedFireNew)(u16, u16, u16, i16) = nullptr;
	static u32 live() {
		u32 n = 0;
		for (u32 i = 0; i < itemDropCount; i++) n += itemDropList[i].ent != nullptr;
		return n;
	}
	// A floor of stone under (X, Y, Z) so drops come to rest there.
	static void floor() {
		for (int x = X - 4; x <= X + 4; x++)
			for (int z = Z - 4; z <= Z + 4; z++) set(x, Y - 1, z, 3);
	}
};

TEST_F(ItemDropTest, AnEmptyStackBurnsUpAtItsFirstBurnCheck) {
	evalText("(def burned '()) (def item-burn-up (λ (pos id amount) (set! burned (list (floor (vx pos)) id amount))))");
	const i32 i = itemDropNewP({X + 0.5f, Y, Z + 0.5f}, {300, 0});
	ASSERT_GE(i, 0);
	EXPECT_EQ(itemDropList[i].ent, nullptr);   // the check at creation already burnt it
	EXPECT_EQ(evalWrite("burned"), "(1000.0 300 0)");
	// A real stack outside any fire stays.
	const i32 j = itemDropNewP({X + 0.5f, Y, Z + 0.5f}, {300, 2});
	ASSERT_GE(j, 0);
	EXPECT_NE(itemDropList[j].ent, nullptr);
}

TEST_F(ItemDropTest, AStackFeedsTheFireInItsCellAndABurningStackLightsOne) {
	// Fire 0 elsewhere is the stale hint; fire 1 burns in the drop's cell and is found in the cell's list.
	fireList[0] = {X + 3, Y, Z, 10, 0, 8, nullptr};
	fireList[1] = {X, Y, Z, 20, 0, 8, nullptr};
	fireCount   = 2;
	fireList[1].bl = beingListUpdate(nullptr, beingNew(BEING_FIRE, 1));
	const i32 i    = itemDropNewP({X + 0.5f, Y + 0.2f, Z + 0.5f}, {BOARDS, 10});
	ASSERT_GE(i, 0);
	EXPECT_EQ(itemDropList[i].fireIndex, 1);
	EXPECT_EQ(itemDropList[i].burnTicks, 8);   // min(oxygen 8, rate 4 x 10)
	EXPECT_EQ(fireList[1].oxygen, 0);
	EXPECT_EQ(fireList[1].strength, 20 + 8 - 10);
	EXPECT_EQ(fireList[0].strength, 10);

	// Moved out of the fire, the burning stack sets its new cell alight with what it has absorbed.
	struct lit { u16 x, y, z; i16 s; };
	static std::vector<lit> calls;
	calls.clear();
	itemDropFireNew = [](u16 x, u16 y, u16 z, i16 s) { calls.push_back({x, y, z, s}); };
	itemDropList[i].ent->pos = {X + 1.5f, Y + 0.2f, Z + 0.5f};
	itemDropUpdateFire(static_cast<u32>(i));
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].x, X + 1);
	EXPECT_EQ(calls[0].y, Y);
	EXPECT_EQ(calls[0].s, 8);
}

TEST_F(ItemDropTest, IdenticalStacksMergeDifferentIdsAndOverfullSumsNever) {
	struct Row {
		const char *what;
		item a, b;
		bool merges;
	} rows[] = {
	    {"same id", {BOARDS, 3}, {BOARDS, 4}, true},
	    {"different ids", {BOARDS, 3}, {3, 4}, false},
	    {"sum above 32767", {BOARDS, 20000}, {BOARDS, 20000}, false},
	    {"sum of exactly 32767", {BOARDS, 30000}, {BOARDS, 2767}, true},
	};
	for (const Row &r : rows) {
		SetUp();
		floor();
		itemDropNewP({X + 0.3f, Y, Z + 0.5f}, r.a);
		itemDropNewP({X + 0.7f, Y, Z + 0.5f}, r.b);
		for (int t = 0; t < 200 && live() == 2; t++) itemDropUpdateAll();
		if (!r.merges) {
			EXPECT_EQ(live(), 2u) << r.what;
			continue;
		}
		ASSERT_EQ(live(), 1u) << r.what;
		for (u32 i = 0; i < itemDropCount; i++) {
			if (itemDropList[i].ent == nullptr) continue;
			EXPECT_EQ(itemDropList[i].itm.amount, r.a.amount + r.b.amount) << r.what;
			EXPECT_NEAR(itemDropList[i].ent->pos.x, X + 0.5f, 0.05f) << r.what;   // the midpoint
		}
	}
}

TEST_F(ItemDropTest, ADropInsideASolidBlockMovesToTheFirstFreeNeighbour) {
	struct Row {
		const char *what;
		std::vector<std::array<int, 3>> free;   // offsets left free around the drop's cell
		std::array<int, 3> moved;
		bool deleted;
	} rows[] = {
	    {"above free", {{0, 1, 0}, {1, 0, 0}}, {0, 1, 0}, false},
	    {"only -z free", {{0, 0, -1}, {0, -1, 0}}, {0, 0, -1}, false},
	    {"two corners free: the earlier in order", {{1, -1, 1}, {1, 1, 1}}, {1, 1, 1}, false},
	    {"enclosed", {}, {0, 0, 0}, true},
	};
	for (const Row &r : rows) {
		SetUp();
		for (int dx = -1; dx <= 1; dx++)
			for (int dy = -1; dy <= 1; dy++)
				for (int dz = -1; dz <= 1; dz++) set(X + dx, Y + dy, Z + dz, 3);
		for (const auto &f : r.free) set(X + f[0], Y + f[1], Z + f[2], 0);
		const i32 i = itemDropNewP({X + 0.5f, Y + 0.5f, Z + 0.5f}, {BOARDS, 1});
		ASSERT_GE(i, 0);
		itemDropList[i].ent->flags |= ENTITY_F_NO_PHYSICS;   // only the unsticking moves it
		itemDropUpdateAll();
		if (r.deleted) {
			EXPECT_EQ(itemDropList[i].ent, nullptr) << r.what;
			continue;
		}
		ASSERT_NE(itemDropList[i].ent, nullptr) << r.what;
		const vec p = itemDropList[i].ent->pos;
		EXPECT_EQ(p.x, X + 0.5f + r.moved[0]) << r.what;
		EXPECT_EQ(p.y, Y + 0.5f + r.moved[1]) << r.what;
		EXPECT_EQ(p.z, Z + 0.5f + r.moved[2]) << r.what;
	}
}

TEST_F(ItemDropTest, TheDropCallbackChangesTheAmountByItsIntegerResult) {
	floor();
	itemTypes[300 - ITEM_ID_FIRST].itemDropChance = 1;   // half of the draws
	evalText("(def calls 0) (def item-drop-cb (λ (pos id amount) (set! calls (+ calls 1)) (if (= calls 1) 5 -20)))");
	const i32 i = itemDropNewP({X + 0.5f, Y, Z + 0.5f}, {300, 10});
	for (int t = 0; t < 64 && evalWrite("calls") == "0"; t++) itemDropUpdateAll();
	ASSERT_EQ(evalWrite("calls"), "1");
	EXPECT_EQ(itemDropList[i].itm.amount, 15);
	for (int t = 0; t < 64 && itemDropList[i].ent != nullptr; t++) itemDropUpdateAll();
	EXPECT_EQ(itemDropList[i].ent, nullptr);   // 15 - 20 is below 0: gone
	evalText("(def item-drop-cb (λ (pos id amount) \"not a number\"))");
	const i32 j = itemDropNewP({X + 0.5f, Y, Z + 0.5f}, {300, 10});
	for (int t = 0; t < 64; t++) itemDropUpdateAll();
	EXPECT_EQ(itemDropList[j].itm.amount, 10);
}

TEST_F(ItemDropTest, AFullPoolEvictsOneDropAndFreedSlotsAreReused) {
	for (u32 i = 0; i < ITEM_DROP_MAX; i++) {
		const u32 s         = itemDropNew();
		itemDropList[s].itm = {BOARDS, 1};
	}
	EXPECT_EQ(itemDropCount, ITEM_DROP_MAX);
	const u32 s = itemDropNew();
	EXPECT_LT(s, ITEM_DROP_MAX);
	EXPECT_TRUE(itemIsEmpty(itemDropList[s].itm));   // the evicted slot, handed out again
	itemDropList[s].itm = {BOARDS, 1};
	itemDropDel(7);
	itemDropDel(7);   // twice changes nothing
	EXPECT_EQ(itemDropNew(), 7u);
	EXPECT_EQ(itemDropFirstFree, -1);
}

}   // namespace
