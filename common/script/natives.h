// The core native functions, in groups of one file each. Each group lists its natives (name, argument
// description, documentation, entry point); the root registers them all in its one fixed order.
#pragma once
#include "common/script/value.h"

#include <span>

struct lNativeSpec {
	const char *name;
	const char *args;
	const char *doc;
	lNFuncPtr fn;
};

std::span<const lNativeSpec> lnfClosureNatives();   // native_closure.cpp: λ δ ω def let set! quote eval ...
std::span<const lNativeSpec> lnfReaderNatives();    // reader.cpp: read
std::span<const lNativeSpec> lnfStringNatives();    // native_string.cpp: cat str
std::span<const lNativeSpec> lnfArrayNatives();     // native_array.cpp: arr-ref arr-set!

// Also used by the evaluator for a string or an array in call position.
lVal *lnfCat(lClosure *c, lVal *args);    // the arguments' text concatenated into a new string
lVal *lnfArrRS(lClosure *c, lVal *form);  // (array index values...): element access and update
