// Fuzzes the reader with arbitrary text (as remote evaluation delivers it), then both printers on what it
// read, a copy of it, and a second read of the written form.
#include "common/script/printer.h"
#include "common/script/reader.h"
#include "common/script/value.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

static char out[8192];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	// A fresh runtime when the pools fill up; there is no collector between inputs.
	static bool ready = false;
	if (!ready || lValActive > VAL_LAST / 2 || lStringActive > STR_LAST / 2) {
		lInit();
		ready = true;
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
		lSDisplayVal(forms, out, out + sizeof(out));
		lSWriteVal(lValDup(forms), out, out + sizeof(out));
		lSWriteVal(lRead(out), out, out + sizeof(out));
		s->buf = s->data = s->bufEnd = nullptr;   // the record must not outlive the text
	}
	free(text);
	return 0;
}
