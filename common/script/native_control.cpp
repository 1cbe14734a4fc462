// Natives for truth and control (and, or, not, if, cond, begin), the type predicates and the pair
// operations. The truth rule lives here: nil and #f are false, an int is false at 0, a pair is judged by
// its car, everything else is true.
#include "common/script/eval.h"
#include "common/script/natives.h"

// Decides what counts as true and builds the branching natives, type predicates and pair
// operations on that. Argument forms arrive unevaluated, so a native runs just the ones it needs;
// this is what lets and, or, if and cond leave the remaining forms untouched. Conditions are
// evaluated first and their value is then handed to lTruth, which may evaluate once more when that
// value is a pair headed by another pair. Writes into pairs end with lBindingsChanged, since
// closures keep their bindings in ordinary lists.
bool lTruth(lClosure *c, lVal *v) {
	if (!v) return false;
	if (v->type == LV_PAIR) {
		lVal *car = v->vList.car;
		if (!car) return false;
		if (car->type == LV_PAIR) {
			// A nested pair is run as a form and its result judged below without unwrapping again,
			// so a result that is itself a pair counts as true.
			v = lEval(c, car);
			if (!v) return false;
		} else {
			v = car;
		}
	}
	if (v->type == LV_BOOL) return v->vBool != 0;
	if (v->type == LV_INT) return v->vInt != 0;
	// Only bool and int have a false value here; the float 0.0 is true.
	return true;
}

lVal *lnfBool(lClosure *c, lVal *args) { return lValBool(lTruth(c, lEval(c, lCar(args)))); }

// Nil matches no type and gives #f, which is why nil? has its own test instead of going through
// here.
static lVal *typeIs(lClosure *c, lVal *args, uint8_t type) {
	lVal *v = lEval(c, lCar(args));
	return lValBool(v && v->type == type);
}

static lVal *lnfIntP(lClosure *c, lVal *a) { return typeIs(c, a, LV_INT); }
static lVal *lnfFloatP(lClosure *c, lVal *a) { return typeIs(c, a, LV_FLOAT); }
static lVal *lnfVecP(lClosure *c, lVal *a) { return typeIs(c, a, LV_VEC); }
static lVal *lnfBoolP(lClosure *c, lVal *a) { return typeIs(c, a, LV_BOOL); }
static lVal *lnfInfP(lClosure *c, lVal *a) { return typeIs(c, a, LV_INF); }
static lVal *lnfPairP(lClosure *c, lVal *a) { return typeIs(c, a, LV_PAIR); }
static lVal *lnfStringP(lClosure *c, lVal *a) { return typeIs(c, a, LV_STRING); }
static lVal *lnfLambdaP(lClosure *c, lVal *a) { return typeIs(c, a, LV_LAMBDA); }
static lVal *lnfNativeP(lClosure *c, lVal *a) { return typeIs(c, a, LV_NATIVE_FUNC); }
static lVal *lnfNilP(lClosure *c, lVal *a) { return lValBool(lEval(c, lCar(a)) == nullptr); }

static lVal *lnfAnd(lClosure *c, lVal *args) {
	lCycle cyc;
	for (lVal *n = args; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
		if (!lTruth(c, lEval(c, n->vList.car))) return lValBool(0);
	}
	// No operand was false, which also covers an empty argument list: (and) is #t, while (or) is
	// #f. Both return a bool, not the deciding operand's value.
	return lValBool(1);
}

static lVal *lnfOr(lClosure *c, lVal *args) {
	lCycle cyc;
	for (lVal *n = args; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
		if (lTruth(c, lEval(c, n->vList.car))) return lValBool(1);
	}
	return lValBool(0);
}

static lVal *lnfNot(lClosure *c, lVal *args) { return lValBool(!lTruth(c, lEval(c, lCar(args)))); }

static lVal *lnfIf(lClosure *c, lVal *args) {
	// The test and the then form are both required; without them nothing is evaluated.
	if (!lIsPair(args) || !lIsPair(args->vList.cdr)) return nullptr;
	lVal *then = args->vList.cdr;
	if (lTruth(c, lEval(c, args->vList.car))) return lEval(c, then->vList.car);
	return lEval(c, lCar(then->vList.cdr));
}

static lVal *lnfCond(lClosure *c, lVal *args) {
	lCycle cyc;
	for (lVal *n = args; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
		// The first clause with a true test decides the result even if its body is empty, in which
		// case cond gives nil and later clauses are not tried.
		lVal *clause = n->vList.car;
		if (!lIsPair(clause)) continue;   // not a clause: skipped
		if (!lTruth(c, lEval(c, clause->vList.car))) continue;
		lVal *r = nullptr;
		lCycle body;
		for (lVal *b = clause->vList.cdr; lIsPair(b) && !body.seen(b); b = b->vList.cdr) {
			if (!b->vList.car) break;
			lVal *v = lEval(c, b->vList.car);
			// The last non-nil value is kept, so a body yielding 5 and then nil returns 5.
			if (v) r = v;
		}
		return r;
	}
	return nullptr;
}

static lVal *lnfBegin(lClosure *c, lVal *args) { return lEvalBody(c, args); }

static lVal *lnfCar(lClosure *c, lVal *args) { return lCar(lEval(c, lCar(args))); }
static lVal *lnfCdr(lClosure *c, lVal *args) { return lCdr(lEval(c, lCar(args))); }

static lVal *lnfCons(lClosure *c, lVal *args) {
	lVal *a = lEval(c, lCar(args));
	lVal *b = lEval(c, lCar(lCdr(args)));
	return lCons(a, b);
}

static lVal *setPart(lClosure *c, lVal *args, bool car) {
	lVal *p = lEval(c, lCar(args));
	// The target is checked before the value form runs, so a bad target leaves that form
	// unevaluated.
	if (!lIsPair(p)) return nullptr;
	lVal *v = lEval(c, lCar(lCdr(args)));
	if (car) p->vList.car = v;
	else p->vList.cdr = v;
	lBindingsChanged();   // the pair may belong to a binding list
	return p;
}

static lVal *lnfSetCar(lClosure *c, lVal *a) { return setPart(c, a, true); }
static lVal *lnfSetCdr(lClosure *c, lVal *a) { return setPart(c, a, false); }

static lVal *lnfLastPair(lClosure *c, lVal *args) {
	lVal *p = lEval(c, lCar(args));
	if (!lIsPair(p)) return nullptr;
	// The check ends the walk on a circular list, which has no last pair. On a dotted list such as
	// (1 2 . 3) the walk ends at the pair (2 . 3).
	lCycle cyc;
	while (lIsPair(p->vList.cdr) && !cyc.seen(p)) p = p->vList.cdr;
	return p;
}

// Each row ties a script name to its function; bool? and boolean? share one.
static constexpr lNativeSpec controlNatives[] = {
	{"int?", "(a)", "#t if a is of type int", lnfIntP},
	{"float?", "(a)", "#t if a is of type float", lnfFloatP},
	{"vec?", "(a)", "#t if a is of type vec", lnfVecP},
	{"bool?", "(a)", "#t if a is of type bool", lnfBoolP},
	{"boolean?", "(a)", "#t if a is of type bool", lnfBoolP},
	{"nil?", "(a)", "#t if a is of type nil", lnfNilP},
	{"inf?", "(a)", "#t if a is of type inf", lnfInfP},
	{"pair?", "(a)", "#t if a is of type pair", lnfPairP},
	{"string?", "(a)", "#t if a is of type string", lnfStringP},
	{"lambda?", "(a)", "#t if a is of type lambda", lnfLambdaP},
	{"native?", "(a)", "#t if a is of type cfn", lnfNativeP},
	{"and", "(...args)", "#t if all ...args evaluate to true", lnfAnd},
	{"or", "(...args)", "#t if one member of ...args evaluates to true", lnfOr},
	{"not", "(a)", "#t if a is #f, #f if a is #t", lnfNot},
	{"if", "(pred? then ...else)", "Evalutes then if pred? is #t, otherwise evaluates ...else", lnfIf},
	{"cond", "(...c)", "Contains at least 1 cond block of form (pred? ...body) and evaluates and returns the first where pred? is #t", lnfCond},
	{"begin", "(...body)", "Evaluates ...body in order and returns the last result", lnfBegin},
	{"car", "(l)", "Returns the car of pair l", lnfCar},
	{"cdr", "(l)", "Returns the cdr of pair l", lnfCdr},
	{"cons", "(a b)", "Returns a new pair with a as the car and b as the cdr", lnfCons},
	{"set-car!", "(l a)", "Sets the car of pair l to a", lnfSetCar},
	{"set-cdr!", "(l a)", "Sets the cdr of pair l to a", lnfSetCdr},
	{"last-pair", "(l)", "Returns the last pair of list l", lnfLastPair},
};

std::span<const lNativeSpec> lnfControlNatives() { return controlNatives; }
