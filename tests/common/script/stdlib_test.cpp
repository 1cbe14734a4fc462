// The language library script: its list functions, colours, predicates, events and coroutines, evaluated in
// a full root.
#include "lumil_fixture.h"

#include "common/platform/clock.h"

namespace {

TEST(Stdlib, ListFunctions) {
	// Each pair is a script and the written form of its last value; nil is written as an empty
	// string. A negative end in sublist counts from the back: with four elements, -1 means 3, so
	// both sublist cases give (2 3). list-ref gives the first element for -4 and nil past the end.
	// member returns the tail that starts at the match, while delete drops every match. lognand 12
	// 10 is the complement of 8, which is -9. arr-fill! with a start of 1 leaves element 0 alone.
	expectEvals({
		{"(reverse '(1 2 3))", "(3 2 1)"},
		{"(reverse #nil)", ""},
		{"(append '(1 2) '(3))", "(1 2 3)"},
		{"(list-head '(1 2 3) 2)", "(1 2)"},
		{"(list-tail '(1 2 3) 1)", "(2 3)"},
		{"(sublist '(1 2 3 4) 1 -1)", "(2 3)"},
		{"(sublist '(1 2 3 4) 1 3)", "(2 3)"},
		{"(reduce + '(1 2 3) 0)", "6"},
		{"(map ++ '(1 2))", "(2 3)"},
		{"(map (λ (x) (* x x)) '(1 2 3))", "(1 4 9)"},
		{"(filter odd? '(1 2 3))", "(1 3)"},
		{"(filter even? '(1 3))", ""},
		{"(min 3 1 2)", "1"},
		{"(max 3 1 2)", "3"},
		{"(max)", "0"},
		{"(min 5)", "5"},
		{"(cadr '(1 2 3))", "2"},
		{"(cddr '(1 2 3))", "(3)"},
		{"(caddr '(1 2 3))", "3"},
		{"(except-last-pair '(1 2 3))", "(1 2)"},
		{"(make-list 3 'x)", "(x x x)"},
		{"(list-ref '(a b c) 1)", "b"},
		{"(list-ref '(a b c) -4)", "a"},
		{"(list-ref '(a b c) 3)", ""},
		{"(list-length '(1 2 3))", "3"},
		{"(list-length #nil)", ""},
		{"(length \"abcd\")", "4"},
		{"(length '(1 2))", "2"},
		{"(length 7)", "0"},
		{"(member 2 '(1 2 3))", "(2 3)"},
		{"(member 4 '(1 2 3))", "#f"},
		{"(delete 2 '(1 2 3 2))", "(1 3)"},
		{"(list 1 (+ 1 1) \"x\")", "(1 2 \"x\")"},
		{"(list)", ""},
		{"(lognand 12 10)", "-9"},
		{"(def a (arr-new 3)) (arr-fill! a 7)", "#(7 7 7)"},
		{"(def a (arr 1 2 3)) (arr-fill! a 0 1)", "#(1 0 0)"},
	});
}

TEST(Stdlib, PredicatesColoursAndDescriptions) {
	// The colour functions join their arguments and always close with the same reset sequence,
	// even around no text at all. describe wants the name as a string and answers a function value
	// with a hint. arg-list puts a space before each argument, hence the leading one in " a b",
	// and gives an empty string for a non-function. when and unless return the last value of their
	// body, or #f if it did not run.
	expectEvals({
		{"(number? 1.5)", "#t"},
		{"(number? \"1\")", "#f"},
		{"(empty? #nil)", "#t"},
		{"(last? '(1))", "#t"},
		{"(last? '(1 2))", "#f"},
		{"(pos? 0)", "#t"},
		{"(neg? -1)", "#t"},
		{"(ineq? 1 2)", "#t"},
		{"(there-exists? '(1 2 3) even?)", "#t"},
		{"(there-exists? '(1 3) even?)", "#f"},
		{"(for-all? '(1 3) odd?)", "#t"},
		{"(for-all? '(1 2) odd?)", "#f"},
		{"(odd? -3)", "#f"},
		{"(even? 4.5)", "#t"},
		{"(procedure? car)", "#t"},
		{"(procedure? ++)", "#t"},
		{"(procedure? 1)", "#f"},
		{"(ansi-red \"a\" 1)", "\"\x1B[1;31ma1\x1B[1;37m\""},
		{"(ansi-wrap 2 \"x\")", "\"\x1B[0;32mx\x1B[1;37m\""},
		{"(ansi-black)", "\"\x1B[0;30m\x1B[1;37m\""},
		{"(describe \"car\")", "\"(car l) - Returns the car of pair l\""},
		{"(describe \"reduce\")", "\"(reduce o l s) - Combines all elements in l using operation o and starting value s\""},
		{"(def f (λ (a) a)) (describe \"f\")", "\"(f a) - No DocString found\""},
		{"(describe car)", "\"Please quote the symbol in question, like (describe \\\"help\\\")\""},
		{"(arg-list cons)", "\" a b\""},
		{"(arg-list 5)", "\"\""},
		{"(when #t 1 2)", "2"},
		{"(when #f 1 2)", "#f"},
		{"(unless #f 1 2)", "2"},
		{"(unless #t 1)", "#f"},
		{"(def x 5) (when #t (set! x 6)) x", "6"},
	});
}

TEST(Stdlib, EventsCallTheirHandlersNewestFirst) {
	// A handler gets all the arguments as one list, so firing with 1 2 makes v (1 2), and firing
	// with none makes it nil. The script must define the event's list before binding to it:
	// on-none never was, so its handler does not run and the symbol still evaluates to itself.
	expectEvals({
		{"(def on-join '()) (def got 'none) (event-bind \"on-join\" (λ (v) (set! got v))) (event-fire \"on-join\") got", ""},
		{"(def on-join '()) (def n 0) (event-bind \"on-join\" (λ (v) (set! n (+ n 1)))) (event-fire \"on-join\") n", "1"},
		{"(def on-x '()) (def log '()) (event-bind \"on-x\" (λ (v) (set! log (cons (cons 'a v) log))))"
		 "(event-bind \"on-x\" (λ (v) (set! log (cons (cons 'b v) log)))) (event-fire \"on-x\" 1 2) log",
		 "((a 1 2) (b 1 2) )"},   // b, the newest, ran first
		{"(def n 0) (event-bind \"on-none\" (λ (v) (set! n 1))) (event-fire \"on-none\") (list n on-none)", "(0 on-none)"},
		{"(def on-x '()) (def n 0) (event-bind \"on-x\" (λ (v) (set! n 1))) (event-clear \"on-x\") (event-fire \"on-x\") n", "0"},
	});
}

TEST(Stdlib, CoroutinesRunOnceTheirPredicateHolds) {
	// An entry is a predicate and a body. A run calls the body only if the predicate holds, and a
	// body that has run is not called by the next run, so n stays 1 after two. The body may also
	// be a quoted form, which is evaluated. A timeout is itself such a predicate, true at once
	// when its delay is negative.
	expectEvals({
		{"(def n 0) (yield (λ () #t) (λ () (set! n (+ n 1)))) (yield-run) (yield-run) n", "1"},
		{"(def go #f) (def n 0) (yield (λ () go) (λ () (set! n 1))) (yield-run) n", "0"},
		{"(def go #f) (def n 0) (yield (λ () go) (λ () (set! n 1))) (yield-run) (set! go #t) (yield-run) n", "1"},
		{"(def n 0) (yield (λ () #t) '(set! n 5)) (yield-run) n", "5"},
		{"(yield (λ () #t) (λ () 1)) (yield (λ () #f) (λ () 2)) (yield-run) (list-length yield-queue)", "2"},
		{"(def t (timeout 100000)) (t)", "#f"},
		{"(def t (timeout -10)) (t)", "#t"},
		{"(yield (λ () #t) (λ () 1))", "#t"},
	});
	// A timeout of 20 ms fires between one run and a run about 30 ms later.
	lInit();
	clRoot = lispCommonRoot();
	evalText("(def n 0) (yield (timeout 20) (λ () (set! n 1)))");
	// This run has to come within 20 ms of creating the timeout for n still to be 0.
	EXPECT_EQ(evalWrite("(yield-run) n"), "0");
	// The wait is counted from after the first run, so at least 30 ms have passed since the
	// timeout was made. The clock is read again after each short sleep, so the length of a single
	// sleep does not matter.
	uint64_t until = platformMonoMs() + 30;
	while (platformMonoMs() < until) platformSleepUs(1000);
	EXPECT_EQ(evalWrite("(yield-run) n"), "1");
}

} // namespace
