// The evaluation budget for untrusted text: runaway loops, allocation floods and deep recursion end with one
// message and nil, the runtime goes on working afterwards, and the libraries run unhindered under it.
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

} // namespace
