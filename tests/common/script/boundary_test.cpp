// Boundary closures: text evaluated in one, or in any frame, let, object or lambda made below it, binds,
// changes and removes names up to it and no higher, and cl and cl-lambda hand out no list above it. The
// root's own code and the library's functions, in their own frames, keep every power.
#include "lumil_fixture.h"

namespace {

struct Boundary : LumilTest {
	lClosure *fence = nullptr;
	void SetUp() override {
		LumilTest::SetUp();
		fence = newFence();
		ASSERT_NE(fence, nullptr);
	}
	static lClosure *newFence() {
		lClosure *c = lClosureNew(clRoot);
		if (c == nullptr) return nullptr;
		c->flags |= LF_ROOT | LF_BOUNDARY;
		lDefineVal(c, "pid", lValInt(0));
		return c;
	}
	static std::string in(lClosure *c, const char *text) { return writeStr(lEvalTextBudget(c, text)); }
};

TEST_F(Boundary, TextBelowItChangesNoNameAboveIt) {
	const EvalCase cases[] = {
		{"(undefine! +)", "#f"},
		{"(set! + 0)", ""},
		{"(let () (undefine! +))", "#f"},
		{"(let ((a 1)) (let () (set! list 0)))", ""},
		{"((λ () (undefine! list)))", "#f"},
		{"((δ () (set! if 0)))", ""},
		{"(def o (ω () (def y 1))) (o (undefine! cons))", "#f"},
		{"(undefine! yield-run)", "#f"},
		{"(undefine! 'def)", "#f"},
		{"(def x 1) (length (cl-data (cl-lambda 9)))", "3"},   // pid, o and x
		{"((λ () (length (cl 3))))", "3"},
		{"(set-cdr! (cl 1) #nil)", "((pid 0))"},
		{"(let () (set-car! (cl 7) #nil))", "()"},
	};
	for (const EvalCase &k : cases) EXPECT_EQ(in(fence, k.text), k.result) << k.text;
	for (lClosure *c : {clRoot, newFence()}) {
		EXPECT_EQ(in(c, "(+ 1 2)"), "3");
		EXPECT_EQ(in(c, "(list 1 (cons 2 3) (if #t 4 5))"), "(1 (2 . 3) 4)");
		EXPECT_EQ(in(c, "(def q 1) (lambda? yield-run)"), "#t");
	}
}

TEST_F(Boundary, ItsOwnNamesAreItsToChange) {
	const EvalCase cases[] = {
		{"(def x 1) (set! x 2) x", "2"},
		{"(let () (set! x 3)) x", "3"},
		{"((λ () (set! x 4))) x", "4"},
		{"((λ () (undefine! x)))", "#t"},
		{"x", "x"},
		{"(def + 0) (undefine! +)", "#t"},
		{"(+ 1 2)", "3"},
		{"pid", "0"},
	};
	for (const EvalCase &k : cases) EXPECT_EQ(in(fence, k.text), k.result) << k.text;
}

TEST_F(Boundary, TheRootAndTheLibraryKeepTheirPowers) {
	evalText("(def counter 0)"
	         "(def bump (λ () (set! counter (+ counter 1))))"
	         "(def lists-above (λ () (> (length (cl 2)) 100)))"
	         "(def drop-x (λ () (undefine! x)))"
	         "(def dyn-set (δ () (set! counter 99)))"
	         "(def on-test '())");
	const EvalCase cases[] = {
		{"(bump)", "1"},
		{"(lists-above)", "#t"},   // a library function's (cl 2) reaches the root, as item-sync relies on
		{"(event-bind \"on-test\" 7)", "(7 )"},   // '() is a list holding nil
		{"(dyn-set)", ""},         // a dynamic lambda's frame lies below the boundary
		{"(def x 1) (drop-x) x", "1"},
	};
	for (const EvalCase &k : cases) EXPECT_EQ(in(fence, k.text), k.result) << k.text;
	EXPECT_EQ(evalWrite("counter"), "1");
	EXPECT_EQ(evalWrite("on-test"), "(7 )");
	// The root's own text goes everywhere it went.
	EXPECT_EQ(evalWrite("(dyn-set) counter"), "99");
	EXPECT_EQ(evalWrite("(def x 5) (drop-x)"), "#t");
	EXPECT_EQ(evalWrite("(undefine! counter) counter"), "counter");
	EXPECT_EQ(evalWrite("(> (length (cl 0)) 100)"), "#t");
}

TEST_F(Boundary, ABudgetedEvaluationTellsWhetherItWasStopped) {
	evalText("(def spin (λ (n) (spin (+ n 1))))");
	const struct {
		const char *text;
		bool stopped;
	} cases[] = {{"(+ 1 2)", false}, {"#nil", false}, {"(spin 0)", true}, {"(car 1)", false}};
	for (const auto &k : cases) {
		testing::internal::CaptureStderr();
		lEvalTextBudget(fence, k.text, 20000);
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(lEvalStopped, k.stopped) << k.text;
		lVal *form = lCar(lRead(k.text));
		testing::internal::CaptureStderr();
		lEvalBudget(fence, form, 20000);
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(lEvalStopped, k.stopped && form) << k.text;
	}
}

} // namespace
