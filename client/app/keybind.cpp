// Calls of the script key table.
#include "client/app/keybind.h"

#include "common/script/eval.h"
#include "common/script/root.h"

lVal *keybindCall(int scancode) {
	if (!clRoot) return nullptr;
	// The form is built anew each time: the collector owns every value of it once evaluated.
	lVal *sc    = lValInt(scancode);
	lVal *argSc = lValInt(scancode);
	lVal *idx   = sc ? lCons(sc, nullptr) : nullptr;
	lVal *tbl   = idx ? lValSym("input-keydown") : nullptr;
	lVal *args  = tbl ? lCons(tbl, idx) : nullptr;
	lVal *ref   = args ? lValSym("arr-ref") : nullptr;
	lVal *entry = ref ? lCons(ref, args) : nullptr;
	lVal *tail  = entry && argSc ? lCons(argSc, nullptr) : nullptr;
	lVal *form  = tail ? lCons(entry, tail) : nullptr;
	return form ? lEval(clRoot, form) : nullptr;
}
