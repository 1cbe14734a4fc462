// The collector. Marking works through an explicit stack, never native recursion, so no nesting of cars,
// closure texts or arrays can exhaust the thread's stack; each record is marked before it is pushed, so the
// stack never holds more entries than the value pool has slots. The sweep releases only records in use,
// so no record goes on a free list twice.
#include "common/script/gc.h"

#include "common/script/eval.h"
#include "common/script/guard.h"

static uint32_t gcCalls;             // trigger calls since the last collection
static lVal *markStack[VAL_MAX];     // every entry is a distinct marked value
static uint32_t markTop;

static void push(lVal *v) {
	if (!v || (v->flags & LF_MARK)) return;
	v->flags |= LF_MARK;
	markStack[markTop++] = v;
}

static void markClosureChain(uint32_t ci) {
	for (ci &= CLO_MASK; ci; ci = lClosureList[ci].parent & CLO_MASK) {
		lClosure *cl = &lClosureList[ci];
		if (!(cl->flags & LF_ALLOCATED) || (cl->flags & LF_MARK)) return;
		cl->flags |= LF_MARK;
		push(cl->data);
		push(cl->text);
	}
}

static void markArray(lArray *a) {
	if (!(a->flags & LF_ALLOCATED) || (a->flags & LF_MARK)) return;
	a->flags |= LF_MARK;
	for (int32_t i = 0; i < a->length; i++) push(a->data[i]);
}

static void markNFunc(lNFunc *n) {
	if (!(n->flags & LF_ALLOCATED) || (n->flags & LF_MARK)) return;
	n->flags |= LF_MARK;
	push(n->doc);
}

static void drain() {
	while (markTop) {
		lVal *v = markStack[--markTop];
		switch (v->type) {
		case LV_PAIR:
			push(v->vList.car);
			push(v->vList.cdr);
			break;
		case LV_LAMBDA: markClosureChain(v->vIndex); break;
		case LV_STRING: lStringOf(v)->flags |= LF_MARK; break;
		case LV_VEC: lVecOf(v)->flags |= LF_MARK; break;
		case LV_NATIVE_FUNC: markNFunc(lNFuncOf(v)); break;
		case LV_ARRAY: markArray(lArrayOf(v)); break;
		default: break;
		}
	}
}

// Marks v and everything reachable from it.
static void lValGCMark(lVal *v) {
	push(v);
	drain();
}

void lGCCollect() {
	lGCRuns++;
	markTop = 0;
	for (uint32_t i = 1; i < lValMax; i++) {
		if (lValList[i].flags & LF_ROOT) lValGCMark(&lValList[i]);
	}
	for (uint32_t i = 1; i < lClosureMax; i++) {
		if (lClosureList[i].flags & LF_ROOT) markClosureChain(i);
		drain();
	}
	for (uint32_t i = 1; i < lStringMax; i++) {
		if (lStringList[i].flags & LF_ROOT) lStringList[i].flags |= LF_MARK;
	}
	for (uint32_t i = 1; i < lVecMax; i++) {
		if (lVecList[i].flags & LF_ROOT) lVecList[i].flags |= LF_MARK;
	}
	for (uint32_t i = 1; i < lArrayMax; i++) {
		if (lArrayList[i].flags & LF_ROOT) markArray(&lArrayList[i]);
		drain();
	}
	for (uint32_t i = 1; i < lNFuncMax; i++) {
		if (lNFuncList[i].flags & LF_ROOT) markNFunc(&lNFuncList[i]);
		drain();
	}

	for (uint32_t i = 1; i < lValMax; i++) {
		lVal *v = &lValList[i];
		if (v->flags & LF_MARK) v->flags &= uint8_t(~LF_MARK);
		else if (v->type != LV_NONE) lValFree(v);
	}
	for (uint32_t i = 1; i < lClosureMax; i++) {
		lClosure *c = &lClosureList[i];
		if (c->flags & LF_MARK) {
			c->flags &= uint16_t(~LF_MARK);
		} else {
			c->flags &= uint16_t(~LF_LAMBDA);   // the one new epoch at the end covers what lookups recorded
			lClosureFree(i);
		}
	}
	for (uint32_t i = 1; i < lStringMax; i++) {
		lString *s = &lStringList[i];
		if (s->flags & LF_MARK) s->flags &= uint16_t(~LF_MARK);
		else lStringFree(i);
	}
	for (uint32_t i = 1; i < lArrayMax; i++) {
		lArray *a = &lArrayList[i];
		if (a->flags & LF_MARK) a->flags &= uint8_t(~LF_MARK);
		else lArrayFree(i);
	}
	for (uint32_t i = 1; i < lNFuncMax; i++) {
		lNFunc *n = &lNFuncList[i];
		if (n->flags & LF_MARK) n->flags &= uint16_t(~LF_MARK);
		else lNFuncFree(i);
	}
	for (uint32_t i = 1; i < lVecMax; i++) {
		lVec *v = &lVecList[i];
		if (v->flags & LF_MARK) v->flags &= uint16_t(~LF_MARK);
		else lVecFree(i);
	}
	gcCalls    = 0;
	lPoolTaken = false;
	lBindingsChanged();
}

int32_t lGCBound() {
	int32_t b = 61440 - (int32_t)lValActive;
	int32_t c = 4 * (16256 - (int32_t)lClosureActive);
	int32_t a = 8 * (4032 - (int32_t)lArrayActive);
	int32_t s = 8 * (4032 - (int32_t)lStringActive);
	if (c < b) b = c;
	if (a < b) b = a;
	if (s < b) b = s;
	return b - (int32_t)gcCalls;
}

void lClosureGC() {
	int32_t bound = lGCBound() + (int32_t)gcCalls;
	gcCalls++;
	if ((int32_t)gcCalls >= bound) lGCCollect();
}

void lGCReset() { gcCalls = 0; }

bool optionBudgetCollect = true;

// Free list and never-used slots together: every slot below the bump mark not in use is on the free list.
static bool poolShort(uint32_t last, uint32_t active, uint32_t allowance, uint32_t maxAllocs) {
	return last - active < (allowance < maxAllocs ? allowance : maxAllocs);
}

bool lGCBudgetShort(uint32_t maxAllocs) {
	const lBudgetAllowance &a = LBUDGET_ALLOWANCE;
	return poolShort(VAL_LAST, lValActive, a.vals, maxAllocs) || poolShort(CLO_LAST, lClosureActive, a.closures, maxAllocs) ||
	       poolShort(STR_LAST, lStringActive, a.strings, maxAllocs) || poolShort(ARR_LAST, lArrayActive, a.arrays, maxAllocs) ||
	       poolShort(VEC_LAST, lVecActive, a.vecs, maxAllocs) || poolShort(NFN_LAST, lNFuncActive, a.natives, maxAllocs);
}

void lGCBeforeBudget(lClosure *c, lVal *form, uint32_t maxAllocs) {
	if (!optionBudgetCollect || lEvalLevel || lGuardLevel || !lPoolTaken || !lGCBudgetShort(maxAllocs)) return;
	const bool keepC = c && !(c->flags & LF_ROOT), keepForm = form && !(form->flags & LF_ROOT);
	if (keepC) c->flags |= LF_ROOT;
	if (keepForm) form->flags |= LF_ROOT;
	lGCCollect();
	if (keepC) c->flags &= uint16_t(~LF_ROOT);
	if (keepForm) form->flags &= uint8_t(~LF_ROOT);
}
