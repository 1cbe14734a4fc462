// Array natives: arr-ref and arr-set!, whose shared body also serves an array in call position.
#include "common/script/eval.h"
#include "common/script/natives.h"

#include <cmath>

// Float to int never traps: NaN gives 0, values out of range saturate.
static int32_t floatToInt(float f) {
	if (std::isnan(f)) return 0;
	if (f >= 2147483647.0f) return INT32_MAX;
	if (f <= -2147483648.0f) return INT32_MIN;
	return (int32_t)f;
}

lVal *lnfArrRS(lClosure *c, lVal *form) {
	lVal *a = lEval(c, lCar(form));
	if (!a || a->type != LV_ARRAY) return nullptr;
	lVal *rest = lCdr(form);
	if (!rest) return a;
	lArray *arr = lArrayOf(a);
	lVal *iv    = lEval(c, lCar(rest));
	if (!iv || (iv->type != LV_INT && iv->type != LV_FLOAT)) return nullptr;
	int32_t i = iv->type == LV_INT ? iv->vInt : floatToInt(iv->vFloat);
	if (!arr->data || i < 0 || i >= arr->length) return nullptr;
	lCycle cyc;
	for (lVal *n = lCdr(rest); lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
		if (!n->vList.car) break;
		if (i >= arr->length) return nullptr;
		lVal *v        = lEval(c, n->vList.car);
		arr->data[i++] = v;
	}
	return i < arr->length ? arr->data[i] : nullptr;
}

static constexpr lNativeSpec arrayNatives[] = {
	{"arr-ref", "(a i)", "Returns value of array a at position i", lnfArrRS},
	{"arr-set!", "(a i &...v)", "Sets array valus at position i to v", lnfArrRS},
};

std::span<const lNativeSpec> lnfArrayNatives() { return arrayNatives; }
