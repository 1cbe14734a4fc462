// The evaluator: text evaluated in a fresh root, shown as the write form of the result. Covers binding
// and constants, every argument-name prefix, lexical, dynamic and object closures, let, the call rules,
// frame release, full pools and the depth guard.
#include "lumil_fixture.h"

namespace {

void expectAll(std::initializer_list<EvalCase> cases) { expectEvals(cases); }

TEST(Eval, DefSetAndConstants) {
	expectAll({
		{"(def x 1) (set! x 2) x", "2"},
		{"(def x 1) (set! x 2)", "2"},
		{"(set! y 2)", ""},
		{"(set! y 2) y", "y"},
		{"(define z \"v\") z", "\"v\""},
		{"(def 'q 3) q", "3"},
		{"(def (quote q) 4) q", "4"},
		{"(def 5 1)", ""},
		{"(def w) w", ""},
		{"(def π 3)", "3.14159"},
		{"(def π 3) π", "3.14159"},
		{"(set! PI 3) PI", "3.14159"},
		{"(def OS 1) OS", "\"Linux\""},
		{"((λ () (def π 3) π))", "3"},
		{"(def x 1) ((λ () (def x 2))) x", "1"},
		{"(def x 1) ((λ () (set! x 2))) x", "2"},
		{"(def f (λ (a) (set! a 9) a)) (f 1)", "9"},
		{"(undefine! nothing)", "#f"},
		{"(def x 1) (undefine! x) x", "x"},
		{"(def x 1) (undefine! x) (undefine! x)", "#f"},
		{"(def o (ω (a 1 b 2))) (o (undefine! a)) (o a)", "a"},
		{"(def o (ω (a 1 b 2))) (o (undefine! b)) (o a)", "1"},
		{"(def x 1) (def o (ω (a 1))) (o (undefine! x)) x", "x"},
	});
}

TEST(Eval, CallsAndHeads) {
	expectAll({
		{"((λ (a b) (cat a b)) 1 2)", "\"12\""},
		{"((λ (a b) b) 1)", ""},
		{"((λ (a b) b) 1 2)", "2"},
		{"((λ (a) \"doc\" a))", ""},
		{"(5 6)", "(5 6)"},
		{"(#t 1)", "(#t 1)"},
		{"(zork 1)", "(zork 1)"},
		{"zork", "zork"},
		{"(\"ab\" \"cd\")", "\"abcd\""},
		{"(\"a\" 1 \"b\")", "\"a1b\""},
		{"(cat \"a\" (cat \"b\" (\"c\" 1)) 2.5 'sym #t)", "\"abc12.5sym\""},
		{"(def s \"x\") (s s)", "\"xx\""},
		{"((quote (cat 1 2)) ignored)", "\"12\""},
		{"(quote (1 2))", "(1 2)"},
		{"'x", "x"},
		{"(quote)", ""},
		{"(eval '(cat 1 2))", "\"12\""},
		{"(eval 5)", "(5)"},
		{"(def f (λ (a) (cat a a))) (eval f 3)", "\"33\""},
		{"(def f (λ (a b) (cat a b))) (apply f (1 2))", "\"12\""},
		{"(def g (λ (a) a)) (def l '(1 2)) (apply g l)", "(1 2)"},
		{"(def g (λ (a) a)) (def h 'g) (apply h (7))", "7"},
		{"(def l '(1 \"b\")) (apply cat l)", "\"1b\""},
		{"(apply 5 6)", "(5 6)"},
		{"(def a 'b) (def b 'c) (resolve a)", "c"},
		{"(def a 'b) (def b 7) (resolve 'a)", "7"},
		{"(resolve 5)", "5"},
		{"(λ (a))", ""},
		{"(λ)", ""},
		{"(λ () 1)", "(λ () 1)"},
		{"((λ () 1 2 3))", "3"},
	});
}

TEST(Eval, ArgumentNamePrefixes) {
	expectAll({
		{"((λ (a) a) (cat 1))", "\"1\""},
		{"((λ (&a) &a) (cat 1))", "\"1\""},
		{"((λ (&&a) &&a) (cat 1))", "\"1\""},
		{"((λ (..a) ..a) (cat 1))", "\"1\""},
		{"((λ (@a) @a) (cat 1 2))", "(cat 1 2)"},
		{"((λ (@@a) @@a) (cat 1))", "(cat 1)"},
		{"((λ (@&a) @&a) (cat 1))", "(cat 1)"},
		{"((λ (&@a) &@a) (cat 1))", "(cat 1)"},
		{"((λ (...a) ...a) 1 (cat 1 1))", "(1 \"11\")"},
		{"((λ (&...a) &...a) 1 (cat 2))", "(1 \"2\")"},
		{"((λ (&&...a) &&...a) 1 (cat 2))", "(1 \"2\")"},
		{"((λ (a ...r) ...r) 1 2 3)", "(2 3)"},
		{"((λ (...r) ...r) 1 (set! zz 1) 2)", "(1 2)"},
		{"((λ (...r) ...r))", ""},
		{"((λ (@...a) @...a) 1 (cat 2))", "(1 (cat 2))"},
		{"((λ (&@...a) &@...a) 1 (cat 2))", "(1 (cat 2))"},
		{"((λ (@@...a) @@...a) 1 (cat 2))", "(1 (cat 2))"},
		{"((λ (@&...a) @&...a) 1 (cat 2))", "(1 (cat 2))"},
		{"((λ (a @...r b) b) 1 2 3)", ""},
		{"((λ (a 5 b) b) 1 2)", "2"},
		// A value that is a symbol is evaluated once more in the caller.
		{"(def s 'v) (def v 7) ((λ (a) a) s)", "7"},
		{"(def s 'v) (def v 7) ((λ (@a) @a) s)", "s"},
		// The prefix is part of the bound name.
		{"((λ (@a) a) 1)", "a"},
	});
}

TEST(Eval, DynamicLexicalAndObjectClosures) {
	expectAll({
		{"(def f (δ () y)) ((λ (y) (f)) 5)", "5"},
		{"(def g (λ () y)) ((λ (y) (g)) 5)", "y"},
		{"(def f (δ (a) (cat a y))) ((λ (y) (f 1)) 5)", "\"15\""},
		{"(def f (δ (y) (g))) (def g (δ () y)) (f 3)", "3"},
		{"(def y 1) (def f (δ (y) y)) (f)", "1"},
		{"(def y 1) (def f (λ (y) y)) (f)", ""},
		{"(def mk (λ (n) (λ () n))) (def a (mk 1)) (def b (mk 2)) (cat (a) (b))", "\"12\""},
		{"(def o (ω (a 1 b 2))) (o a)", "1"},
		{"(def o (ω (a 1 b 2))) (o b)", "2"},
		{"(def o (ω (a 1 b (cat a a)))) (o b)", "\"11\""},
		{"(def o (ω (a 1 get (λ () a)))) (o (get))", "1"},
		{"(def o (ω (a 1) (def b (cat a 2)))) (o b)", "\"12\""},
		{"(def o (ω (a 1))) (o (def a 5)) (o a)", "5"},
		{"(def o (ω (a 1))) (o (set! a 6) a)", "6"},
		{"(def o (ω (a))) (o a)", ""},
		{"(def o (ω (1 a 2))) (o a)", "2"},
		{"(def o (ω (a 1))) (o)", ""},
		{"(def o (ω (a 1))) (o zz)", "zz"},
		{"(ω)", "(ω () )"},
	});
}

TEST(Eval, Let) {
	expectAll({
		{"(let ((a 1)) a)", "1"},
		{"(let ((a 1) (b a)) b)", "a"},
		{"(def a 9) (let ((a 1) (b a)) b)", "9"},
		{"(let ((a 1)) (def z 2)) z", "z"},
		{"(let ((a 1) 5 (b 2)) (cat a b))", "\"12\""},
		{"(let ((a)) a)", ""},
		{"(let ((π 1)) π)", "1"},
		{"(let ((a 1)) a 2)", "2"},
		{"(let ())", ""},
		{"(let)", ""},
		{"(def mk (λ (n) (let ((m n)) (λ () m)))) (def h (mk 5)) (h)", "5"},
	});
}

// Closures in use after one evaluation, compared with before it.
int closuresAfter(const char *setup, const char *call) {
	lInit();
	clRoot = lispCommonRoot();
	evalText(setup);
	uint32_t before = lClosureActive;
	evalText(call);
	return int(lClosureActive) - int(before);
}

TEST(Eval, FramesAreGivenBackUnlessSomethingMadeDuringTheCallRefersToThem) {
	const struct {
		const char *setup, *call;
		int kept;
	} cases[] = {
		{"(def f (λ (a b) b))", "(f 1 2)", 0},
		{"(def f (λ (a b) b))", "(f (f 1 2) (f 3 4))", 0},
		{"(def f (λ (n) (cat n)))", "((λ (x) (f x)) 1)", 1},   // only the new lambda's own closure stays
		{"(def f (δ (a) a))", "(f 1)", 0},
		{"(def f (λ (n) (let ((m n)) m)))", "(f 1)", 1},   // the let's closure waits for the collector
		{"(def mk (λ (n) (λ () n)))", "(mk 1)", 2},         // the frame and the new lambda's closure
		{"(def mk (λ (n) (let ((m n)) (λ () m))))", "(mk 1)", 3},
		{"(def mk (λ (n) (ω (a n))))", "(mk 1)", 2},
		{"(def d (δ () 1)) (def k (λ () (d)))", "(k)", 1},   // a dynamic call keeps its caller's frame
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.call);
		EXPECT_EQ(closuresAfter(c.setup, c.call), c.kept);
	}
}

TEST(Eval, RunawayRecursionYieldsNilAndTheNextEvaluationWorks) {
	const char *omega = "((λ (f) (f f)) (λ (f) (f f)))";
	for (bool small : {false, true}) {
		SCOPED_TRACE(small ? "small stack" : "main stack");
		lInit();
		clRoot          = lispCommonRoot();
		uint32_t before = lClosureActive;
		lVal *r         = lValInt(1);
		testing::internal::CaptureStderr();
		if (small) runOnSmallStack([&] { r = evalText(omega); });
		else r = evalText(omega);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(r, nullptr);
		EXPECT_FALSE(err.empty());
		if (small) {
			EXPECT_EQ(err, "Lumil: native stack nearly exhausted, evaluation aborted\n");
		}
		EXPECT_FALSE(lGuardAborted);
		EXPECT_EQ(lGuardLevel, 0);
		EXPECT_EQ(lClosureActive, before + 2);   // every frame was given back on the way out
		// On the main stack a pool runs out first, and only the collector gives its values back.
		if (small) {
			EXPECT_EQ(evalWrite("((λ (a b) (cat a b)) 1 2)"), "\"12\"");
		}
	}
}

TEST(Eval, DeepFormsStopAtTheGuard) {
	lInit();
	clRoot = lispCommonRoot();
	std::string nested;
	for (int i = 0; i < 20000; i++) nested += "(eval ";
	nested += "1";
	lVal *form = lRead(nested.c_str());
	testing::internal::CaptureStderr();
	lVal *r = lValInt(1);
	runOnSmallStack([&] { r = lEval(clRoot, lCar(form)); });
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lumil: native stack nearly exhausted, evaluation aborted\n");
	EXPECT_EQ(r, nullptr);
	// A stack of known size, not the main one: how deep 8 MB goes depends on the compiler's frame sizes.
	lVal *ok = nullptr;
	runOnSmallStack([&] { ok = lEval(clRoot, lCar(form)); }, 64u << 20);
	EXPECT_EQ(writeStr(ok), "(1)");
}

TEST(Eval, FullClosurePoolYieldsNilAndLeavesNothingBehind) {
	lInit();
	clRoot = lispCommonRoot();
	evalText("(def f (λ (a) a))");
	while (lClosureMax <= CLO_LAST) lClosureAlloc();
	uint32_t vals = lValActive;
	testing::internal::CaptureStderr();
	EXPECT_EQ(evalWrite("(f 1)"), "");
	EXPECT_EQ(evalWrite("(let ((a 1)) a)"), "");
	EXPECT_EQ(evalWrite("((λ (a) a) 1)"), "");   // a full pool ends the evaluation
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "lClosure OOM\nlClosure OOM\nlClosure OOM\n");
	EXPECT_EQ(lClosureActive, CLO_LAST);
	EXPECT_GT(lValActive, vals);   // the read forms; no frame bound anything

	// One closure left: the lambda takes it and its call finds none for the frame.
	lClosureFree(5000);
	testing::internal::CaptureStderr();
	EXPECT_EQ(evalWrite("((λ (a) a) 1)"), "");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "lClosure OOM\n");
	EXPECT_EQ(lClosureActive, CLO_LAST);
}

TEST(Eval, ApplyHelperLeavesOutNilsAndStopsAtANilElement) {
	lInit();
	clRoot  = lispCommonRoot();
	lVal *l = lRead("1 (set! zz 1) \"s\" x 4");
	lCdr(lCdr(l))->vList.cdr->vList.car = nullptr;   // (1 (set! zz 1) "s" nil 4)
	EXPECT_EQ(writeStr(lApply(clRoot, l, lEval)), "(1 \"s\")");
	EXPECT_EQ(lApply(clRoot, nullptr, lEval), nullptr);
	EXPECT_EQ(lEval(nullptr, l), nullptr);
	EXPECT_EQ(lEval(clRoot, nullptr), nullptr);
}

TEST(Eval, BindingHelpers) {
	lInit();
	clRoot = lispCommonRoot();
	lDefineVal(clRoot, "a-very-long-name-indeed", lValInt(3));
	EXPECT_EQ(evalWrite("a-very-long-nam"), "3");
	char n[16];
	lSymName(n, "fresh");
	EXPECT_EQ(lDefineClosureSym(0, n), nullptr);
	lVal *cell = lDefineClosureSym(lClosureIndex(clRoot), n);
	ASSERT_NE(cell, nullptr);
	EXPECT_EQ(lDefineClosureSym(lClosureIndex(clRoot), n), cell);
	lVal *sym = lValSym("unbound-here");
	EXPECT_EQ(lResolveSym(lClosureIndex(clRoot), sym), sym);
	EXPECT_EQ(lResolveSym(0, sym), sym);
}

} // namespace
