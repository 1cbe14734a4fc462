// Introspection natives: closures and their data and text, the names visible from a closure (the console's
// help and completion are built on them), and the pools' fill levels. Every walk up a closure chain ends at
// closure 0 and every walk along a list is bounded.
#include "common/script/eval.h"
#include "common/script/natives.h"

#include <cstdio>
#include <cstring>

// A chain can hold no more closures than the pool.
static constexpr uint32_t CHAIN_MAX = CLO_MAX;

// i steps up from closure c; above the root is closure 0, whose parent is itself, so the walk stops there.
// It stops at a boundary closure too: the lists above one are not handed to the text evaluated below it.
static uint32_t closureUp(lClosure *c, lVal *args) {
	uint32_t ci = lClosureIndex(c);
	int32_t i   = lCastToInt(lEval(c, lCar(args)));
	for (int32_t k = 0; k < i && ci && (uint32_t)k < CHAIN_MAX; k++) {
		if (lClosureList[ci].flags & LF_BOUNDARY) break;
		ci = lClosureList[ci].parent & CLO_MASK;
	}
	return ci;
}

static lVal *lnfCl(lClosure *c, lVal *args) {
	lFrameEscapes++;
	if (!lIsPair(args)) return c->data;
	lVal *d = lClosureList[closureUp(c, args)].data;
	return d ? d : lCons(nullptr, nullptr);
}

static lVal *lnfClLambda(lClosure *c, lVal *args) {
	lFrameEscapes++;
	if (!lIsPair(args)) return c->data;
	uint32_t ci = closureUp(c, args);
	lVal *v     = lValAlloc();
	if (!v) return nullptr;
	v->type   = LV_LAMBDA;
	v->vIndex = ci;
	lClosure *cl = lClosureAt(ci);
	if (cl && cl->refCount != UINT16_MAX) cl->refCount++;
	return v;
}

static lVal *lnfClText(lClosure *c, lVal *args) {
	lVal *f = lEval(c, lCar(args));
	if (!f) return nullptr;
	if (f->type == LV_LAMBDA) {
		lClosure *cl = lClosureOf(f);
		return cl ? cl->text : nullptr;
	}
	if (f->type == LV_NATIVE_FUNC) return lCons(lCdr(lNFuncOf(f)->doc), nullptr);
	return nullptr;
}

static lVal *lnfClData(lClosure *c, lVal *args) {
	lVal *f = lEval(c, lCar(args));
	if (!f) return nullptr;
	if (f->type == LV_LAMBDA) {
		lClosure *cl = lClosureOf(f);
		return cl ? cl->data : nullptr;
	}
	if (f->type == LV_NATIVE_FUNC) return lCar(lNFuncOf(f)->doc);
	return nullptr;
}

// Calls fn(binding) for every element of every data list from closure ci up to the root, each list up to its
// first nil element; fn returns false to stop.
template <class Fn>
static void eachBinding(uint32_t ci, Fn fn) {
	ci &= CLO_MASK;
	for (uint32_t hops = 0; ci && hops < CHAIN_MAX; hops++) {
		const lClosure *cl = &lClosureList[ci];
		lCycle cyc;
		for (lVal *n = cl->data; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
			if (!n->vList.car) break;
			if (!fn(n->vList.car)) return;
		}
		ci = cl->parent & CLO_MASK;
	}
}

static lVal *lnfSymbolTable(lClosure *c, lVal *args) {
	int32_t off = lCastToInt(lEval(c, lCar(args)));
	int32_t len = lCastToInt(lEval(c, lCar(lCdr(args))));
	if (len <= 0) len = 1 << 30;
	lFrameEscapes++;
	lVal *r = nullptr;
	eachBinding(lClosureIndex(c), [&](lVal *b) {
		lVal *sym = lCar(b);
		lVal *v   = lCar(lCdr(b));
		if (!v || (v->type != LV_LAMBDA && v->type != LV_NATIVE_FUNC)) return true;
		if (off > 0) {
			off--;
			return true;
		}
		lVal *node = lCons(sym, r);
		if (!node) return false;
		r = node;
		return --len > 0;
	});
	return r;
}

static lVal *lnfSymbolCount(lClosure *c, lVal *) {
	int32_t n = 0;
	eachBinding(lClosureIndex(c), [&](lVal *) {
		n++;
		return true;
	});
	return lValInt(n);
}

lVal *lMatchClosureSym(uint32_t closure, lVal *sym) {
	if (!lIsSym(sym)) return nullptr;
	size_t len = strnlen(sym->vSym, 16);
	lVal *r    = nullptr;
	lFrameEscapes++;
	eachBinding(closure, [&](lVal *b) {
		lVal *s = lCar(b);
		if (!lIsSym(s) || strncmp(s->vSym, sym->vSym, len) != 0) return true;
		lVal *node = lCons(s, r);
		if (!node) return false;
		r = node;
		return true;
	});
	return r;
}

static lVal *lnfMatchSym(lClosure *c, lVal *args) {
	lVal *s = lCar(args);
	if (!lIsSym(s)) s = lEval(c, s);
	return lIsSym(s) ? lMatchClosureSym(lClosureIndex(c), s) : nullptr;
}

static lVal *memText(uint32_t vals, uint32_t closures, uint32_t arrs, uint32_t strings, uint32_t nfuncs) {
	char buf[128];
	snprintf(buf, sizeof(buf), "Vals:%u Closures:%u Arrs:%u Strings:%u NFuncs:%u", vals, closures, arrs, strings, nfuncs);
	fprintf(stderr, "%s\n", buf);
	return lValString(buf);
}

static lVal *lnfMem(lClosure *, lVal *) { return memText(lValActive, lClosureActive, lArrayActive, lStringActive, lNFuncActive); }

static lVal *lnfMemCount(lClosure *, lVal *) {
	uint32_t v = 0, cl = 0, a = 0, s = 0, n = 0;
	for (uint32_t i = 1; i < VAL_MAX; i++) v += lValList[i].type != LV_NONE;
	for (uint32_t i = 1; i < CLO_MAX; i++) cl += (lClosureList[i].flags & LF_ALLOCATED) != 0;
	for (uint32_t i = 1; i < ARR_MAX; i++) a += (lArrayList[i].flags & LF_ALLOCATED) != 0;
	for (uint32_t i = 1; i < STR_MAX; i++) s += (lStringList[i].flags & LF_ALLOCATED) != 0;
	for (uint32_t i = 1; i < NFN_MAX; i++) n += (lNFuncList[i].flags & LF_ALLOCATED) != 0;
	return memText(v, cl, a, s, n);
}

static constexpr lNativeSpec metaNatives[] = {
	{"match-sym", "(s)", "Returns all symbols partially matching s", lnfMatchSym},
	{"mem", "()", "Returns memory usage data", lnfMem},
	{"mem-count", "()", "Returns memory usage data by counting", lnfMemCount},
	{"cl", "(i)", "Returns closure", lnfCl},
	{"cl-lambda", "(i)", "Returns closure as a lambda", lnfClLambda},
	{"cl-text", "(f)", "Returns closures text segment", lnfClText},
	{"cl-data", "(f)", "Returns closures data segment", lnfClData},
	{"symbol-table", "(off len)", "Returns a list of len symbols defined, accessible from the current closure from offset off", lnfSymbolTable},
	{"symbol-count", "()", "Returns a count of the symbols accessible from the current closure", lnfSymbolCount},
};

std::span<const lNativeSpec> lnfMetaNatives() { return metaNatives; }
