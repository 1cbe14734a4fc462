// Name lookup through its caches: whatever a call frame, a lambda's closure or the root learn later (a
// definition in the frame, a parameter put into the lambda's list, a binding put in front of the root's list,
// a name removed and defined again) is seen by the next lookup of a name that was looked up before, and the
// records the caches keep per epoch mean nothing once the epoch's bits come round.
#include "lumil_fixture.h"

#include "common/script/gc.h"
#include "common/script/natives.h"

namespace {

struct Lookup : LumilTest {};

// Each case: set-up, then the same call text evaluated twice (the second lookup of every name goes through
// what the first one recorded), then the change with its result, then the call text again.
TEST_F(Lookup, WhatChangesAfterALookupIsSeenByTheNext) {
	const struct {
		const char *setup, *call, *before, *change, *changed, *after;
	} cases[] = {
		// The frame: a definition in the body shadows the root's binding from then on.
		{"(def g 1) (def f (λ (x) (cond (x (def g 5)) (#t 0)) g))", "(f #f)", "1", "(f #t)", "5", "1"},
		{"(def g 1) (def f (λ (x) (cond (x (def g 5)) (#t 0)) g))", "(f #t)", "5", "(def g 2)", "2", "5"},
		// The root: a new value, a name removed and bound again, bindings put into the list by hand.
		{"(def g 1) (def f (λ (x) g))", "(f 0)", "1", "(def g 2)", "2", "2"},
		{"(def g 1) (def f (λ (x) g))", "(f 0)", "1", "(undefine! g) (def g 3)", "3", "3"},
		{"(def g 1) (def f (λ (x) g))", "(f 0)", "1", "(undefine! g)", "#t", "g"},
		{"(def f (λ (x) (car x)))", "(f '(1 2))", "1", "(set-cdr! (last-pair (cl 0)) (cons (list 'car 7) #nil)) 0", "0", "1"},
		{"(def f (λ (x) (car x)))", "(f '(1 2))", "1", "(set-car! (cl 0) (list 'car 7)) 0", "0", "(car x)"},
		// The lambda's closure: a parameter put into its list by hand, also while the arguments of a call are
		// evaluated (the frame binds the parameters the list had when the binder met them).
		{"(def f (λ (x car y) (car (cl))))", "(f 1 2)", "(car (cl))", "(f 1 (set-cdr! (cl-data f) (list (list 'g 3))))", "(x )", "(x 1)"},
		{"(def b 10) (def f (λ (a) b))", "(f 1)", "10", "(set-cdr! (cl-data f) (list (list 'b 20))) 0", "0", "20"},
		{"(def b 10) (def f (λ (a) b))", "(f 1)", "10", "(set-car! (car (cl-data f)) 'b) 0", "0", "1"},
		// A name a nested lambda finds past the frame around it, before and after that frame defines it.
		{"(def h 1) (def mk (λ (d) (cond (d (def h 9)) (#t 0)) (λ () h)))", "((mk #f))", "1", "((mk #t))", "9", "1"},
		{"(def h 1) (def mk (λ (d) (cond (d (def h 9)) (#t 0)) (λ () h)))", "((mk #t))", "9", "((mk #f))", "1", "9"},
		// Dynamic lambdas see their caller's frame, whatever lookups from lexical frames recorded.
		{"(def y 0) (def d (δ () y)) (def f (λ (y) (d)))", "(f 5)", "5", "(def y 6)", "6", "5"},
		{"(def y 0) (def d (δ () y)) (def f (λ (y) (d)))", "(d)", "0", "(f 7)", "7", "0"},
		// Objects keep their own fields.
		{"(def v 1) (def o (ω (w 2))) (def f (λ () (o (cat v w))))", "(f)", "\"12\"", "(o (def v 3))", "3", "\"32\""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.setup) + " | " + c.change);
		lInit();
		clRoot = lispCommonRoot();
		evalText(c.setup);
		EXPECT_EQ(evalWrite(c.call), c.before);
		EXPECT_EQ(evalWrite(c.call), c.before);
		EXPECT_EQ(evalWrite(c.change), c.changed);
		EXPECT_EQ(evalWrite(c.call), c.after);
	}
}

TEST_F(Lookup, ABindingPutInFrontOfTheRootFromOutsideIsFoundByARememberedName) {
	evalText("(def f (λ (x) (car x)))");
	lVal *form = lCar(lRead("(f '(1 2))"));
	form->flags |= LF_ROOT;
	EXPECT_EQ(writeStr(lEval(clRoot, form)), "1");
	EXPECT_EQ(writeStr(lEval(clRoot, form)), "1");
	clRoot->data = lCons(lCons(lValSym("car"), lCons(lValInt(7), nullptr)), clRoot->data);
	EXPECT_EQ(writeStr(lEval(clRoot, form)), "(car x)");   // an int in call position: the form itself
}

TEST_F(Lookup, RecordsOfOldEpochsMeanNothingWhenTheBitsComeRound) {
	evalText("(def g 1) (def f (λ (n) (cond ((< n 1) g) (#t (f (- n 1))))))");
	EXPECT_EQ(evalWrite("(f 3)"), "1");
	// Past every wrap of the seals' and the memos' bits, with frames of f on the stack while it happens.
	lAddNativeFunc(clRoot, "epochs!", "(n)", "", [](lClosure *c, lVal *args) {
		int32_t n = lCastToInt(lEval(c, lCar(args)));
		for (int32_t i = 0; i < n; i++) lBindingsChanged();
		return lValBool(1);
	});
	evalText("(def k (λ (n) (epochs! n) (def g 2) g))");
	const int32_t counts[] = {1, 65535, 65536, 262144, 300000};
	for (int32_t n : counts) {
		SCOPED_TRACE(n);
		evalText("(def g 1)");
		EXPECT_EQ(evalWrite("(f 3)"), "1");
		char text[64];
		snprintf(text, sizeof text, "(k %d)", n);
		EXPECT_EQ(evalWrite(text), "2");
		EXPECT_EQ(evalWrite("(f 3)"), "1");
		evalText("(def g 5)");
		EXPECT_EQ(evalWrite("(f 3)"), "5");
	}
}

// A connection's closure is a root below the root: a name its lambdas found in the root is found in the
// connection's closure once that defines it.
TEST_F(Lookup, ANameDefinedLaterInAConnectionsClosureShadowsTheRoots) {
	lClosure *c = lClosureNew(clRoot);
	c->flags |= LF_ROOT;
	lDefineVal(c, "pid", lValInt(1));
	evalText("(def g 1)");
	EXPECT_EQ(writeStr(lEvalTextBudget(c, "(def f (λ () g)) (f)")), "1");
	EXPECT_EQ(writeStr(lEvalTextBudget(c, "(f)")), "1");
	EXPECT_EQ(writeStr(lEvalTextBudget(c, "(def g 2) (f)")), "2");
	EXPECT_EQ(writeStr(lEvalTextBudget(c, "(f)")), "2");
	EXPECT_EQ(evalWrite("g"), "1");
}

// A host defining into a lambda's closure (not a thing scripts can do) is seen too.
TEST_F(Lookup, ADefinitionIntoALambdasClosureFromOutsideIsSeen) {
	evalText("(def g 1) (def f (λ () g))");
	EXPECT_EQ(evalWrite("(f)"), "1");
	EXPECT_EQ(evalWrite("(f)"), "1");
	lDefineVal(lClosureOf(lResolveSym(lClosureIndex(clRoot), lValSym("f"))), "g", lValInt(5));
	EXPECT_EQ(evalWrite("(f)"), "5");
}

// The records are kept with the low bits of their epoch. Changes made while the bits come round must still
// be seen: a parameter renamed while its frame is on the stack, a root binding replaced after a lookup
// remembered it. The counts around each turn of the bits take every alignment.
TEST_F(Lookup, ChangesAcrossATurnOfTheEpochBitsAreSeen) {
	lAddNativeFunc(clRoot, "epochs!", "(n)", "", [](lClosure *c, lVal *args) {
		int32_t n = lCastToInt(lEval(c, lCar(args)));
		for (int32_t i = 0; i < n; i++) lBindingsChanged();
		return lValBool(1);
	});
	for (int32_t n = 65526; n < 65546; n++) {
		SCOPED_TRACE(n);
		evalText("(def f (λ (a b n) (set-car! (car (cdr (cl-data f))) 'zz) (epochs! n) b))");
		char text[64];
		snprintf(text, sizeof text, "(f 1 2 %d)", n);
		EXPECT_EQ(evalWrite(text), "2");
	}
	evalText("(def g 1) (def h (λ () g))");
	for (int32_t n = 262130; n < 262150; n++) {
		SCOPED_TRACE(n);
		evalText("(undefine! g) (def g 1)");
		EXPECT_EQ(evalWrite("(h)"), "1");
		EXPECT_EQ(evalWrite("(h)"), "1");
		char text[64];
		snprintf(text, sizeof text, "(undefine! g) (def g 2) (epochs! %d)", n);
		evalText(text);
		EXPECT_EQ(evalWrite("(h)"), "2");
	}
}

TEST_F(Lookup, CollectionsAndReleasedLambdasLeaveNothingStale) {
	// Lambdas made and dropped again and again: their closures' slots are reused by new lambdas with other
	// parameters, which must not be taken for the old ones.
	for (int round = 0; round < 50; round++) {
		SCOPED_TRACE(round);
		evalText("(def g 1)");
		EXPECT_EQ(evalWrite("((λ (a) (+ a g)) 1)"), "2");
		EXPECT_EQ(evalWrite("((λ (g) (+ g g)) 3)"), "6");
		if (round % 3 == 0) lGCCollect();
		EXPECT_EQ(evalWrite("((λ (a b) (cat a b g)) 1 2)"), "\"121\"");
	}
	EXPECT_EQ(writeStr(lResolveSym(lClosureIndex(clRoot), lValSym("g"))), "1");
}

} // namespace
