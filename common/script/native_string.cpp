// String natives: cat and str (whose body also serves a string in call position), length, case, substrings,
// symbols and strings, terminal colour codes and line breaks. No native reads past the end of a string.
#include "common/script/eval.h"
#include "common/script/natives.h"
#include "common/script/printer.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Builds the joined text in catBuf and makes the string once at the end. Arguments are evaluated
// left to right; text beyond 8191 bytes is cut, and once the buffer is full the remaining
// arguments are not evaluated at all.
lVal *lnfCat(lClosure *c, lVal *args) {
	// On the stack, not static: an argument may itself be a cat that fills its own buffer meanwhile.
	char catBuf[8192];
	size_t n = 0;
	const size_t room = sizeof(catBuf) - 1;
	auto append       = [&](const char *s, size_t len) {
		// Cutting to the remaining room keeps n from passing room, so the subtraction can't wrap.
		if (len > room - n) len = room - n;
		memcpy(catBuf + n, s, len);
		n += len;
	};
	lCycle cyc;
	for (lVal *node = args; lIsPair(node) && !cyc.seen(node) && n < room; node = node->vList.cdr) {
		// An empty argument slot ends the list, whereas an argument that evaluates to nil is
		// skipped and the loop goes on.
		if (!node->vList.car) break;
		lVal *v = lEval(c, node->vList.car);
		if (!v) continue;
		char tmp[64];
		switch (v->type) {
		case LV_INT: append(tmp, (size_t)snprintf(tmp, sizeof(tmp), "%i", v->vInt)); break;
		case LV_FLOAT: append(tmp, (size_t)bufPrintFloat(v->vFloat, tmp, sizeof(tmp))); break;
		case LV_STRING: {
			const lString *s = lStringOf(v);
			// Stops at the first NUL inside the string, unlike textLen, which counts up to bufEnd.
			if (s->buf) append(s->buf, strnlen(s->buf, size_t(s->bufEnd - s->buf)));
			break;
		}
		// A symbol may fill all 16 bytes without a terminator, so the scan needs the bound.
		case LV_SYM: append(v->vSym, strnlen(v->vSym, 16)); break;
		default: break;
		}
	}
	return lValStringLen(catBuf, n);
}

// Gives null for nil and for other types, which lets the callers answer nil without a type check
// of their own.
static const lString *textOf(const lVal *v) {
	if (!v || v->type != LV_STRING) return nullptr;
	return lStringOf(v);
}

static size_t textLen(const lString *s) { return s->buf ? size_t(s->bufEnd - s->buf) : 0; }

// Counts bytes, not characters: a two-byte UTF-8 letter adds 2.
static lVal *lnfStrLen(lClosure *c, lVal *args) {
	const lString *s = textOf(lEval(c, lCar(args)));
	return s ? lValInt((int32_t)textLen(s)) : nullptr;
}

enum CaseOp { CASE_UP, CASE_DOWN, CASE_CAPITALIZE };

// Shared body of the three case natives. It works on a fresh copy, so the argument keeps its text.
// Capitalizing also lowers the rest of each word: "hello WORLD" becomes "Hello World".
static lVal *recase(lClosure *c, lVal *args, CaseOp op) {
	const lString *s = textOf(lEval(c, lCar(args)));
	if (!s) return nullptr;
	size_t n = textLen(s);
	lVal *r  = lValStringLen(s->buf, n);
	if (!r) return nullptr;
	char *p    = (char *)lStringOf(r)->buf;
	bool start = true;
	for (size_t i = 0; i < n; i++) {
		unsigned char ch = (unsigned char)p[i];
		// Bytes of multi-byte characters pass unchanged, since toupper and tolower work on single
		// bytes. They still count as part of a word, so a letter after one isn't capitalized.
		if (ch >= 0x80) {
			start = false;
			continue;
		}
		if (op == CASE_UP || (op == CASE_CAPITALIZE && start)) p[i] = (char)toupper(ch);
		else if (!isspace(ch)) p[i] = (char)tolower(ch);
		// Only whitespace starts a new word; after a digit or punctuation mark the next letter is
		// lowered.
		start = isspace(ch) != 0;
	}
	return r;
}

static lVal *lnfStrUp(lClosure *c, lVal *a) { return recase(c, a, CASE_UP); }
static lVal *lnfStrDown(lClosure *c, lVal *a) { return recase(c, a, CASE_DOWN); }
static lVal *lnfStrCapitalize(lClosure *c, lVal *a) { return recase(c, a, CASE_CAPITALIZE); }

// Negative positions count from the end, and stop is exclusive. For "hello", 1 and -1 become 1 and
// 4 and give "ell"; -3 alone becomes 2 and gives "llo".
static lVal *lnfSubstr(lClosure *c, lVal *args) {
	const lString *s = textOf(lEval(c, lCar(args)));
	if (!s || !s->buf) return nullptr;
	int64_t n       = (int64_t)textLen(s);
	lVal *startArg  = lCdr(args);
	lVal *stopArg   = lCdr(startArg);
	lVal *startV    = startArg ? lEval(c, lCar(startArg)) : nullptr;
	lVal *stopV     = stopArg ? lEval(c, lCar(stopArg)) : nullptr;
	bool startIsInt = startV && startV->type == LV_INT;
	// Without a usable range the whole string is copied, but an empty one gives nil. A start that
	// is not an integer counts as 0 when a stop argument is present.
	if (!startArg || (!startIsInt && !stopArg)) return n ? lValStringLen(s->buf, (size_t)n) : nullptr;
	int64_t start = startIsInt ? startV->vInt : 0;
	int64_t stop  = stopV && stopV->type == LV_INT ? stopV->vInt : n;
	// Tested before negative values are shifted, so a start at or past the end gives nil, while
	// one too far below zero is later raised to 0.
	if (start >= n) return nullptr;
	if (start < 0) start += n;
	if (stop < 0) stop += n;
	// Both ends clamped into the string; a range that ends before it starts is empty.
	if (start < 0) start = 0;
	if (stop > n) stop = n;
	if (stop < start) stop = start;
	return lValStringLen(s->buf + start, size_t(stop - start));
}

static lVal *lnfStrToSym(lClosure *c, lVal *args) {
	const lString *s = textOf(lEval(c, lCar(args)));
	if (!s) return nullptr;
	char name[16] = {0};
	size_t n      = textLen(s);
	// Copies at most 15 bytes, leaving the last zero of name as terminator; longer strings are
	// cut, so two with the same first 15 bytes give the same symbol name.
	for (size_t i = 0; i < n && i < 15 && s->buf[i]; i++) name[i] = s->buf[i];
	return lValSymS(name);
}

static lVal *lnfSymToStr(lClosure *c, lVal *args) {
	lVal *v = lEval(c, lCar(args));
	if (!lIsSym(v)) return nullptr;
	return lValStringLen(v->vSym, strnlen(v->vSym, 16));
}

// Indexed by colour number: 0 to 7 are the plain colours, 8 to 15 the same colours with the bold
// attribute. Index 9, for example, is bold red.
static const char *const ansiFG[16] = {
	"\033[0;30m", "\033[0;31m", "\033[0;32m", "\033[0;33m", "\033[0;34m", "\033[0;35m", "\033[0;36m", "\033[0;37m",
	"\033[1;30m", "\033[1;31m", "\033[1;32m", "\033[1;33m", "\033[1;34m", "\033[1;35m", "\033[1;36m", "\033[1;37m",
};

static lVal *lnfAnsiReset(lClosure *, lVal *) { return lValString("\033[0m"); }

static lVal *lnfAnsiFg(lClosure *c, lVal *args) {
	lVal *v = lEval(c, lCar(args));
	int32_t i = 0;
	// Anything but a number leaves i at 0; the clamps below then keep the index inside the table.
	if (v && (v->type == LV_INT || v->type == LV_FLOAT)) i = lCastToInt(v);
	if (i < 0) i = 0;
	if (i > 15) i = 15;
	return lValString(ansiFG[i]);
}

static lVal *lnfBr(lClosure *c, lVal *args) {
	lVal *v = lIsPair(args) ? lEval(c, args->vList.car) : nullptr;
	if (!v || v->type != LV_INT) return lValString("\n");
	// The upper limit keeps the fill within buf; zero or a negative count gives an empty string,
	// not the default single break.
	int32_t n = v->vInt < 0 ? 0 : v->vInt > 255 ? 255 : v->vInt;
	char buf[256];
	memset(buf, '\n', (size_t)n);
	return lValStringLen(buf, (size_t)n);
}

// str and cat share one entry point, so str also joins several arguments.
static constexpr lNativeSpec stringNatives[] = {
	{"str", "(a)", "Casts a to string", lnfCat},
	{"cat", "(...args)", "ConCATenates ...args into a single string", lnfCat},
	{"str-len", "(s)", "Returns length of string s", lnfStrLen},
	{"str-up", "(s)", "Returns a copy of string s all uppercased", lnfStrUp},
	{"str-down", "(s)", "Returns a copy of string s all lowercased", lnfStrDown},
	{"str-capitalize", "(s)", "Returns a copy of string s capitalized", lnfStrCapitalize},
	{"substr", "(s &start &stop)", "Returns a copy of string s starting at position &start=0 and ending at &stop=(str-len s)", lnfSubstr},
	{"str->sym", "(s)", "Converts string s to a symbol", lnfStrToSym},
	{"sym->str", "(s)", "Converts symbol s to a string", lnfSymToStr},
	{"ansi-reset", "()", "Ansi reset code", lnfAnsiReset},
	{"ansi-fg", "(a)", "Returns Ansi fg color code for a", lnfAnsiFg},
	{"br", "(&a)", "Returns &a=1 linebreaks", lnfBr},
};

// The span points into the static table, so it stays valid after the return.
std::span<const lNativeSpec> lnfStringNatives() { return stringNatives; }
