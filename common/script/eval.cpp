// The Lumil evaluator: a recursive walk over values. Every evaluation step passes lEval's guard; a call
// frame is given back at the end of its call unless something made during the call still refers to it.
#include "common/script/eval.h"

#include "common/script/gc.h"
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

static inline void symWords(const char name[16], uint64_t &a, uint64_t &b) {
	memcpy(&a, name, 8);
	memcpy(&b, name + 8, 8);
}

static inline bool isSymNamed(const lVal *s, uint64_t a, uint64_t b) {
	if (!s || s->type != LV_SYM) return false;
	uint64_t x, y;
	symWords(s->vSym, x, y);
	return x == a && y == b;
}

// The walk of one closure's own list: the cell of the first binding of the name, or nil to go on with the
// parent. *end is the node the walk came to the end of the list at (nil when it stopped earlier). Only
// long lists can come round again, so the cycle check starts after the first few nodes: a walk that meets
// the name meets it on its first round either way.
static constexpr int WALK_UNCHECKED = 8;

template <bool WantEnd>
static inline lVal *findInList(lVal *data, uint64_t a, uint64_t b, lVal **end) {
	if (WantEnd) *end = nullptr;
	lVal *n = data;
	for (int k = 0; k < WALK_UNCHECKED; k++) {
		if (!lIsPair(n)) return nullptr;
		lVal *bind = n->vList.car;
		if (!bind) return nullptr;
		if (bind->type == LV_PAIR && isSymNamed(bind->vList.car, a, b)) return bind->vList.cdr;
		lVal *next = n->vList.cdr;
		if (WantEnd && !lIsPair(next)) *end = n;
		n = next;
	}
	lCycle cyc;
	for (; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
		lVal *bind = n->vList.car;
		if (!bind) return nullptr;
		if (bind->type == LV_PAIR && isSymNamed(bind->vList.car, a, b)) return bind->vList.cdr;
		if (WantEnd && !lIsPair(n->vList.cdr)) *end = n;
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

// Every lookup starts in a call frame, and most names are not the frame's: they are found in a root, past
// the frame and its lambda's closure. Records that let it get there quickly, each valid for one epoch:
// - A lexical call frame is sealed (its seal holds the epoch's low bits) when its arguments are bound: the
//   names in its list are then names of its lambda's list, where the binder took them. Defining into the
//   frame unseals it.
// - A lambda's closure (LF_LAMBDA) has a filter of the names in its list (nameFilter). A name the filter
//   lacks is bound neither there nor in a sealed frame below it, so the lookup passes over both.
// - A symbol looked up from a sealed frame of a lambda defined in a root remembers the lambda and the root's
//   cell it found (memoCell, memoTag): the next lookup from a sealed frame of that lambda takes the cell. A
//   found binding stays the first of its name while bindings are only appended; a new head of the root's
//   list (seen through rootHead) starts a new epoch.
// Rewiring a list, defining into a lambda's closure, releasing one, and the collector start a new epoch.
static constexpr uint32_t SEAL_MASK       = 0xFFFF;
static constexpr uint32_t MEMO_EPOCH_BITS = 18;   // memoTag: lambda's closure above, epoch bits below
static constexpr uint32_t MEMO_EPOCH_MASK = (1u << MEMO_EPOCH_BITS) - 1;
static_assert(CLO_MASK < (1u << (32 - MEMO_EPOCH_BITS)));

static uint64_t nameFilter[CLO_MAX];
static uint32_t nameFilterEpoch[CLO_MAX];
static lVal *rootHead[CLO_MAX];

void lBindingsChanged() {
	// No epoch is used twice: before the low bits of the seals, of the memos or of the counter itself come
	// round, the records made with them go.
	symCacheEpoch++;
	if ((symCacheEpoch & SEAL_MASK) == 0) {
		for (uint32_t i = 1; i < CLO_MAX; i++) {
			if (lClosureList[i].flags & LF_ALLOCATED) lClosureList[i].seal = 0;
		}
		if ((symCacheEpoch & MEMO_EPOCH_MASK) == 0) {
			for (uint32_t i = 0; i < VAL_MAX; i++) lValList[i].memoTag = 0;
		}
		if (symCacheEpoch == 0) {
			memset(symCache, 0, sizeof symCache);
			memset(nameFilterEpoch, 0, sizeof nameFilterEpoch);
		}
		symCacheEpoch++;
	}
}

static inline bool sealed(const lClosure *f) { return f->seal == (symCacheEpoch & SEAL_MASK); }

static inline uint64_t nameBit(uint64_t a, uint64_t b) { return 1ull << (((a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full) >> 58); }

static __attribute__((noinline)) void nameFilterBuild(uint32_t ci) {
	uint64_t bits = 0;
	lCycle cyc;
	for (lVal *n = lClosureList[ci].data; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
		lVal *bind = n->vList.car;
		if (!bind) break;
		if (bind->type != LV_PAIR || !lIsSym(bind->vList.car)) continue;
		uint64_t a, b;
		symWords(bind->vList.car->vSym, a, b);
		bits |= nameBit(a, b);
	}
	nameFilter[ci]      = bits;
	nameFilterEpoch[ci] = symCacheEpoch;
}

// Whether the closure is a sealed frame whose lambda's closure does not have the name: then neither binds it.
static inline bool frameLacks(const lClosure *cl, uint32_t parent, uint64_t bit) {
	if (!sealed(cl) || !(lClosureList[parent].flags & LF_LAMBDA)) return false;
	if (nameFilterEpoch[parent] != symCacheEpoch) nameFilterBuild(parent);
	return !(nameFilter[parent] & bit);
}

// The root's cell for the name (nil when the root lacks it), through the cache.
static lVal *findInRoot(uint32_t ci, const lClosure *cl, uint64_t a, uint64_t b) {
	if (cl->data != rootHead[ci]) {
		rootHead[ci] = cl->data;
		lBindingsChanged();
	}
	uint64_t h       = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ ci;
	SymCacheEntry &e = symCache[(h >> 40) & (SYM_CACHE_SIZE - 1)];
	if (e.a == a && e.b == b && e.head == cl->data && e.closure == ci && e.epoch == symCacheEpoch &&
	    (!e.end || !lIsPair(e.end->vList.cdr))) {
		return e.cell;
	}
	lVal *end;
	lVal *cell = findInList<true>(cl->data, a, b, &end);
	e          = {a, b, cl->data, cell, end, ci, symCacheEpoch};
	return cell;
}

static __attribute__((noinline)) lVal *resolveWalk(uint32_t closure, lVal *sym) {
	uint64_t a, b;
	symWords(sym->vSym, a, b);
	const uint64_t bit = nameBit(a, b);
	uint32_t i         = closure & CLO_MASK;
	uint32_t memoFor   = 0;   // the lambda's closure, when the walk began in a sealed frame of it and went on
	                          // to the root the lambda was made in
	for (uint32_t hops = 0; i && hops < CHAIN_MAX; hops++) {
		const lClosure *cl = &lClosureList[i];
		uint32_t parent    = cl->parent & CLO_MASK;
		if (cl->flags & LF_ROOT) {
			if (optionSymbolCache) {
				const uint32_t epoch = symCacheEpoch;
				lVal *cell           = findInRoot(i, cl, a, b);
				if (cell && memoFor && (lClosureList[memoFor].parent & CLO_MASK) == i && epoch == symCacheEpoch) {
					sym->memoCell = (uint16_t)lValIndex(cell);
					sym->memoTag  = (memoFor << MEMO_EPOCH_BITS) | (symCacheEpoch & MEMO_EPOCH_MASK);
				}
				if (cell) return lCar(cell);
				i = parent;
				continue;
			}
		} else if (frameLacks(cl, parent, bit)) {
			const uint32_t up = lClosureList[parent].parent & CLO_MASK;
			if (hops == 0 && (lClosureList[up].flags & LF_ROOT)) memoFor = parent;
			i = up;
			hops++;
			continue;
		}
		lVal *cell = findInList<false>(cl->data, a, b, nullptr);
		if (cell) return lCar(cell);
		i = parent;
	}
	return sym;
}

// The two lookups nearly every step makes, without a call: a name of the root seen from a sealed frame of a
// lambda defined there (the symbol's memo), and the frame's own first binding. Each gives what resolveWalk
// would, so their order only decides which is tried first: the memo for the head of a call, which is
// mostly a function of the root, the frame for an argument.
static inline __attribute__((always_inline)) bool resolveMemo(const lClosure *cl, const lVal *sym, lVal **out) {
	const uint32_t epoch = symCacheEpoch;
	const uint32_t p     = cl->parent & CLO_MASK;
	if (sym->memoTag != ((p << MEMO_EPOCH_BITS) | (epoch & MEMO_EPOCH_MASK)) || cl->seal != (epoch & SEAL_MASK)) return false;
	const uint32_t r = lClosureList[p].parent & CLO_MASK;
	if (lClosureList[r].data != rootHead[r]) return false;
	*out = lValList[sym->memoCell].vList.car;   // a cell is a pair
	return true;
}

static inline __attribute__((always_inline)) bool resolveFirst(const lClosure *cl, const lVal *sym, lVal **out) {
	const lVal *n = cl->data;
	if (!n || n->type != LV_PAIR || (cl->flags & LF_ROOT)) return false;
	const lVal *bind = n->vList.car;
	const lVal *cell = bind && bind->type == LV_PAIR ? bind->vList.cdr : nullptr;
	uint64_t a, b;
	symWords(sym->vSym, a, b);
	if (!cell || !isSymNamed(bind->vList.car, a, b)) return false;
	*out = cell->type == LV_PAIR ? cell->vList.car : nullptr;
	return true;
}

template <bool HeadFirst>
static inline __attribute__((always_inline)) lVal *resolveSym(const lClosure *cl, lVal *sym) {
	lVal *r;
	if (HeadFirst ? resolveMemo(cl, sym, &r) : resolveFirst(cl, sym, &r)) return r;
	if (HeadFirst ? resolveFirst(cl, sym, &r) : resolveMemo(cl, sym, &r)) return r;
	return resolveWalk(lClosureIndex(cl), sym);
}

lVal *lResolveSym(uint32_t closure, lVal *sym) {
	if (!lIsSym(sym)) return sym;
	return resolveWalk(closure, sym);
}

// One evaluation step: every step passes the depth guard and, under a budget, takes one step from it. The
// outermost step (below) holds the guard itself; the steps inside it need only its two tests.
static inline __attribute__((always_inline)) bool stepOk() {
	if (__builtin_expect(lGuardAborted, 0)) return false;
	if (__builtin_expect(lStackHere() < lGuardStackLimit, 0)) {
		lGuardTrip();
		return false;
	}
	if (__builtin_expect(lBudgetOn, 0)) {
		if (lBudgetSteps == 0) {
			lBudgetSpent();
			return false;
		}
		lBudgetSteps--;
	}
	return true;
}

// A call: the head as lEval would give it (a symbol, nearly every head, without the call), then by its type.
static __attribute__((noinline)) lVal *evalCall(lClosure *c, lVal *v) {
	lVal *hv = v->vList.car;
	lVal *h;
	if (!hv) h = nullptr;
	else if (hv->type == LV_SYM) h = stepOk() ? resolveSym<true>(c, hv) : nullptr;
	else h = lEval(c, hv);
	lVal *r;
	if (!h) {
		r = v;
	} else {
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
	}
	return lGuardAborted ? nullptr : r;
}

static inline __attribute__((always_inline)) lVal *evalStep(lClosure *c, lVal *v) {
	if (!stepOk()) return nullptr;
	switch (v->type) {
	case LV_SYM: return resolveSym<false>(c, v);
	case LV_PAIR: return evalCall(c, v);
	default: return v;
	}
}

// The outermost evaluation holds the guard: it finds the stack, and when it ends an abort is over.
static __attribute__((noinline)) lVal *evalOutermost(lClosure *c, lVal *v) {
	lGuard g;
	if (!g.ok) return nullptr;
	EvalLevel level;
	return evalStep(c, v);
}

lVal *lEval(lClosure *c, lVal *v) {
	if (!v || !c) return nullptr;
	if (__builtin_expect(lEvalLevel == 0, 0)) return evalOutermost(c, v);
	return evalStep(c, v);
}

// lDefineClosureSym on a closure record; also the binding step of every call.
static inline lVal *defineIn(lClosure *cl, const char name[16]) {
	uint64_t a, b;
	symWords(name, a, b);
	lVal *last     = nullptr;
	bool searching = true;
	lCycle cyc;
	for (lVal *n = cl->data; lIsPair(n); n = n->vList.cdr) {
		if (cyc.seen(n)) return nullptr;   // a cyclic binding list has no end to append to
		last = n;
		if (!searching) continue;
		lVal *bind = n->vList.car;
		if (!bind) {
			searching = false;
			continue;
		}
		if (bind->type == LV_PAIR && isSymNamed(bind->vList.car, a, b) && bind->vList.cdr) return bind->vList.cdr;
	}
	lVal *cell = lCons(nullptr, nullptr);
	lVal *sym  = cell ? lValAlloc() : nullptr;
	if (sym) {
		sym->type = LV_SYM;
		memcpy(sym->vSym, name, 16);
		sym->vSym[15] = 0;
	}
	lVal *bind = sym ? lCons(sym, cell) : nullptr;
	lVal *node = bind ? lCons(bind, nullptr) : nullptr;
	if (!node) return nullptr;
	if (last) last->vList.cdr = node;
	else cl->data = node;
	if (cl->flags & LF_ALLOCATED) cl->seal = 0;
	if (cl->flags & LF_LAMBDA) lBindingsChanged();
	return cell;
}

lVal *lDefineClosureSym(uint32_t closure, const char name[16]) {
	lClosure *cl = lClosureAt(closure);
	return cl ? defineIn(cl, name) : nullptr;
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

// Binding a parameter in a new frame: what defineIn does for a list that only the binder has built (no nil
// elements, no cycles, every cell a pair), with the four records (cell, symbol, binding, node) taken in that
// order at once. Under a budget, or when the pool may run short, the plain steps do it.
static inline lVal *frameBind(lClosure *f, const char name[16]) {
	uint64_t a, b;
	symWords(name, a, b);
	lVal *last = nullptr;
	for (lVal *n = f->data; n; n = n->vList.cdr) {
		lVal *bind = n->vList.car;
		if (isSymNamed(bind->vList.car, a, b)) return bind->vList.cdr;
		last = n;
	}
	if (__builtin_expect(lBudgetOn, 0)) return defineIn(f, name);
	uint32_t ffree = lValFFree, max = lValMax;
	auto take      = [&](lVal *&v) __attribute__((always_inline)) {
		uint32_t i;
		if (ffree) {
			i     = ffree;
			ffree = lValList[i].nextFree & VAL_MASK;
		} else if (max <= VAL_LAST) {
			i = max++;
		} else {
			return false;
		}
		v = &lValList[i];
		return true;
	};
	lVal *cell, *sym, *bind, *node;
	// Nothing is taken until all four are had: else the plain steps report the full pool.
	if (!take(cell) || !take(sym) || !take(bind) || !take(node)) return defineIn(f, name);
	lValFFree = ffree;
	lValMax   = max;
	lValActive += 4;
	lPoolTaken = true;
	lValZero(cell);
	cell->type = LV_PAIR;
	lValZero(sym);
	sym->type  = LV_SYM;
	memcpy(sym->vSym, name, 15);
	lValZero(bind);
	bind->type      = LV_PAIR;
	bind->vList.car = sym;
	bind->vList.cdr = cell;
	lValZero(node);
	node->type      = LV_PAIR;
	node->vList.car = bind;
	if (last) last->vList.cdr = node;
	else f->data = node;
	return cell;
}

// A frame's binding list (node, binding, symbol and cell for every name) was made for the frame alone; when
// the frame is given back and nothing handed the list out meanwhile, its records go back at once rather than
// waiting for the collector, so a deep recursion does not fill the value pool with dead bindings. The same
// releases as lValFree, in the same order, with the pool's counters kept in locals.
static inline __attribute__((always_inline)) void releaseVal(lVal *v, uint32_t &ffree, uint32_t &freed) {
	if (v->type == LV_NONE) return;
	if (v->type == LV_LAMBDA) {
		lClosure *c = lClosureOf(v);
		if (c && c->refCount) c->refCount--;
	}
	freed++;
	v->type     = LV_NONE;
	v->nextFree = ffree;
	ffree       = lValIndex(v);
}

static inline void frameDataFree(lVal *data) {
	uint32_t ffree = lValFFree, freed = 0;
	auto release   = [&](lVal *v) __attribute__((always_inline)) { releaseVal(v, ffree, freed); };
	lCycle cyc;
	for (lVal *n = data; lIsPair(n) && !cyc.seen(n);) {
		lVal *next = n->vList.cdr;
		lVal *b    = n->vList.car;
		if (lIsPair(b)) {
			if (lIsSym(b->vList.car)) release(b->vList.car);
			if (lIsPair(b->vList.cdr)) release(b->vList.cdr);
			release(b);
		}
		release(n);
		n = next;
	}
	lValFFree = ffree;
	lValActive -= freed;
}

// The binder: the callee's parameters, in order, each bound in the new frame f to its argument.
static __attribute__((noinline)) void frameBindArgs(lClosure *c, lVal *args, const lClosure *callee, lClosure *f) {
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
		lVal *cell = frameBind(f, name);
		if (cell) cell->vList.car = v;
		if (rest) break;
		args = args->vList.cdr;
	}
}

lVal *lLambda(lClosure *c, lVal *args, lClosure *callee) {
	if (!callee || !(callee->flags & LF_ALLOCATED)) return nullptr;
	if (callee->flags & LF_OBJECT) return lEvalBody(callee, args);
	const uint32_t escapes = lFrameEscapes;
	const bool dynamic     = callee->flags & LF_DYNAMIC;
	const uint32_t fi      = lClosureAlloc();
	if (!fi) return nullptr;
	lClosure *f  = &lClosureList[fi];
	lClosure *up = dynamic ? c : callee;
	f->parent    = (uint16_t)lClosureIndex(up);
	// Saturates rather than wrapping to 0, which would let a frame with children be given back.
	if (up && up->refCount != UINT16_MAX) up->refCount++;
	f->text = callee->text;
	// The seal holds only when the binder took every name from the list the epoch knows: an argument that
	// rewires the parameter list or starts a new epoch otherwise leaves the frame unsealed.
	const uint32_t epoch = symCacheEpoch;
	if (lIsPair(callee->data) && lIsPair(args)) frameBindArgs(c, args, callee, f);
	if (!dynamic && epoch == symCacheEpoch) f->seal = (uint16_t)(epoch & SEAL_MASK);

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

bool lEvalStopped;

lVal *lEvalBudget(lClosure *c, lVal *form, uint32_t maxSteps, uint32_t maxAllocs) {
	lGCBeforeBudget(c, form, maxAllocs);
	lGuard g;
	lEvalStopped = !g.ok;
	if (!g.ok) return nullptr;
	BudgetScope budget(maxSteps, maxAllocs);
	lVal *r      = lEval(c, form);
	lEvalStopped = lGuardAborted;
	return lGuardAborted ? nullptr : r;
}

lVal *lEvalTextBudget(lClosure *c, const char *text, uint32_t maxSteps, uint32_t maxAllocs) {
	lGCBeforeBudget(c, nullptr, maxAllocs);
	lGuard g;
	lEvalStopped = !g.ok;
	if (!g.ok || !text) return nullptr;
	BudgetScope budget(maxSteps, maxAllocs);
	lVal *forms  = lRead(text);
	lVal *begin  = lGuardAborted ? nullptr : lValSym("begin");
	lVal *form   = begin ? lCons(begin, forms) : nullptr;
	lVal *r      = form ? lEval(c, form) : nullptr;
	lEvalStopped = lGuardAborted;
	return lGuardAborted ? nullptr : r;
}
