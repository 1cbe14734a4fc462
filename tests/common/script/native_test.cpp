// Natives for truth and control, pairs, strings, arrays and introspection: expression in, write form of
// the result out, with the faults that must not come back (cycles, reads past a string, huge sizes).
#include "lumil_fixture.h"

#include "common/script/natives.h"

namespace {

// A pair is judged by its car, and a car that is itself an expression is evaluated first: '((+ 0
// 0)) is false because the sum is 0. Int 0 is false, but 0.0, the empty string and #inf are true.
// The set! cases show that and/or stop at the deciding argument, since n keeps its 0.
TEST(Natives, TheTruthRuleJudgesAPairByItsCar) {
	expectEvals({
		{"(if #f 1 2)", "2"},
		{"(if #f 1)", ""},
		{"(if 0 1 2)", "2"},
		{"(if 0.0 1 2)", "1"},
		{"(if \"\" 1 2)", "1"},
		{"(if)", ""},
		{"(if #t)", ""},
		{"(if '(0 1) 1 2)", "2"},
		{"(if '(1 0) 1 2)", "1"},
		{"(if '() 1 2)", "2"},
		{"(if '((+ 0 0)) 1 2)", "2"},
		{"(if '((+ 0 1)) 1 2)", "1"},
		{"(if '(a) 1 2)", "1"},
		{"(if (/ 1 0) 1 2)", "1"},
		{"(def x #f) (not x)", "#t"},
		{"(not 1)", "#f"},
		{"(and 1 2)", "#t"},
		{"(and 1 0)", "#f"},
		{"(and)", "#t"},
		{"(or)", "#f"},
		{"(or 0 #f 3)", "#t"},
		{"(def n 0) (and #f (set! n 1)) n", "0"},
		{"(def n 0) (or #t (set! n 1)) n", "0"},
	});
}

// Clauses that are not pairs are skipped, and a clause with only a test gives nil. A trailing nil
// in a body does not replace the value before it.
TEST(Natives, CondAndBegin) {
	expectEvals({
		{"(cond (#f 1) (#t 2 3))", "3"},
		{"(cond (#t 1 #nil))", "1"},
		{"(cond (#f 1))", ""},
		{"(cond (#t))", ""},
		{"(cond 5 (#t 2))", "2"},
		{"(cond \"s\" x (#t 7))", "7"},
		{"(cond)", ""},
		{"(begin 1 2 3)", "3"},
		{"(begin)", ""},
	});
}

// A missing argument reads as nil, so (nil?) is true and (int?) is false. The setters return the
// changed pair. In the last case the list is a ring, and last-pair must stop at the pair that
// leads back to the start, whose car is 3.
TEST(Natives, PredicatesAndPairs) {
	expectEvals({
		{"(int? 1)", "#t"},
		{"(int? 1.0)", "#f"},
		{"(float? 1.0)", "#t"},
		{"(vec? (vec 1))", "#t"},
		{"(bool? #f)", "#t"},
		{"(boolean? 0)", "#f"},
		{"(nil? #nil)", "#t"},
		{"(nil?)", "#t"},
		{"(int?)", "#f"},
		{"(inf? (/ 1 0))", "#t"},
		{"(pair? '(1))", "#t"},
		{"(string? \"\")", "#t"},
		{"(lambda? (λ (a) a))", "#t"},
		{"(lambda? (ω ()))", "#t"},
		{"(lambda? car)", "#f"},
		{"(native? car)", "#t"},
		{"(car '(1 2))", "1"},
		{"(cdr '(1 2))", "(2)"},
		{"(car 5)", ""},
		{"(cons 1 2)", "(1 . 2)"},
		{"(cons 1)", "(1)"},
		{"(def p (cons 1 2)) (set-car! p 3) p", "(3 . 2)"},
		{"(def p (cons 1 2)) (set-cdr! p '(4))", "(1 4)"},
		{"(set-car! 5 1)", ""},
		{"(last-pair '(1 2 3))", "(3)"},
		{"(last-pair 7)", ""},
		{"(def p '(1 2 3)) (set-cdr! (last-pair p) p) (car (last-pair p))", "3"},
	});
}

// The end index of substr is exclusive, and negative positions count from the end: -3 in "hello"
// is 5 - 3 = 2, giving "llo". Positions before the start are clamped to 0. A start at the length
// gives nil, which is why (substr "") is nil too, while an end before the start gives an empty
// string. Colours are clamped to 0 to 15, with 8 and up shown as the bright form, and br stops at
// 255 newlines.
TEST(Natives, Strings) {
	expectEvals({
		{"(def x \"ab\") (cat 1 2.5 x)", "\"12.5ab\""},
		{"(str 5)", "\"5\""},
		{"(cat #t)", "\"\""},
		{"(cat 'sym 1.25)", "\"sym1.25\""},
		{"(str-len \"hello\")", "5"},
		{"(str-len \"a\\0b\")", "3"},
		{"(str-len 5)", ""},
		{"(str-up \"Hello, w\")", "\"HELLO, W\""},
		{"(str-down \"HeLLo\")", "\"hello\""},
		{"(str-capitalize \"hello wORLD  x\")", "\"Hello World  X\""},
		{"(def s \"hello\") (substr s 1 3)", "\"el\""},
		{"(def s \"hello\") (substr s -3)", "\"llo\""},
		{"(substr \"hello\")", "\"hello\""},
		{"(substr \"hello\" 'a)", "\"hello\""},
		{"(substr \"hello\" 'a 2)", "\"he\""},
		{"(substr \"hello\" 5)", ""},
		{"(substr \"hello\" 3 1)", "\"\""},
		{"(substr \"hello\" 1 100)", "\"ello\""},
		{"(substr \"hello\" -100 2)", "\"he\""},
		{"(substr \"hello\" 2 -100)", "\"\""},
		{"(substr \"\")", ""},
		{"(substr 5 1)", ""},
		{"(str->sym \"a-very-long-symbol-name\")", "a-very-long-sym"},
		{"(sym->str 'abc)", "\"abc\""},
		{"(str->sym 5)", ""},
		{"(ansi-reset)", "\"\x1B[0m\""},
		{"(ansi-fg 1)", "\"\x1B[0;31m\""},
		{"(ansi-fg 9)", "\"\x1B[1;31m\""},
		{"(ansi-fg 16)", "\"\x1B[1;37m\""},
		{"(ansi-fg -1)", "\"\x1B[0;30m\""},
		{"(ansi-fg \"x\")", "\"\x1B[0;30m\""},
		{"(br 3)", "\"\\n\\n\\n\""},
		{"(br)", "\"\\n\""},
		{"(br 0)", "\"\""},
		{"(br -4)", "\"\""},
		{"(br 'x)", "\"\\n\""},
		{"(str-len (br 100000))", "255"},
	});
}

// arr-set! returns the element after the last one written: filling slots 0 and 1 of (1 2 3) gives
// 3, and nil comes back when that next slot is empty or past the end. An index may be a float and
// is truncated, but a size must be an int from 0 to 1048576. The length of (arr 1 #nil 2) is 2
// because the reader drops a nil inside a list.
TEST(Natives, Arrays) {
	expectEvals({
		{"(def a (arr-new 3)) (arr-set! a 0 1 2)", ""},
		{"(def a (arr-new 3)) (arr-set! a 0 1 2) a", "#(1 2 )"},
		{"(def a (arr 1 2 3)) (arr-set! a 0 7 8)", "3"},
		{"(def a (arr-new 2)) (arr-set! a 0 1 2)", ""},
		{"(def a (arr 1 2 3)) (a 2)", "3"},
		{"(def a (arr 1 2 3)) (arr-ref a 1.7)", "2"},
		{"(def a (arr 1 2 3)) (arr-ref a -1)", ""},
		{"(def a (arr 1 2 3)) (arr-ref a 3)", ""},
		{"(def a (arr 1 2 3)) (arr-ref a \"0\")", ""},
		{"(arr-length (arr 1 #nil 2))", "2"},
		{"(arr-length #(1 2 3))", "3"},
		{"(arr-length 5)", ""},
		{"(arr-length (arr-new 0))", "0"},
		{"(arr-new -1)", ""},
		{"(arr-new 1048577)", ""},
		{"(arr-new 2000000000)", ""},
		{"(arr-new 2.0)", ""},
		{"(arr-length (arr-new 1048576))", "1048576"},
	});
}

// The argument of cl is the number of closures to climb. Inside a called lambda, 0 is its frame, 1
// the lambda and 2 the root, whose first binding is +. An unbound symbol evaluates to itself, so
// match-sym accepts its prefix with or without a quote.
TEST(Natives, ClosureIntrospection) {
	expectEvals({
		{"(cl-data car)", "((l))"},
		{"(cl-text car)", "(\"Returns the car of pair l\")"},
		{"(cl-data (λ (a b) a))", "((a ) (b ))"},
		{"(cl-text (λ (a) \"doc\" a))", "(\"doc\" a)"},
		{"(cl-data (ω (x 1 y 2)))", "((x 1) (y 2))"},
		{"(cl-data 5)", ""},
		{"((λ (a) (cl)) 4)", "((a 4))"},
		{"((λ (a) (cl 0)) 4)", "((a 4))"},
		{"(car (car ((λ (a) (cl 2)) 4)))", "+"},
		{"(cl 2000000000)", "()"},
		{"(lambda? (cl-lambda 1))", "#t"},
		{"(symbol-table 0 3)", "(- add +)"},
		{"(symbol-table 1 2)", "(- add)"},
		{"(def f (λ () (symbol-count))) (= (f) (+ (symbol-count) 0))", "#t"},
		{"((λ (a b) (- (symbol-count) (begin (symbol-count)))) 1 2)", "0"},
		{"(symbol-table 100000 5)", ""},
		{"(match-sym ansi-res)", "(ansi-reset)"},
		{"(match-sym 'str-)", "(str->sym str-capitalize str-down str-up str-len)"},
		{"(match-sym zzz)", ""},
	});
	lInit();
	clRoot = lispCommonRoot();
	// symbol-count counts every binding from the current closure up to the root: frame, lambda, root.
	int rootCount = 0;
	// Counting the list here keeps the test valid when natives are added to the root.
	for (lVal *n = clRoot->data; lIsPair(n); n = n->vList.cdr) rootCount++;
	EXPECT_EQ(evalWrite("(symbol-count)"), std::to_string(rootCount));
	// The 4 is a and b counted twice, once bound in the frame and once as parameters in the
	// lambda.
	EXPECT_EQ(evalWrite("((λ (a b) (symbol-count)) 1 2)"), std::to_string(rootCount + 4));
	// symbol-table with a length of 0 lists every function; beyond the last it gives the remaining ones.
	lVal *all = evalText("(symbol-table 0 0)");
	int functions = 0;
	for (lVal *n = all; lIsPair(n); n = n->vList.cdr) functions++;
	EXPECT_GT(functions, 150);
	// Ten names are requested where two remain. The expected pair depends on the listing order, so
	// a function listed after even? changes it.
	std::string tail = "(symbol-table " + std::to_string(functions - 2) + " 10)";
	EXPECT_EQ(evalWrite(tail.c_str()), "(procedure? even?)");
}

TEST(Natives, MemoryReports) {
	lInit();
	clRoot = lispCommonRoot();
	// The report goes to stderr as well as into the result, so the capture has to start before the
	// evaluation.
	testing::internal::CaptureStderr();
	std::string text = displayStr(evalText("(mem)"));
	std::string err  = testing::internal::GetCapturedStderr();
	EXPECT_EQ(err, text + "\n");
	char expect[128];
	// The counts are taken before the result string exists.
	snprintf(expect, sizeof(expect), "Vals:%u Closures:%u Arrs:%u Strings:%u NFuncs:%u", lValActive - 1, lClosureActive,
	         lArrayActive, lStringActive - 1, lNFuncActive);
	// The subtracted value and string are the result itself. Nothing may allocate from the pools
	// between the evaluation and the snprintf, or the live counters no longer match the report.
	EXPECT_EQ(text, expect);
	testing::internal::CaptureStderr();
	std::string counted = displayStr(evalText("(mem-count)"));
	testing::internal::GetCapturedStderr();
	// The counters are read afresh because the second evaluation has added its own forms and
	// result to the same pools.
	snprintf(expect, sizeof(expect), "Vals:%u Closures:%u Arrs:%u Strings:%u NFuncs:%u", lValActive - 1, lClosureActive,
	         lArrayActive, lStringActive - 1, lNFuncActive);
	EXPECT_EQ(counted, expect);
}

// Most cases use a name, change its binding and use it again, so a lookup remembered from the
// first use would give a stale answer. (cl 0) hands out the live binding list: a new def sits at
// its end, and clearing its first pair removes +, after which (+ 1 2) comes back unevaluated. A
// binding that has lost its value cell makes the symbol stand for itself again.
TEST(Natives, LookupsInTheRootSeeEveryChangeOfItsBindings) {
	expectEvals({
		{"qq (def qq 3) qq", "3"},
		{"(def zz 1) zz (undefine! zz) zz", "zz"},
		{"(def zz 1) zz (undefine! zz) zz (def zz 2) zz", "2"},
		{"(def yy 1) yy (set-car! (cdr (car (last-pair (cl 0)))) 5) yy", "5"},
		{"(def yy 1) yy (set-cdr! (car (last-pair (cl 0))) #nil) yy", "yy"},
		{"(+ 1 2) (set-car! (cl 0) #nil) (+ 1 2)", "(+ 1 2)"},
		{"(cat 1) (set-cdr! (cl 0) (cons (list 'cat 9) (cdr (cl 0)))) cat", "9"},
		{"((λ (car) car) 4)", "4"},
	});
	// A binding put in front of the root's list from outside the language is found too.
	lInit();
	clRoot = lispCommonRoot();
	// This first use resolves car to the native, so the next check would expose a remembered
	// lookup.
	EXPECT_EQ(evalWrite("(car '(1))"), "1");
	// The new binding wins because the search runs from the front, and the old one stays behind
	// it.
	clRoot->data = lCons(lCons(lValSym("car"), lCons(lValInt(7), nullptr)), clRoot->data);
	EXPECT_EQ(evalWrite("car"), "7");
}

// Each argument of a ring is taken once, so adding the ring 1 2 gives 3. length answers nil
// instead of a count. The cons puts the native itself at the head of the ring, and eval then calls
// it with the cyclic argument list.
TEST(Natives, CyclicListsNeverHang) {
	expectEvals({
		{"(def p '(1 2 3)) (set-cdr! (cdr (cdr p)) p) (pair? (last-pair p))", "#t"},
		{"(def p '(1 2)) (set-cdr! (cdr p) p) (eval (cons + p))", "3"},
		{"(def p '(1 2)) (set-cdr! (cdr p) p) (eval (cons cat p))", "\"12\""},
		{"(def p '(#t #t)) (set-cdr! (cdr p) p) (eval (cons and p))", "#t"},
		{"(def p '((#f 1) (#f 2))) (set-cdr! (cdr p) p) (eval (cons cond p))", ""},
		{"(def p '(1 2)) (set-cdr! (cdr p) p) (length p)", ""},
		{"(def p '(1 2)) (set-cdr! (cdr p) p) (arr-length (eval (cons arr p)))", "2"},
	});
}

} // namespace
