// The evaluation budget for untrusted text: runaway loops, allocation floods and deep recursion end with one
// message and nil, the runtime goes on working afterwards, and the libraries run unhindered under it.
// Garbage left by earlier evaluations never makes one that fits its budget fail: the collector runs before a
// budgeted evaluation when a pool is short of its allowance, and only then.
#include "lumil_fixture.h"

#include "common/script/gc.h"
#include "embedded/lumil_script.h"

namespace {

struct Budget : LumilTest {};

TEST_F(Budget, OverABudgetTheEvaluationStopsWithOneMessageAndNil) {
	evalText("(def spin (λ (n) (spin (+ n 1))))"
	         "(def hoard (λ (l) (hoard (cons l l))))");
	const struct {
		const char *text;
		uint32_t steps, allocs;
		const char *message;
	} cases[] = {
		{"(spin 0)", 5000, LBUDGET_ALLOCS, "Lumil: evaluation budget spent, evaluation aborted\n"},
		{"(hoard '())", LBUDGET_STEPS, 3000, "Lumil: evaluation budget spent, evaluation aborted\n"},
		{"(arr-new 2000000000)", 100, 100, ""},
		// Element vectors count as well: at most three of the largest arrays fit the default.
		{"(map (λ (x) (arr-new 1048576)) (make-list 10 1))", LBUDGET_STEPS, LBUDGET_ALLOCS,
		 "Lumil: evaluation budget spent, evaluation aborted\n"},
		{"(begin (def p '(1 2)) (set-cdr! (cdr p) p) (length p))", LBUDGET_STEPS, LBUDGET_ALLOCS, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		testing::internal::CaptureStderr();
		lVal *r = lEvalTextBudget(clRoot, c.text, c.steps, c.allocs);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(r, nullptr);
		if (*c.message) {
			EXPECT_EQ(err, c.message);
		}
		EXPECT_EQ(lBudgetOn, false);
		// Nothing sticks: the next evaluation, budgeted or not, works.
		EXPECT_EQ(writeStr(lEvalTextBudget(clRoot, "(+ 1 2)")), "3");
		EXPECT_EQ(evalWrite("(cat 1 2)"), "\"12\"");
	}
}

TEST_F(Budget, TheDefaultsLetTheLibrariesRun) {
	// The whole language library again, as one budgeted evaluation.
	testing::internal::CaptureStderr();
	lVal *r = lEvalTextBudget(clRoot, (const char *)lumil_script_stdlib_lum_data);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(writeStr(r), "(λ (a) \"Returns #t if a is a native or lisp function\" (or (lambda? a) (native? a)))");
	lGCCollect();
	EXPECT_EQ(writeStr(lEvalTextBudget(clRoot, "(reduce + (map ++ (make-list 300 1)) 0)")), "600");
	lGCCollect();
	EXPECT_EQ(writeStr(lEvalBudget(clRoot, lCar(lRead("(length (reverse (make-list 500 'x)))")))), "500");
}

TEST_F(Budget, RunawayRecursionUnderTheBudgetMeetsTheDepthGuard) {
	runOnSmallStack([] {
		testing::internal::CaptureStderr();
		lVal *r = lEvalTextBudget(clRoot, "((λ (f) (f f)) (λ (f) (f f)))");
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(r, nullptr);
		EXPECT_EQ(err, "Lumil: native stack nearly exhausted, evaluation aborted\n");
		EXPECT_EQ(writeStr(lEvalTextBudget(clRoot, "(+ 1 2)")), "3");
	});
}

// A connection's closure as the server keeps one: below the root, a root itself, with pid bound.
lClosure *connectionClosure() {
	lClosure *c = lClosureNew(clRoot);
	c->flags |= LF_ROOT;
	lDefineVal(c, "pid", lValInt(3));
	return c;
}

// Live values bound in the root, as a larger game library holds them.
void bindLive(uint32_t count) {
	lVal *l = nullptr;
	for (uint32_t i = 0; i < count / 2; i++) l = lCons(lValInt(1), l);
	lDefineVal(clRoot, "live", l);
}

TEST_F(Budget, FiftyEvaluationsThatFitTheirBudgetAllAnswerAndTheClosureKeepsItsDefinitions) {
	lClosure *c = connectionClosure();
	EXPECT_EQ(writeStr(lEvalTextBudget(c, "(def mine (λ (x) (+ x pid))) (def kept \"text\") 1")), "1");
	lClosureGC();
	testing::internal::CaptureStderr();
	for (int i = 0; i < 50; i++) {
		SCOPED_TRACE(i);
		lVal *r = lEvalTextBudget(c, "(make-list 3000 0 #nil)");
		ASSERT_NE(r, nullptr);
		int n = 0;
		for (lVal *p = r; lIsPair(p); p = p->vList.cdr) n++;
		EXPECT_EQ(n, 3000);
		lClosureGC();   // as the server does after every remote evaluation
	}
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(writeStr(lEvalTextBudget(c, "(mine 4)")), "7");
	EXPECT_EQ(writeStr(lEvalTextBudget(c, "kept")), "\"text\"");
}

TEST_F(Budget, TheCollectorRunsFirstOnlyWhenAPoolIsShortAndSomethingWasTaken) {
	lClosure *c = connectionClosure();
	lGCCollect();
	// Plenty free: small evaluations never collect first.
	uint32_t runs = lGCRuns;
	for (int i = 0; i < 100; i++) EXPECT_EQ(writeStr(lEvalTextBudget(c, "(+ 1 2)")), "3");
	EXPECT_EQ(lGCRuns, runs);

	// Live values leave fewer free than the value pool's allowance.
	bindLive(VAL_LAST - LBUDGET_ALLOWANCE.vals);
	lGCCollect();
	ASSERT_TRUE(lGCBudgetShort(LBUDGET_ALLOCS));
	lVal *form = lCar(lRead("(+ 2 3)"));
	form->flags |= LF_ROOT;
	lGCCollect();
	// Nothing taken since the collection: nothing to gain, no collection.
	lVal *five = lValInt(5);
	five->flags |= LF_ROOT;
	lGCCollect();
	runs = lGCRuns;
	EXPECT_EQ(lEvalBudget(c, five), five);
	EXPECT_EQ(lGCRuns, runs);
	// Each evaluation takes records, so the one after it collects first.
	EXPECT_EQ(writeStr(lEvalBudget(c, form)), "5");
	EXPECT_EQ(lGCRuns, runs);
	EXPECT_EQ(writeStr(lEvalBudget(c, form)), "5");
	EXPECT_EQ(lGCRuns, runs + 1);
	// A smaller budget asks for no more than itself.
	EXPECT_FALSE(lGCBudgetShort(1000));
	EXPECT_EQ(writeStr(lEvalBudget(c, form, LBUDGET_STEPS, 1000)), "5");
	EXPECT_EQ(lGCRuns, runs + 1);
}

TEST_F(Budget, WhatTheCollectionBeforeAnEvaluationKeepsAndWhenItWaits) {
	bindLive(VAL_LAST - LBUDGET_ALLOWANCE.vals);
	// Neither the closure nor the form is reachable from a root; both are kept, with what they reach.
	lClosure *c = lClosureNew(clRoot);
	lDefineVal(c, "own", lValString("own"));
	evalText("(make-list 100 'garbage)");
	uint32_t runs = lGCRuns;
	EXPECT_EQ(writeStr(lEvalBudget(c, lCar(lRead("(cat own (length (make-list 10 1)))")))), "\"own10\"");
	EXPECT_EQ(lGCRuns, runs + 1);
	EXPECT_FALSE(c->flags & LF_ROOT);
	EXPECT_EQ(writeStr(lEvalTextBudget(c, "own")), "\"own\"");

	// Inside an evaluation values may live on the native stack alone: a nested budgeted evaluation never
	// collects.
	lAddNativeFunc(clRoot, "nested", "()", "", [](lClosure *cl, lVal *) { return lEvalTextBudget(cl, "(+ 40 2)"); });
	lGCCollect();
	evalText("(list 1 2 3)");
	runs    = lGCRuns;
	lVal *r = evalText("(cons (list 'a 'b) (nested))");
	EXPECT_EQ(lGCRuns, runs);
	EXPECT_EQ(writeStr(r), "((a b) . 42)");
}

} // namespace
