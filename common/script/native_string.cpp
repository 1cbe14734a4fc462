// String natives: cat and str, whose body also serves a string in call position.
#include "common/script/eval.h"
#include "common/script/natives.h"
#include "common/script/printer.h"

#include <cstdio>
#include <cstring>

lVal *lnfCat(lClosure *c, lVal *args) {
	// On the stack, not static: an argument may itself be a cat that fills its own buffer meanwhile.
	char catBuf[8192];
	size_t n = 0;
	const size_t room = sizeof(catBuf) - 1;
	auto append       = [&](const char *s, size_t len) {
		if (len > room - n) len = room - n;
		memcpy(catBuf + n, s, len);
		n += len;
	};
	lCycle cyc;
	for (lVal *node = args; lIsPair(node) && !cyc.seen(node) && n < room; node = node->vList.cdr) {
		if (!node->vList.car) break;
		lVal *v = lEval(c, node->vList.car);
		if (!v) continue;
		char tmp[64];
		switch (v->type) {
		case LV_INT: append(tmp, (size_t)snprintf(tmp, sizeof(tmp), "%i", v->vInt)); break;
		case LV_FLOAT: append(tmp, (size_t)bufPrintFloat(v->vFloat, tmp, sizeof(tmp))); break;
		case LV_STRING: {
			const lString *s = lStringOf(v);
			if (s->buf) append(s->buf, strnlen(s->buf, size_t(s->bufEnd - s->buf)));
			break;
		}
		case LV_SYM: append(v->vSym, strnlen(v->vSym, 16)); break;
		default: break;
		}
	}
	return lValStringLen(catBuf, n);
}

static constexpr lNativeSpec stringNatives[] = {
	{"str", "(a)", "Casts a to string", lnfCat},
	{"cat", "(...args)", "ConCATenates ...args into a single string", lnfCat},
};

std::span<const lNativeSpec> lnfStringNatives() { return stringNatives; }
