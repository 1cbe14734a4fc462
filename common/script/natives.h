// The core native functions, in groups of one file each. Each group lists its natives (name, argument
// description, documentation, entry point); the root registers them all in its one fixed order.
#pragma once
#include "common/script/value.h"

#include <cmath>
#include <span>

struct lNativeSpec {
	const char *name;
	const char *args;
	const char *doc;
	lNFuncPtr fn;
};

std::span<const lNativeSpec> lnfClosureNatives();   // native_closure.cpp: λ δ ω def let set! quote eval ...
std::span<const lNativeSpec> lnfReaderNatives();    // reader.cpp: read
std::span<const lNativeSpec> lnfStringNatives();    // native_string.cpp: cat str str-len substr ansi-fg br ...
std::span<const lNativeSpec> lnfArrayNatives();     // native_array.cpp: arr-ref arr-set! arr-new arr ...
std::span<const lNativeSpec> lnfNumberNatives();    // native_number.cpp: + - * / % bit ops, < =, int float ...
std::span<const lNativeSpec> lnfControlNatives();   // native_control.cpp: predicates, and or not if cond, pairs
std::span<const lNativeSpec> lnfMetaNatives();      // native_meta.cpp: cl cl-data symbol-table mem ...

// Also used by the evaluator for a string or an array in call position.
lVal *lnfCat(lClosure *c, lVal *args);    // the arguments' text concatenated into a new string
lVal *lnfArrRS(lClosure *c, lVal *form);  // (array index values...): element access and update

// Conversions, also for game natives coercing their arguments. The lnf forms take an argument list and
// convert the value of its first element; the lCastTo forms take a value.
int32_t lCastToInt(const lVal *v);
float lCastToFloat(const lVal *v);
bool lTruth(lClosure *c, lVal *v);          // the truth rule: nil and #f false, a pair judged by its car
lVal *lnfInt(lClosure *c, lVal *args);
lVal *lnfFloat(lClosure *c, lVal *args);
lVal *lnfVec(lClosure *c, lVal *args);
lVal *lnfBool(lClosure *c, lVal *args);
lVal *lnfString(lClosure *c, lVal *v);     // "%f", "%i", a string itself, else ""
int lTypecastList(lVal *list);             // the type a list of values promotes to
lVal *lCast(lClosure *c, lVal *list, int type);
int lValCompare(lClosure *c, lVal *args);  // -1, 0, 1, or 2 for incomparable
int lValCompareVals(const lVal *a, const lVal *b);
lVal *lMatchClosureSym(uint32_t closure, lVal *sym);

// Float to int never traps: NaN gives 0, values out of range saturate.
inline int32_t lFloatToInt(float f) {
	if (std::isnan(f)) return 0;
	if (f >= 2147483647.0f) return INT32_MAX;
	if (f <= -2147483648.0f) return INT32_MIN;
	return (int32_t)f;
}
