// The Lumil evaluator: a recursive walk over values. Every evaluation step passes lEval's guard; a call
// frame is given back at the end of its call unless something made during the call still refers to it.
#include "common/script/eval.h"

#include "common/script/guard.h"
#include "common/script/natives.h"

// No parent chain can be longer than the closure pool without coming round again.
static constexpr uint32_t CHAIN_MAX = CLO_MAX;

namespace {
struct EvalLevel {
	EvalLevel() { lEvalLevel++; }
	~EvalLevel() { lEvalLevel--; }
};
} // namespace

lVal *lEval(lClosure *c, lVal *v) {
	if (!v || !c) return nullptr;
	lGuard g;
	if (!g.ok) return nullptr;
	EvalLevel level;
	lVal *r;
	switch (v->type) {
	case LV_SYM: return lResolveSym(lClosureIndex(c), v);
	case LV_PAIR: {
		lVal *h = lEval(c, v->vList.car);
		if (!h) {
			r = v;
			break;
		}
		switch (h->type) {
		case LV_LAMBDA: r = lLambda(c, v->vList.cdr, lClosureOf(h)); break;
		case LV_NATIVE_FUNC: {
			lNFunc *n = lNFuncOf(h);
			r         = n->fn ? n->fn(c, v->vList.cdr) : v;
			break;
		}
		case LV_STRING: r = lnfCat(c, v); break;
		case LV_ARRAY: r = lnfArrRS(c, v); break;
		case LV_PAIR: r = lEval(c, h); break;
		default: r = v; break;
		}
		break;
	}
	default: return v;
	}
	return lGuardAborted ? nullptr : r;
}

lVal *lResolveSym(uint32_t closure, lVal *sym) {
	if (!lIsSym(sym)) return sym;
	uint32_t i = closure & CLO_MASK;
	for (uint32_t hops = 0; i && hops < CHAIN_MAX; hops++) {
		const lClosure *cl = &lClosureList[i];
		lCycle cyc;
		for (lVal *n = cl->data; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
			lVal *b = n->vList.car;
			if (!b) break;
			if (b->type != LV_PAIR || !lIsSym(b->vList.car) || !lSymEq(b->vList.car, sym->vSym)) continue;
			if (b->vList.cdr) return lCar(b->vList.cdr);
			break;
		}
		i = cl->parent & CLO_MASK;
	}
	return sym;
}

lVal *lDefineClosureSym(uint32_t closure, const char name[16]) {
	lClosure *cl = lClosureAt(closure);
	if (!cl) return nullptr;
	lVal *last     = nullptr;
	bool searching = true;
	lCycle cyc;
	for (lVal *n = cl->data; lIsPair(n); n = n->vList.cdr) {
		if (cyc.seen(n)) return nullptr;   // a cyclic binding list has no end to append to
		last = n;
		if (!searching) continue;
		lVal *b = n->vList.car;
		if (!b) {
			searching = false;
			continue;
		}
		if (b->type == LV_PAIR && lIsSym(b->vList.car) && lSymEq(b->vList.car, name) && b->vList.cdr) return b->vList.cdr;
	}
	lVal *cell = lCons(nullptr, nullptr);
	lVal *sym  = cell ? lValSymS(name) : nullptr;
	lVal *bind = sym ? lCons(sym, cell) : nullptr;
	lVal *node = bind ? lCons(bind, nullptr) : nullptr;
	if (!node) return nullptr;
	if (last) last->vList.cdr = node;
	else cl->data = node;
	return cell;
}

void lDefineVal(lClosure *c, const char *name, lVal *v) {
	char n[16];
	lSymName(n, name);
	lVal *cell = lDefineClosureSym(lClosureIndex(c), n);
	if (cell) cell->vList.car = v;
}

lVal *lApply(lClosure *c, lVal *list, lVal *(*fn)(lClosure *, lVal *)) {
	lVal *head = nullptr, *tail = nullptr;
	lCycle cyc;
	for (lVal *n = list; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
		lVal *e = n->vList.car;
		if (!e) break;
		lVal *r = fn(c, e);
		if (!r) continue;
		lVal *node = lCons(r, nullptr);
		if (!node) break;
		if (tail) tail->vList.cdr = node;
		else head = node;
		tail = node;
	}
	return head;
}

// An argument's value: evaluated in the caller's closure, and once more when that gives a symbol.
static lVal *evalArg(lClosure *c, lVal *form) {
	lVal *v = lEval(c, form);
	return lIsSym(v) ? lEval(c, v) : v;
}

lVal *lEvalBody(lClosure *c, lVal *forms) {
	lVal *r = nullptr;
	lCycle cyc;
	for (lVal *n = forms; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
		if (!n->vList.car) break;
		r = lEval(c, n->vList.car);
	}
	return r;
}

lVal *lLambda(lClosure *c, lVal *args, lClosure *callee) {
	if (!callee || !(callee->flags & LF_ALLOCATED)) return nullptr;
	if (callee->flags & LF_OBJECT) return lEvalBody(callee, args);
	lClosure *f = lClosureNew((callee->flags & LF_DYNAMIC) ? c : callee);
	if (!f) return nullptr;
	uint32_t fi = lClosureIndex(f);
	f->text     = callee->text;

	lCycle cyc;
	for (lVal *n = callee->data; lIsPair(n) && lIsPair(args) && !cyc.seen(n); n = n->vList.cdr) {
		lVal *b = n->vList.car;
		if (!b) break;
		if (b->type != LV_PAIR || !lIsSym(b->vList.car)) continue;
		const char *name = b->vList.car->vSym;
		// @ or & may be doubled; "..." after them makes a rest parameter; @ or &@ takes it unevaluated.
		int k = 0;
		if (name[0] == '@' || name[0] == '&') k = (name[1] == '@' || name[1] == '&') ? 2 : 1;
		bool rest   = name[k] == '.' && name[k + 1] == '.' && name[k + 2] == '.';
		bool quoted = name[0] == '@' || (name[0] == '&' && name[1] == '@');
		lVal *v;
		if (rest) v = quoted ? args : lApply(c, args, lEval);
		else v = quoted ? args->vList.car : evalArg(c, args->vList.car);
		lVal *cell = lDefineClosureSym(fi, name);
		if (cell) cell->vList.car = v;
		if (rest) break;
		args = args->vList.cdr;
	}

	lVal *r = lEvalBody(f, f->text);
	if (f->refCount == 0 && (f->flags & LF_ALLOCATED)) lClosureFree(fi);
	return r;
}
