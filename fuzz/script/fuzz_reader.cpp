// Fuzzes the reader with arbitrary text (as remote evaluation delivers it), evaluates what it read under the
// budget for untrusted text in a full root, and runs both printers on the forms, a copy of them, a second
// read of the written form, and the result. The collector runs between inputs, as the server's does.
#include "common/script/eval.h"
#include "common/script/gc.h"
#include "common/script/guard.h"
#include "common/script/printer.h"
#include "common/script/reader.h"
#include "common/script/root.h"
#include "common/script/value.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

static char out[8192];

// Small enough that a runaway input costs milliseconds, large enough for real programs.
static constexpr uint32_t FUZZ_STEPS = 200000, FUZZ_ALLOCS = 20000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	// A fresh runtime now and then: inputs may redefine anything in the root.
	static uint32_t runs = 0;
	if (runs++ % 512 == 0 || !clRoot) {
		lInit();
		clRoot = lispCommonRoot();
	}
	// An exactly sized buffer without a NUL after the text: a read past its end is caught.
	char *text = (char *)malloc(size ? size : 1);
	if (size) memcpy(text, data, size);
	uint32_t si = lStringAlloc();
	if (si) {
		lString *s = &lStringList[si];
		s->buf = s->data = text;
		s->bufEnd        = text + size;
		lVal *forms      = lReadString(s);
		s->buf = s->data = s->bufEnd = nullptr;   // the record must not outlive the text
		lSDisplayVal(forms, out, out + sizeof(out));
		lSWriteVal(lValDup(forms), out, out + sizeof(out));
		lSWriteVal(lRead(out), out, out + sizeof(out));
		lVal *begin = lValSym("begin");
		lVal *form  = begin ? lCons(begin, forms) : nullptr;
		lVal *r     = form ? lEvalBudget(clRoot, form, FUZZ_STEPS, FUZZ_ALLOCS) : nullptr;
		lSDisplayVal(r, out, out + sizeof(out));
		lSWriteVal(r, out, out + sizeof(out));
	}
	free(text);
	lClosureGC();
	return 0;
}
