// Natives that make closures and bind names: λ, δ, ω, def, set!, let, undefine!, quote, eval, apply, resolve.
// The walks of set! and undefine! end at a boundary closure (LF_BOUNDARY): what is not found up to it is
// not found.
#include "common/script/eval.h"
#include "common/script/guard.h"
#include "common/script/natives.h"

// Untrusted text may reach the root through a library function that evaluates what it is given (yield-try
// evaluates a queued form in its own frame): there it can still change the root's data, as the library's
// event lists need, but never rebind or remove the language's natives and the library's functions.
static bool rootCodeHeld(const lClosure *cl, const lVal *v) {
	return lBudgetOn && (cl->flags & LF_ROOT) && v && (v->type == LV_NATIVE_FUNC || v->type == LV_LAMBDA);
}

// The name argument of def, set! and undefine!: a symbol as written, anything else evaluated to one.
static lVal *nameOf(lClosure *c, lVal *e) {
	if (lIsSym(e)) return e;
	lVal *v = lEval(c, e);
	return lIsSym(v) ? v : nullptr;
}

static lVal *lambdaVal(lClosure *cl) {
	lVal *v = lValAlloc();
	if (!v) return nullptr;
	v->type   = LV_LAMBDA;
	v->vIndex = lClosureIndex(cl);
	return v;
}

static lVal *makeLambda(lClosure *c, lVal *args, uint16_t flags) {
	lClosure *l = lClosureNew(c);
	if (!l) return nullptr;
	l->flags |= flags;
	if (!lIsPair(args) || !args->vList.car || !args->vList.cdr) return nullptr;
	l->text = args->vList.cdr;
	lVal *v = lambdaVal(l);
	if (!v) return nullptr;
	uint32_t li = lClosureIndex(l);
	lCycle cyc;
	for (lVal *n = args->vList.car; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
		lVal *p = n->vList.car;
		if (!p) break;
		if (lIsSym(p)) lDefineClosureSym(li, p->vSym);
	}
	// Its list is complete: from now on the parent of its call frames (eval.cpp).
	if (!(flags & LF_DYNAMIC)) l->flags |= LF_LAMBDA;
	return v;
}

static lVal *lnfLambda(lClosure *c, lVal *args) { return makeLambda(c, args, 0); }
static lVal *lnfDynamic(lClosure *c, lVal *args) { return makeLambda(c, args, LF_DYNAMIC); }

static lVal *lnfObject(lClosure *c, lVal *args) {
	lClosure *o = lClosureNew(c);
	if (!o) return nullptr;
	lVal *v = lambdaVal(o);
	if (!v) return nullptr;
	o->flags |= LF_OBJECT;
	if (!lIsPair(args)) return v;
	uint32_t oi = lClosureIndex(o);
	lCycle cyc;
	for (lVal *n = args->vList.car; lIsPair(n) && !cyc.seen(n);) {
		lVal *e = n->vList.car;
		if (!e) break;
		if (!lIsSym(e)) {
			n = n->vList.cdr;
			continue;
		}
		lVal *expr = lCdr(n);
		lVal *val  = expr ? lEval(o, lCar(expr)) : nullptr;
		lVal *cell = lDefineClosureSym(oi, e->vSym);
		if (cell && !lIsConst(cell->vList.car)) cell->vList.car = val;
		n = expr ? expr->vList.cdr : nullptr;
	}
	lEvalBody(o, args->vList.cdr);
	return v;
}

static lVal *lnfDef(lClosure *c, lVal *args) {
	lVal *v = lEval(c, lCar(lCdr(args)));
	lVal *s = nameOf(c, lCar(args));
	if (!s) return nullptr;
	lVal *cell = lDefineClosureSym(lClosureIndex(c), s->vSym);
	if (!cell) return nullptr;
	if (lIsConst(cell->vList.car)) return cell->vList.car;
	cell->vList.car = v;
	return v;
}

static lVal *lnfSet(lClosure *c, lVal *args) {
	lVal *v = lEval(c, lCar(lCdr(args)));
	lVal *s = nameOf(c, lCar(args));
	if (!s) return nullptr;
	uint32_t hops = 0;
	for (lClosure *cl = c; cl && hops < CLO_MAX; cl = lClosureAt(cl->parent), hops++) {
		lCycle cyc;
		for (lVal *n = cl->data; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
			lVal *b = n->vList.car;
			if (!b) break;
			if (b->type != LV_PAIR || !lIsSym(b->vList.car) || !lSymEq(b->vList.car, s->vSym)) continue;
			lVal *cell = b->vList.cdr;
			if (!cell) break;
			if (cell->type != LV_PAIR) return nullptr;
			if (lIsConst(cell->vList.car)) return cell->vList.car;
			if (rootCodeHeld(cl, cell->vList.car)) return nullptr;
			cell->vList.car = v;
			return v;
		}
		if (cl->flags & LF_BOUNDARY) break;
	}
	return nullptr;
}

static lVal *lnfLet(lClosure *c, lVal *args) {
	if (!lIsPair(args)) return nullptr;
	lClosure *t = lClosureNew(c);
	if (!t) return nullptr;
	uint32_t ti = lClosureIndex(t);
	lCycle cyc;
	for (lVal *n = args->vList.car; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
		lVal *e = n->vList.car;
		if (!e) break;
		if (!lIsPair(e)) continue;
		lVal *v    = lEval(c, lCar(lCdr(e)));
		lVal *name = e->vList.car;
		if (!lIsSym(name)) name = lEval(t, name);
		if (!lIsSym(name)) continue;
		lVal *cell = lDefineClosureSym(ti, name->vSym);
		if (cell && !lIsConst(cell->vList.car)) cell->vList.car = v;
	}
	lVal *r = lEvalBody(t, args->vList.cdr);
	// Nothing made inside still refers to the let's closure: the enclosing frame may be given back.
	if (t->refCount == 0 && c->refCount) c->refCount--;
	return r;
}

static lVal *lnfUndefine(lClosure *c, lVal *args) {
	lVal *s = nameOf(c, lCar(args));
	if (!s) return nullptr;
	uint32_t hops = 0;
	for (lClosure *cl = c; cl && hops < CLO_MAX; cl = lClosureAt(cl->parent), hops++) {
		lVal *prev = nullptr;
		lCycle cyc;
		for (lVal *n = cl->data; lIsPair(n) && !cyc.seen(n); prev = n, n = n->vList.cdr) {
			lVal *b = n->vList.car;
			if (!lIsPair(b)) break;
			if (!lIsSym(b->vList.car) || !lSymEq(b->vList.car, s->vSym)) continue;
			if (rootCodeHeld(cl, lCar(b->vList.cdr))) return lValBool(0);
			if (prev) prev->vList.cdr = n->vList.cdr;
			else cl->data = n->vList.cdr;
			lBindingsChanged();
			return lValBool(1);
		}
		if (cl->flags & LF_BOUNDARY) break;
	}
	return lValBool(0);
}

static lVal *lnfQuote(lClosure *, lVal *args) { return lCar(args); }
static lVal *lnfEval(lClosure *c, lVal *args) { return lEval(c, args); }

static lVal *lnfApply(lClosure *c, lVal *args) {
	lVal *f = lEval(c, lCar(args));
	if (lIsSym(f)) f = lResolveSym(lClosureIndex(c), f);
	lVal *second = lCar(lCdr(args));
	if (f && f->type == LV_LAMBDA) {
		lVal *list = lIsPair(second) ? second : lCons(second, nullptr);
		return lLambda(c, list, lClosureOf(f));
	}
	if (f && f->type == LV_NATIVE_FUNC) {
		lNFunc *n = lNFuncOf(f);
		return n->fn ? n->fn(c, lEval(c, second)) : nullptr;
	}
	return args;
}

static lVal *lnfResolve(lClosure *c, lVal *args) {
	lVal *v = lEval(c, lCar(args));
	for (int i = 0; i < 16 && lIsSym(v); i++) {
		lVal *r = lResolveSym(lClosureIndex(c), v);
		if (r == v) break;
		v = r;
	}
	return v;
}

static constexpr lNativeSpec closureNatives[] = {
	{"λ", "(args ...body)", "Creates a new lambda", lnfLambda},
	{"lambda", "(args ...body)", "New Lambda", lnfLambda},
	{"δ", "(args ...body)", "New Dynamic scoped lambda", lnfDynamic},
	{"dynamic", "(args ...body)", "New Dynamic scoped lambda", lnfDynamic},
	{"ω", "(args ...body)", "Creates a new object", lnfObject},
	{"object", "(args ...body)", "Creates a new object", lnfObject},
	{"def", "(sym val)", "Define a new symbol SYM and link it to value VAL", lnfDef},
	{"define", "(sym val)", "Define a new symbol SYM and link it to value VAL", lnfDef},
	{"undefine!", "(sym)", "Removes symbol SYM from the first symbol-table it is found in", lnfUndefine},
	{"let", "(args ...body)", "Creates a new closure with args bound in which to evaluate ...body", lnfLet},
	{"quote", "(v)", "Returns v as is without evaluating", lnfQuote},
	{"set!", "(s v)", "Binds a new value v to already defined symbol s", lnfSet},
	{"eval", "(expr)", "Evaluates expr", lnfEval},
	{"apply", "(f l)", "Evaluates f with list l as arguments", lnfApply},
	{"resolve", "(s)", "Resolves s until it is no longer a symbol", lnfResolve},
};

std::span<const lNativeSpec> lnfClosureNatives() { return closureNatives; }
