// Array natives: arr-ref and arr-set! (whose shared body also serves an array in call position), length,
// creation. A remote text cannot ask for more elements than ARR_ELEMENTS_MAX.
#include "common/script/eval.h"
#include "common/script/natives.h"

#include <vector>

// Reads, writes and makes arrays for scripts. The natives get their argument forms unevaluated and
// evaluate them themselves; a wrong type or a refused size comes back as nil. The two creators
// take a pool index from lArrayNew, where 0 means failure, and pass it to arrayVal to be wrapped
// in a value.
static constexpr int32_t ARR_ELEMENTS_MAX = 1 << 20;

lVal *lnfArrRS(lClosure *c, lVal *form) {
	lVal *a = lEval(c, lCar(form));
	if (!a || a->type != LV_ARRAY) return nullptr;
	lVal *rest = lCdr(form);
	if (!rest) return a;
	lArray *arr = lArrayOf(a);
	lVal *iv    = lEval(c, lCar(rest));
	if (!iv || (iv->type != LV_INT && iv->type != LV_FLOAT)) return nullptr;
	int32_t i = iv->type == LV_INT ? iv->vInt : lFloatToInt(iv->vFloat);
	if (!arr->data || i < 0 || i >= arr->length) return nullptr;
	lCycle cyc;
	for (lVal *n = lCdr(rest); lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
		if (!n->vList.car) break;
		// Values fill consecutive slots: with length 4 and i = 2, three value forms write slots 2
		// and 3, and the third is not even evaluated.
		if (i >= arr->length) return nullptr;
		lVal *v        = lEval(c, n->vList.car);
		arr->data[i++] = v;
	}
	return i < arr->length ? arr->data[i] : nullptr;
}

static lVal *arrayVal(uint32_t ai) {
	if (!ai) return nullptr;
	lVal *v = lValAlloc();
	if (!v) {
		// No value refers to the new array yet, so it has to be given back here or its record
		// would stay taken.
		lArrayFree(ai);
		return nullptr;
	}
	v->type   = LV_ARRAY;
	v->vIndex = ai;
	return v;
}

static lVal *lnfArrLength(lClosure *c, lVal *args) {
	lVal *a = lEval(c, lCar(args));
	if (!a || a->type != LV_ARRAY) return nullptr;
	return lValInt(lArrayOf(a)->length);
}

static lVal *lnfArrNew(lClosure *c, lVal *args) {
	lVal *l = lEval(c, lCar(args));
	if (!l || l->type != LV_INT || l->vInt < 0 || l->vInt > ARR_ELEMENTS_MAX) return nullptr;
	return arrayVal(lArrayNew(l->vInt));
}

static lVal *lnfArr(lClosure *c, lVal *args) {
	std::vector<lVal *> vals;
	lCycle cyc;
	for (lVal *n = args; lIsPair(n) && !cyc.seen(n) && vals.size() < (size_t)ARR_ELEMENTS_MAX; n = n->vList.cdr) {
		if (!n->vList.car) break;
		lVal *v = lEval(c, n->vList.car);
		// Nil results are left out rather than stored, so three forms of which one yields nil make
		// an array of length 2.
		if (v) vals.push_back(v);
	}
	uint32_t ai = lArrayNew((int32_t)vals.size());
	if (!ai) return nullptr;
	for (size_t i = 0; i < vals.size(); i++) lArrayList[ai].data[i] = vals[i];
	return arrayVal(ai);
}

static constexpr lNativeSpec arrayNatives[] = {
	{"arr-length", "(a)", "Returns length of array a", lnfArrLength},
	{"arr-ref", "(a i)", "Returns value of array a at position i", lnfArrRS},
	{"arr-set!", "(a i &...v)", "Sets array valus at position i to v", lnfArrRS},
	{"arr-new", "(l)", "Allocates a new array of size l", lnfArrNew},
	{"arr", "(...args)", "Creates a new array from its argument list", lnfArr},
};

std::span<const lNativeSpec> lnfArrayNatives() { return arrayNatives; }
