// The Lumil evaluator: a recursive walk over values. Every evaluation step passes lEval's guard; a call
// frame is given back at the end of its call unless something made during the call still refers to it.
#include "common/script/eval.h"

#include "common/script/guard.h"
#include "common/script/natives.h"
#include "common/script/reader.h"

#include <cstring>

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
	if (lBudgetOn) {
		if (lBudgetSteps == 0) {
			lBudgetSpent();
			return nullptr;
		}
		lBudgetSteps--;
	}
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

// The walk of one closure's own list: the cell of the first binding of the name, or nil to go on with the
// parent. *end is the node the walk came to the end of the list at (nil when it stopped earlier).
static lVal *findInList(lVal *data, const lVal *sym, lVal **end) {
	*end = nullptr;
	lCycle cyc;
	for (lVal *n = data; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
		lVal *b = n->vList.car;
		if (!b) return nullptr;
		if (b->type == LV_PAIR && lIsSym(b->vList.car) && lSymEq(b->vList.car, sym->vSym)) return b->vList.cdr;
		if (!lIsPair(n->vList.cdr)) *end = n;
	}
	return nullptr;
}

// Root closures hold every native and library function, so a lookup that reaches one would walk hundreds of
// bindings. The cache keeps the outcome of that walk per name. A found binding stays the first one of its
// name under appends; a miss that ran to the end of the list is checked against that end node, which an
// append changes. Everything else that could change an outcome bumps the epoch.
namespace {
struct SymCacheEntry {
	uint64_t a, b;
	lVal *head;   // the list the outcome belongs to
	lVal *cell;   // found cell, or nil for "go on with the parent"
	lVal *end;    // for a miss that reached the end: the last node
	uint32_t closure, epoch;
};
} // namespace

static constexpr uint32_t SYM_CACHE_SIZE = 2048;
static SymCacheEntry symCache[SYM_CACHE_SIZE];
static uint32_t symCacheEpoch = 1;
bool optionSymbolCache        = true;

void lBindingsChanged() { symCacheEpoch++; }

static lVal *findInRoot(uint32_t ci, const lClosure *cl, const lVal *sym) {
	uint64_t a, b;
	memcpy(&a, sym->vSym, 8);
	memcpy(&b, sym->vSym + 8, 8);
	uint64_t h       = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ ci;
	SymCacheEntry &e = symCache[(h >> 40) & (SYM_CACHE_SIZE - 1)];
	if (e.epoch == symCacheEpoch && e.closure == ci && e.a == a && e.b == b && e.head == cl->data &&
	    (!e.end || !lIsPair(e.end->vList.cdr))) {
		return e.cell;
	}
	lVal *end;
	lVal *cell = findInList(cl->data, sym, &end);
	e          = {a, b, cl->data, cell, end, ci, symCacheEpoch};
	return cell;
}

lVal *lResolveSym(uint32_t closure, lVal *sym) {
	if (!lIsSym(sym)) return sym;
	uint32_t i = closure & CLO_MASK;
	for (uint32_t hops = 0; i && hops < CHAIN_MAX; hops++) {
		const lClosure *cl = &lClosureList[i];
		lVal *end;
		lVal *cell = (cl->flags & LF_ROOT) && optionSymbolCache ? findInRoot(i, cl, sym) : findInList(cl->data, sym, &end);
		if (cell) return lCar(cell);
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

uint32_t lFrameEscapes;

// A frame's binding list (node, binding, symbol and cell for every name) was made for the frame alone; when
// the frame is given back and nothing handed the list out meanwhile, its records go back at once rather than
// waiting for the collector, so a deep recursion does not fill the value pool with dead bindings.
static void frameDataFree(lVal *data) {
	lCycle cyc;
	for (lVal *n = data; lIsPair(n) && !cyc.seen(n);) {
		lVal *next = n->vList.cdr;
		lVal *b    = n->vList.car;
		if (lIsPair(b)) {
			if (lIsSym(b->vList.car)) lValFree(b->vList.car);
			if (lIsPair(b->vList.cdr)) lValFree(b->vList.cdr);
			lValFree(b);
		}
		lValFree(n);
		n = next;
	}
}

lVal *lLambda(lClosure *c, lVal *args, lClosure *callee) {
	if (!callee || !(callee->flags & LF_ALLOCATED)) return nullptr;
	if (callee->flags & LF_OBJECT) return lEvalBody(callee, args);
	uint32_t escapes = lFrameEscapes;
	lClosure *f      = lClosureNew((callee->flags & LF_DYNAMIC) ? c : callee);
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
	if (f->refCount == 0 && (f->flags & LF_ALLOCATED)) {
		if (escapes == lFrameEscapes) frameDataFree(f->data);
		f->data = nullptr;
		lClosureFree(fi);
	}
	return r;
}

namespace {
// The budget for the extent of one untrusted evaluation; the guard held here keeps an abort sticky until
// the evaluation is over.
struct BudgetScope {
	bool on;
	uint32_t steps, allocs;
	BudgetScope(uint32_t maxSteps, uint32_t maxAllocs) : on(lBudgetOn), steps(lBudgetSteps), allocs(lBudgetAllocs) {
		lBudgetOn     = true;
		lBudgetSteps  = maxSteps;
		lBudgetAllocs = maxAllocs;
	}
	~BudgetScope() {
		lBudgetOn     = on;
		lBudgetSteps  = steps;
		lBudgetAllocs = allocs;
	}
};
} // namespace

lVal *lEvalBudget(lClosure *c, lVal *form, uint32_t maxSteps, uint32_t maxAllocs) {
	lGuard g;
	if (!g.ok) return nullptr;
	BudgetScope budget(maxSteps, maxAllocs);
	lVal *r = lEval(c, form);
	return lGuardAborted ? nullptr : r;
}

lVal *lEvalTextBudget(lClosure *c, const char *text, uint32_t maxSteps, uint32_t maxAllocs) {
	lGuard g;
	if (!g.ok || !text) return nullptr;
	BudgetScope budget(maxSteps, maxAllocs);
	lVal *forms = lRead(text);
	lVal *begin = lGuardAborted ? nullptr : lValSym("begin");
	lVal *form  = begin ? lCons(begin, forms) : nullptr;
	lVal *r     = form ? lEval(c, form) : nullptr;
	return lGuardAborted ? nullptr : r;
}
