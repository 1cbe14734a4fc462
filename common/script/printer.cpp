// The write and display printers over one bounded output cursor. Every walk stops when the buffer is full
// or the list comes round again, and the depth guard stops runaway nesting, so no value can hang a printer.
#include "common/script/printer.h"

#include "common/script/guard.h"

#include <cstdio>
#include <cstring>

namespace {

// Output cursor passed by reference through all the writers. p never moves beyond last, so there
// is always a byte left for the terminator.
struct Out {
	char *p;
	char *last;   // the byte kept for the NUL
	bool full;
	void put(const char *s, size_t n) {
		size_t room = size_t(last - p);
		// Text that doesn't fit is cut, not dropped: with 3 bytes left, "#inf" leaves "#in".
		// Filling the buffer exactly does not set full; the next non-empty put does.
		if (n > room) {
			n    = room;
			full = true;
		}
		memcpy(p, s, n);
		p += n;
	}
	void put(const char *s) { put(s, strlen(s)); }
	void put(char c) { put(&c, 1); }
};

} // namespace

// Returns the length written without the NUL, which callers use as the text length. 1.5 goes from
// "1.50000" to "1.5", and 2 from "2.00000" by way of "2." to "2.0".
int bufPrintFloat(float f, char *buf, int size) {
	if (size <= 0) return 0;
	char tmp[64];
	int n = snprintf(tmp, sizeof(tmp), "%.5f", (double)f);
	if (n < 0) n = 0;
	if (n >= (int)sizeof(tmp)) n = sizeof(tmp) - 1;
	// Text without a point, such as "nan" or "inf", is left as it is.
	if (memchr(tmp, '.', (size_t)n)) {
		while (n > 0 && tmp[n - 1] == '0') n--;
		if (n > 0 && tmp[n - 1] == '.') tmp[n++] = '0';
	}
	if (n > size - 1) n = size - 1;
	memcpy(buf, tmp, (size_t)n);
	buf[n] = 0;
	return n;
}

// Declared ahead because the pair, lambda and array writers call back into it for their elements.
static void writeVal(Out &o, lVal *v, bool display);

static void writeFloat(Out &o, float f) {
	char tmp[64];
	int n = bufPrintFloat(f, tmp, sizeof(tmp));
	o.put(tmp, (size_t)n);
}

// The write form escapes newline, both quotes and backslash, matching escapes that readString
// decodes; the display form copies the bytes raw. Both stop at the first NUL.
static void writeString(Out &o, const lString *s, bool display) {
	if (!display) o.put('"');
	for (const char *p = s->buf; p && p < s->bufEnd && *p && !o.full; p++) {
		char c = *p;
		if (display) {
			o.put(c);
			continue;
		}
		switch (c) {
		case '\n': o.put("\\n", 2); break;
		case '"': o.put("\\\"", 2); break;
		case '\'': o.put("\\'", 2); break;
		case '\\': o.put("\\\\", 2); break;
		default: o.put(c); break;
		}
	}
	if (!display) o.put('"');
}

// Elements are written in write form even when the list itself is being displayed, so strings
// inside a list keep their quotes.
static void writePair(Out &o, lVal *v) {
	lVal *car = v->vList.car;
	// A quote form is shortened to its mark: (quote x) prints as 'x. Without an argument it falls
	// through to the ordinary list form.
	if (lIsSym(car) && lSymEq(car, symQuote) && lIsPair(v->vList.cdr)) {
		o.put('\'');
		lVal *q = v->vList.cdr->vList.car;
		// writeVal prints nothing for nil, so a quoted nil needs its parentheses written here.
		if (q) writeVal(o, q, false);
		else o.put("()", 2);
		return;
	}
	o.put('(');
	lCycle cyc;
	for (lVal *n = v;;) {
		writeVal(o, n->vList.car, false);
		lVal *cdr = n->vList.cdr;
		if (!cdr) break;
		o.put(' ');
		// A tail that is not a pair ends the list in dotted form: 1 with tail 2 prints as (1 . 2).
		if (cdr->type != LV_PAIR) {
			o.put(". ", 2);
			writeVal(o, cdr, false);
			break;
		}
		if (o.full || lGuardAborted || cyc.seen(cdr)) break;
		n = cdr;
	}
	o.put(')');
}

static void writeLambda(Out &o, lVal *v) {
	const lClosure *cl = lClosureOf(v);
	uint16_t flags     = cl ? cl->flags : 0;
	// The object flag takes precedence when both flags are set. These literals hold multi-byte
	// letters, so their length comes from strlen instead of a hand-written count.
	o.put((flags & LF_OBJECT) ? "(ω (" : (flags & LF_DYNAMIC) ? "(δ (" : "(λ (");
	lCycle cyc;
	for (lVal *n = cl ? cl->data : nullptr; lIsPair(n) && !o.full && !cyc.seen(n); n = n->vList.cdr) {
		lVal *b = n->vList.car;
		// Entries that don't start with a symbol are left out of the parameter list.
		if (!lIsPair(b) || !lIsSym(b->vList.car)) continue;
		lVal *cell = b->vList.cdr;
		// A binding with a value prints as a pair such as (a 5); one whose value is nil prints as
		// the bare name.
		if (lIsPair(cell) && cell->vList.car) {
			o.put('(');
			writeVal(o, b->vList.car, false);
			o.put(' ');
			writeVal(o, cell->vList.car, false);
			o.put(')');
		} else {
			writeVal(o, b->vList.car, false);
		}
		if (n->vList.cdr) o.put(' ');
	}
	o.put(") ", 2);
	// The body is a separate list from the bindings, so it gets its own cycle tracker.
	lCycle cyc2;
	for (lVal *n = cl ? cl->text : nullptr; lIsPair(n) && !o.full && !cyc2.seen(n); n = n->vList.cdr) {
		writeVal(o, n->vList.car, false);
		if (n->vList.cdr) o.put(' ');
	}
	o.put(')');
}

// Passes display on to its elements, unlike the pair and lambda writers, so strings in a displayed
// array appear without quotes. An array without data prints as #().
static void writeArray(Out &o, lVal *v, bool display) {
	const lArray *a = lArrayOf(v);
	o.put("#(", 2);
	for (int32_t i = 0; a->data && i < a->length && !o.full && !lGuardAborted; i++) {
		if (i) o.put(' ');
		writeVal(o, a->data[i], display);
	}
	o.put(')');
}

static void writeVal(Out &o, lVal *v, bool display) {
	if (!v || o.full) return;
	// Held until this call returns, so each level of nesting has its own guard; when it refuses,
	// the value is left out and the callers still close their brackets if there is room.
	lGuard g;
	if (!g.ok) return;
	// Large enough for the longest text put here: 11 characters for an integer, 15 for "#cfn_"
	// with a ten-digit number.
	char tmp[32];
	switch (v->type) {
	case LV_NONE: o.put("#zzz"); break;
	case LV_BOOL: o.put(v->vBool ? "#t" : "#f", 2); break;
	case LV_INT: o.put(tmp, (size_t)snprintf(tmp, sizeof(tmp), "%i", v->vInt)); break;
	case LV_FLOAT: writeFloat(o, v->vFloat); break;
	case LV_VEC: {
		const lVec *vec = lVecOf(v);
		o.put("(vec ", 5);
		writeFloat(o, vec->x);
		o.put(' ');
		writeFloat(o, vec->y);
		o.put(' ');
		writeFloat(o, vec->z);
		o.put(')');
		break;
	}
	case LV_STRING: writeString(o, lStringOf(v), display); break;
	case LV_SYM: o.put(v->vSym, strnlen(v->vSym, 16)); break;
	case LV_NATIVE_FUNC: o.put(tmp, (size_t)snprintf(tmp, sizeof(tmp), "#cfn_%u", v->vIndex & NFN_MASK)); break;
	case LV_INF: o.put("#inf", 4); break;
	case LV_ARRAY: writeArray(o, v, display); break;
	case LV_PAIR: writePair(o, v); break;
	case LV_LAMBDA: writeLambda(o, v); break;
	default: break;
	}
}

static char *print(lVal *v, char *buf, char *bufEnd, bool display) {
	// With no room even for a NUL, nothing is written and buf comes back unchanged.
	if (!buf || bufEnd <= buf) return buf;
	// Reserving the last byte lets the terminator be stored without a check: a 4-byte buffer given
	// 12345 holds "123" and the NUL, and the result is buf + 3.
	Out o{buf, bufEnd - 1, false};
	writeVal(o, v, display);
	*o.p = 0;
	return o.p;
}

char *lSWriteVal(lVal *v, char *buf, char *bufEnd) { return print(v, buf, bufEnd, false); }
char *lSDisplayVal(lVal *v, char *buf, char *bufEnd) { return print(v, buf, bufEnd, true); }
