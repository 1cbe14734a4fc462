// Values and pools: limits and messages of all six pools, reuse before the bump mark, constructors that
// leave nothing behind on failure, symbols' 16-byte identity, copying.
#include "lumil_fixture.h"

#include <cstring>

namespace {

// One row per pool, so that a single loop can test them all. Slot 0 is never handed out and means
// failure, which makes last both the highest index and the number of usable slots. The live
// counter is held by address because it is read again after each change.
struct PoolCase {
	const char *name;
	uint32_t (*take)();
	uint32_t last;
	const char *message;
	uint32_t *active;
	void (*give)(uint32_t);
};

// The value pool works with pointers and the others with indices; these two adapters give it the
// same signatures. A failed allocation has to become index 0, or the filling loop would not end.
uint32_t takeVal() { return lValIndex(lValAlloc()); }
void giveVal(uint32_t i) {
	lValList[i].type = LV_INT;   // a typed record, as a constructor leaves it
	lValFree(&lValList[i]);
}

TEST(Value, EveryPoolStopsAtItsLimitWithItsMessageAndReusesReleasedSlotsFirst) {
	const PoolCase cases[] = {
		{"values", takeVal, VAL_LAST, "lVal OOM\n", &lValActive, giveVal},
		{"closures", lClosureAlloc, CLO_LAST, "lClosure OOM\n", &lClosureActive, lClosureFree},
		{"strings", lStringAlloc, STR_LAST, "lString OOM\n", &lStringActive, lStringFree},
		{"arrays", lArrayAlloc, ARR_LAST, "lArray OOM\n", &lArrayActive, lArrayFree},
		{"vecs", lVecAlloc, VEC_LAST, "lVec OOM\n", &lVecActive, lVecFree},
		{"natives", lNFuncAlloc, NFN_LAST, "lNFunc OOM\n", &lNFuncActive, lNFuncFree},
	};
	for (const PoolCase &pc : cases) {
		SCOPED_TRACE(pc.name);
		lInit();
		uint32_t n = 0, highest = 0;
		// Takes slots until the pool refuses. The refused call is not counted, so n is the number
		// of slots handed out.
		for (uint32_t i; (i = pc.take()) != 0; n++) highest = i;
		EXPECT_EQ(n, pc.last);
		EXPECT_EQ(highest, pc.last);
		EXPECT_EQ(*pc.active, pc.last);
		testing::internal::CaptureStderr();
		EXPECT_EQ(pc.take(), 0u);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), pc.message);
		// Released slots form a stack: 17 and then 300 go in, so 300 and then 17 come out. The
		// pool is otherwise full, so a third request must fail again.
		pc.give(17);
		pc.give(300);
		EXPECT_EQ(*pc.active, pc.last - 2);
		EXPECT_EQ(pc.take(), 300u);   // the last released slot comes back first
		EXPECT_EQ(pc.take(), 17u);
		testing::internal::CaptureStderr();
		EXPECT_EQ(pc.take(), 0u);
		testing::internal::GetCapturedStderr();
	}
}

TEST(Value, CompositeConstructorsLeaveNoValueBehindWhenTheirSecondPoolIsFull) {
	lInit();
	// Only the string and vec pools are filled. Values remain available, so the constructors fail
	// at their second allocation and have to give back any value slot already taken.
	while (lStringAlloc()) {}
	while (lVecAlloc()) {}
	uint32_t before = lValActive;
	testing::internal::CaptureStderr();
	EXPECT_EQ(lValString("text"), nullptr);
	EXPECT_EQ(lValVec(1, 2, 3), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "lString OOM\nlVec OOM\n");
	EXPECT_EQ(lValActive, before);
	// A null text gives no value and takes no slot, unlike an empty text, which is a valid string.
	EXPECT_EQ(lValString(nullptr), nullptr);
	EXPECT_EQ(lValActive, before);
}

TEST(Value, ReleasingTwiceHasNoEffectAndAFreedSlotIsHandedOutAgain) {
	lInit();
	lVal *a = lValInt(1);
	lVal *b = lValInt(2);
	lValFree(a);
	EXPECT_EQ(lValActive, 1u);
	// The head of the free list is kept because a second release that linked the slot again would
	// let two later values share it.
	uint32_t head = lValFFree;
	lValFree(a);
	EXPECT_EQ(lValActive, 1u);
	EXPECT_EQ(lValFFree, head);
	EXPECT_EQ(lValInt(3), a);
	EXPECT_NE(b, a);
	lValFree(nullptr);
}

// The first two names differ only after their 15th character and so become equal. The third has 14
// characters and differs in the 15th byte. The comparison covers the whole 16-byte field, so the
// bytes after a short name count as well.
TEST(Value, SymbolsKeepFifteenCharactersAndAreTheSameWhenAllSixteenBytesAgree) {
	lInit();
	lVal *a = lValSym("abcdefghijklmnopqrst");
	lVal *b = lValSym("abcdefghijklmnoXYZ");
	lVal *c = lValSym("abcdefghijklmn");
	EXPECT_EQ(writeStr(a), "abcdefghijklmno");
	EXPECT_TRUE(lSymEq(a, b->vSym));
	EXPECT_FALSE(lSymEq(a, c->vSym));
	EXPECT_NE(a, b);   // no symbol table: every occurrence is its own value
}

TEST(Value, ConstructorsStoreTheirPayloads) {
	lInit();
	EXPECT_EQ(writeStr(lValInt(-7)), "-7");
	EXPECT_EQ(writeStr(lValFloat(2.5f)), "2.5");
	EXPECT_EQ(writeStr(lValBool(0x100)), "#f");   // only the low byte counts
	EXPECT_EQ(writeStr(lValBool(2)), "#t");
	EXPECT_EQ(writeStr(lValInf()), "#inf");
	EXPECT_EQ(writeStr(lValVec(1, 2, 3)), "(vec 1.0 2.0 3.0)");
	lVal *e = lValString("");
	ASSERT_NE(e, nullptr);
	// A string's length is bufEnd minus buf, so an empty one still has a record, with both
	// pointers equal.
	EXPECT_EQ(lStringOf(e)->bufEnd - lStringOf(e)->buf, 0);
	EXPECT_EQ(writeStr(lCons(lValInt(1), lCons(lValInt(2), nullptr))), "(1 2)");
}

TEST(Value, DupSharesRecordsExceptStringsAndPairs) {
	lInit();
	lVal *v = lValVec(1, 2, 3);
	lVal *dv = lValDup(v);
	EXPECT_NE(dv, v);
	// The copy is a new value that refers to the same vec record; only strings get a record of
	// their own here.
	EXPECT_EQ(dv->vIndex, v->vIndex);

	lVal *s = lValString("hello");
	s->flags |= LF_CONST;
	lVal *ds = lValDup(s);
	EXPECT_NE(ds->vIndex, s->vIndex);
	EXPECT_EQ(writeStr(ds), "\"hello\"");
	EXPECT_TRUE(ds->flags & LF_CONST);   // flags are copied too

	lVal *l  = lCons(lValInt(1), lCons(lRead("2 \"x\""), lValInt(3)));   // (1 (2 "x") . 3)
	lVal *dl = lValDup(l);
	EXPECT_EQ(writeStr(dl), "(1 (2 \"x\") . 3)");
	EXPECT_NE(lCar(lCdr(dl)), lCar(lCdr(l)));
	// Compares the "x" strings inside the nested lists, which shows that the copy goes down
	// through the cars as well as along the cdrs.
	EXPECT_NE(lCar(lCdr(lCar(lCdr(dl)))), lCar(lCdr(lCar(lCdr(l)))));
	EXPECT_EQ(lValDup(nullptr), nullptr);
	EXPECT_EQ(lValCopy(nullptr, v), nullptr);
}

TEST(Value, CopyingACyclicOrVeryDeepListEnds) {
	lInit();
	lVal *l = lRead("1 2 3");
	lCdr(lCdr(l))->vList.cdr = l;   // (1 2 3 1 2 3 ...)
	lVal *d = lValDup(l);
	ASSERT_NE(d, nullptr);
	// Only the beginning is compared, because the copy of a cycle is cut off at some point that
	// the test leaves open.
	EXPECT_EQ(writeStr(d).substr(0, 7), "(1 2 3 ");

	// Nests through the car, so copying has to recurse 20000 levels. On a small stack the guard
	// must stop it with a message before the stack runs out.
	lVal *deep = lValInt(0);
	for (int i = 0; i < 20000; i++) deep = lCons(deep, nullptr);
	testing::internal::CaptureStderr();
	runOnSmallStack([&] { lValDup(deep); });
	EXPECT_NE(testing::internal::GetCapturedStderr().find("native stack"), std::string::npos);
	// The guard's state must be back to normal after an abort, as it is global and would affect
	// later work.
	EXPECT_FALSE(lGuardAborted);
	EXPECT_EQ(lGuardLevel, 0);
}

TEST(Value, InitEmptiesEveryPoolAndFillsTheReaderSymbols) {
	lInit();
	lValString("x");
	lArrayNew(4);
	lClosureNewRoot();
	lInit();
	EXPECT_EQ(lValActive + lStringActive + lArrayActive + lClosureActive, 0u);
	// The marks restart at 1 and not 0, since slot 0 stays reserved as the failure index.
	EXPECT_EQ(lValMax, 1u);
	EXPECT_EQ(lClosureMax, 1u);
	EXPECT_STREQ(symQuote, "quote");
	EXPECT_STREQ(symArr, "arr");
}

} // namespace
