// The collector: roots and everything reachable from them survive, garbage is released with its heap
// buffers and its slots are handed out again, free lists stay sound, deep values mark without recursion, and
// a long run of evaluations with the trigger between them never exhausts a pool.
#include "lumil_fixture.h"

#include "common/script/gc.h"

#include <set>

namespace {

struct Collector : LumilTest {};

lVal *bound(const char *name) { return lResolveSym(lClosureIndex(clRoot), lValSym(name)); }

// Every free list holds distinct free records, and as many as the pool's counters say.
template <class Rec, class Free, class Next>
void expectFreeListSound(const char *pool, Rec *list, uint32_t head, uint32_t max, uint32_t active, Free isFree, Next next) {
	SCOPED_TRACE(pool);
	std::set<uint32_t> seen;
	for (uint32_t i = head; i; i = next(list[i])) {
		ASSERT_LT(i, max);
		ASSERT_TRUE(isFree(list[i])) << i;
		ASSERT_TRUE(seen.insert(i).second) << "slot " << i << " twice on the free list";
	}
	EXPECT_EQ(seen.size() + active, max - 1);
}

void expectAllFreeListsSound() {
	expectFreeListSound("values", lValList, lValFFree, lValMax, lValActive, [](const lVal &v) { return v.type == LV_NONE; },
	                    [](const lVal &v) { return v.nextFree & VAL_MASK; });
	expectFreeListSound("closures", lClosureList, lClosureFFree, lClosureMax, lClosureActive,
	                    [](const lClosure &c) { return !(c.flags & LF_ALLOCATED); }, [](const lClosure &c) { return uint32_t(c.nextFree); });
	expectFreeListSound("strings", lStringList, lStringFFree, lStringMax, lStringActive,
	                    [](const lString &s) { return !(s.flags & LF_ALLOCATED) && !s.buf; }, [](const lString &s) { return uint32_t(s.nextFree); });
	expectFreeListSound("arrays", lArrayList, lArrayFFree, lArrayMax, lArrayActive,
	                    [](const lArray &a) { return !(a.flags & LF_ALLOCATED) && !a.data; }, [](const lArray &a) { return uint32_t(a.nextFree); });
	expectFreeListSound("vecs", lVecList, lVecFFree, lVecMax, lVecActive, [](const lVec &v) { return !(v.flags & LF_ALLOCATED); },
	                    [](const lVec &v) { return uint32_t(v.nextFree); });
	expectFreeListSound("natives", lNFuncList, lNFuncFFree, lNFuncMax, lNFuncActive,
	                    [](const lNFunc &n) { return !(n.flags & LF_ALLOCATED); }, [](const lNFunc &n) { return uint32_t(n.nextFree); });
}

TEST_F(Collector, RootsAndWhatTheyReachSurviveGarbageGoes) {
	evalText("(def keep (list 1 \"two\" (vec 3 3 3) (arr 4 (λ (x) (+ x 1)))))"
	         "(def counter ((λ () (def n 10) (λ () (set! n (+ n 1)) n))))");
	lGCCollect();
	uint32_t live[] = {lValActive, lClosureActive, lStringActive, lArrayActive, lVecActive, lNFuncActive};
	evalText("(list 1 2 3 \"garbage\" (vec 1 2 3) (arr 1 2) (λ (y) y) (ω (a 1)))");
	EXPECT_GT(lValActive, live[0]);
	lGCCollect();
	uint32_t after[] = {lValActive, lClosureActive, lStringActive, lArrayActive, lVecActive, lNFuncActive};
	for (int i = 0; i < 6; i++) EXPECT_EQ(after[i], live[i]) << "pool " << i;
	for (int i = 0; i < 5; i++) lGCCollect();
	EXPECT_EQ(lValActive, live[0]);
	// What the bindings reach still works: the lambda in the array, the closure chain of the counter.
	EXPECT_EQ(evalWrite("keep"), "(1 \"two\" (vec 3.0 3.0 3.0) #(4 (λ (x) (+ x 1))))");
	EXPECT_EQ(evalWrite("((arr-ref (car (cdr (cdr (cdr keep)))) 1) 41)"), "42");
	EXPECT_EQ(evalWrite("(counter)"), "11");
	lGCCollect();
	EXPECT_EQ(evalWrite("(counter)"), "12");
	EXPECT_EQ(evalWrite("(reduce + (map ++ '(1 2 3)) 0)"), "9");
	EXPECT_EQ(lGCRuns, 8u);
	expectAllFreeListsSound();
}

TEST_F(Collector, DroppedStringsLoseTheirBuffersAndReadTextIsLeftAlone) {
	lGCCollect();
	uint32_t strings = lStringActive;
	lVal *s          = evalText("((λ () (cat \"dropped \" 1)))");
	ASSERT_EQ(s->type, LV_STRING);
	uint32_t si = s->vIndex;
	EXPECT_TRUE(lStringList[si].flags & LF_HEAP);
	// A console line: the reader's string record points into the caller's text and owns nothing.
	char line[] = "(+ 1 2)";
	lVal *forms = lRead(line);
	EXPECT_EQ(writeStr(lEval(clRoot, lCar(forms))), "3");
	lGCCollect();
	EXPECT_EQ(lStringActive, strings);
	EXPECT_EQ(lStringList[si].buf, nullptr);
	EXPECT_EQ(lStringList[si].flags, 0);
	EXPECT_STREQ(line, "(+ 1 2)");
	expectAllFreeListsSound();
}

TEST_F(Collector, ReleasedSlotsAreHandedOutBeforeTheBumpMarkMoves) {
	lGCCollect();
	evalText("(make-list 50 1)");
	uint32_t active = lValActive, max = lValMax;
	lGCCollect();
	ASSERT_GT(active - lValActive, 50u);
	uint32_t free = lValMax - 1 - lValActive;
	// The sweep pushed in ascending order, so the highest released slot comes first.
	uint32_t prev = VAL_MAX;
	for (uint32_t i = 0; i < free; i++) {
		lVal *v = lValInt(0);
		ASSERT_NE(v, nullptr);
		if (i < 50) {
			EXPECT_LT(lValIndex(v), prev);
			prev = lValIndex(v);
		}
	}
	EXPECT_EQ(lValMax, max);
	lValAlloc();
	EXPECT_EQ(lValMax, max + 1);
}

TEST_F(Collector, CopiesOfARootAreNotRoots) {
	lVal *root = lCons(lValInt(1), lCons(lValString("r"), nullptr));
	root->flags |= LF_ROOT;
	lVal *copy = lValDup(root);
	ASSERT_NE(copy, nullptr);
	EXPECT_FALSE(copy->flags & LF_ROOT);
	lGCCollect();
	EXPECT_EQ(root->type, LV_PAIR);
	EXPECT_EQ(writeStr(root), "(1 \"r\")");
	EXPECT_EQ(copy->type, LV_NONE);
}

TEST_F(Collector, VecsAndArraysKeepBeingHandedOutWhileDropped) {
	for (int round = 0; round < 20; round++) {
		for (int i = 0; i < 1000; i++) {
			lVal *v = evalText("(list (vec 1 2 3) (arr-new 10) (cat \"s\" 1))");
			ASSERT_NE(v, nullptr) << round << " " << i;
		}
		lGCCollect();
	}
	EXPECT_LT(lVecActive, 10u);
	expectAllFreeListsSound();
}

TEST_F(Collector, DeepNestingIsMarkedWithoutRecursion) {
	// A car chain 60,000 deep: marking it recursively would need far more than this thread's stack.
	lVal *deep = nullptr;
	for (int i = 0; i < 30000; i++) deep = lCons(deep, nullptr);
	lDefineVal(clRoot, "deep", deep);
	runOnSmallStack([] { lGCCollect(); }, 256 * 1024);
	int depth = 0;
	for (lVal *v = bound("deep"); v; v = lCar(v)) depth++;
	EXPECT_EQ(depth, 30000);
	expectAllFreeListsSound();
}

TEST_F(Collector, TheTriggerCollectsOnceThePoolsAskForIt) {
	uint32_t runs = lGCRuns;
	lClosureGC();
	EXPECT_EQ(lGCRuns, runs);   // a nearly empty pool leaves a bound of tens of thousands of calls
	EXPECT_GT(lGCBound(), 10000);
	while (lValActive < 61440) ASSERT_NE(lValInt(1), nullptr);
	EXPECT_LE(lGCBound(), 0);
	lClosureGC();
	EXPECT_EQ(lGCRuns, runs + 1);
	EXPECT_LT(lValActive, 10000u);
}

TEST_F(Collector, CallFramesGiveTheirBindingsBackUnlessHandedOut) {
	evalText("(def fib (λ (n) (cond ((< n 2) n) (#t (+ (fib (- n 1)) (fib (- n 2)))))))");
	lGCCollect();
	// Without giving the bindings back, 21,891 calls would need far more values than the pool has.
	testing::internal::CaptureStderr();
	EXPECT_EQ(evalWrite("(fib 20)"), "6765");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	lGCCollect();
	EXPECT_EQ(evalWrite("(def f (λ (a b) (cl))) (def d (f 1 2)) (car (car (cdr d)))"), "b");
	lGCCollect();
	EXPECT_EQ(evalWrite("d"), "((a 1) (b 2))");
	EXPECT_EQ(evalWrite("((λ (x) (symbol-table 0 1)) (λ () 1))"), "(x)");
	expectAllFreeListsSound();
}

TEST_F(Collector, TenMillionShortLivedValuesNeverExhaustAPool) {
	testing::internal::CaptureStderr();
	uint64_t made = 0;
	lVal *form    = lCar(lRead("(reverse (make-list 100 (+ 1 2.5)))"));
	form->flags |= LF_ROOT;
	lGCCollect();
	while (made < 10000000) {
		uint32_t before = lValActive;
		lVal *r         = lEval(clRoot, form);
		ASSERT_EQ(writeStr(lCar(r)), "3.5");
		made += lValActive - before;
		lClosureGC();
	}
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_GT(lGCRuns, 100u);
	expectAllFreeListsSound();
}

} // namespace
