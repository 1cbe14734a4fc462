// The Lumil reader: turns a whole text into the list of its top-level forms. Every look at a character goes
// through peek(), which gives NUL at the end pointer, so no form can read past the end of its text.
#include "common/script/reader.h"

#include "common/script/eval.h"
#include "common/script/guard.h"
#include "common/script/natives.h"

#include <cctype>
#include <cmath>
#include <cstring>

// Literal strings are collected here before they get their own record; nested reads never happen while
// a literal is being collected.
static char literalBuf[4096];

static inline char peek(const lString *s) { return s->data < s->bufEnd ? *s->data : 0; }
static inline char peekAt(const lString *s, ptrdiff_t k) { return s->bufEnd - s->data > k ? s->data[k] : 0; }
static inline void advance(lString *s, ptrdiff_t k = 1) {
	ptrdiff_t left = s->bufEnd - s->data;
	s->data += k < left ? k : left;
}
static inline bool isSpace(char c) { return isspace((unsigned char)c) != 0; }
static inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

static lVal *lParseSymbol(lString *s) {
	char name[16] = {0};
	int n         = 0;
	while (s->data < s->bufEnd && n < 4096) {
		char c = *s->data;
		if (c == 0 || c == ')' || isSpace(c)) break;
		if (n < 15) name[n] = c;
		n++;
		s->data++;
	}
	while (isSpace(peek(s))) s->data++;
	return lValSymS(name);
}

// Int or float.
static lVal *lParseNumberDecimal(lString *s) {
	bool neg = false;
	if (peek(s) == '-') {
		neg = true;
		advance(s);
	}
	uint32_t n = 0, i = 0;
	int d      = 0;
	bool isFloat = false;
	while (s->data < s->bufEnd) {
		char c = *s->data;
		if (isDigit(c)) {
			n = n * 10 + uint32_t(c - '0');
			d++;
		} else if (c == ',' || c == '_') {
		} else if (c == '.') {
			i       = n;
			n       = 0;
			d       = 0;
			isFloat = true;
		} else if (isSpace(c)) {
			s->data++;
			break;
		} else {
			break;
		}
		s->data++;
	}
	if (!isFloat) return lValInt(int32_t(neg ? 0u - n : n));
	float f = (float)(int32_t)i + (float)(int32_t)n / (float)exp(d * 2.302585092994046);
	return lValFloat(neg ? -f : f);
}

static bool isDelimiter(char c) {
	unsigned char u = (unsigned char)c;
	return u <= 32 || u >= 128 || c == '(' || c == ')' || c == '\'' || c == '"' || c == '#' || c == '`';
}

// #b, #o and #x: digits shift bits into a wrapping accumulator, other characters are skipped.
static lVal *parseBase(lString *s, int bits) {
	uint32_t acc = 0;
	while (s->data < s->bufEnd && !isDelimiter(*s->data)) {
		char c    = *s->data++;
		int digit = -1;
		if (c >= '0' && c <= '9') digit = c - '0';
		else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
		if (digit >= 0 && digit < (1 << bits)) acc = (acc << bits) | uint32_t(digit);
	}
	return lValInt((int32_t)acc);
}

// Gives nil for a literal that is too long or not closed before the end of the text.
static lVal *readString(lString *s) {
	advance(s);
	size_t n = 0;
	while (s->data < s->bufEnd) {
		char c = *s->data++;
		if (c == '"') return lValStringLen(literalBuf, n);
		if (c == '\\') {
			if (s->data >= s->bufEnd) return nullptr;
			char e = *s->data++;
			switch (e) {
			case 'n': c = '\n'; break;
			case 't': c = '\t'; break;
			case 'r': c = '\r'; break;
			case '0': c = 0; break;
			case '\\':
			case '"':
			case '\'': c = e; break;
			default: continue;
			}
		}
		if (n >= sizeof(literalBuf) - 1) return nullptr;
		literalBuf[n++] = c;
	}
	return nullptr;
}

static lVal *readHash(lString *s) {
	char c = peekAt(s, 1);
	advance(s, 2);
	switch (c) {
	case 0: return nullptr;
	case '(': {
		lVal *l   = lReadString(s);
		lVal *sym = lValSymS(symArr);
		return sym ? lCons(sym, l) : nullptr;
	}
	case 't': return lValBool(1);
	case 'f': return lValBool(0);
	case 'i': return lValInf();
	case 'n': advance(s, 2); return nullptr;
	case 'd': return lParseNumberDecimal(s);
	case 'b': return parseBase(s, 1);
	case 'o': return parseBase(s, 3);
	default: return parseBase(s, 4);
	}
}

static lVal *readQuote(lString *s) {
	advance(s);
	lVal *quoted;
	if (peek(s) == '(') {
		advance(s);
		quoted = lReadString(s);
	} else {
		quoted = lParseSymbol(s);
	}
	lVal *sym = lValSymS(symQuote);
	if (!sym) return nullptr;
	lVal *rest = lCons(quoted, nullptr);
	return rest ? lCons(sym, rest) : nullptr;
}

static lVal *readElement(lString *s, char c) {
	switch (c) {
	case '(': advance(s); return lReadString(s);
	case '"': return readString(s);
	case '\'': return readQuote(s);
	case '#': return readHash(s);
	case ';':
		while (s->data < s->bufEnd && *s->data != '\n') s->data++;
		return nullptr;
	default:
		if (isDigit(c) || (c == '-' && isDigit(peekAt(s, 1)))) return lParseNumberDecimal(s);
		return lParseSymbol(s);
	}
}

lVal *lReadString(lString *s) {
	lGuard g;
	if (!g.ok) return nullptr;
	lVal *first = lCons(nullptr, nullptr);
	if (!first) return nullptr;
	lVal *slot = first;
	for (;;) {
		if (lGuardAborted || s->data >= s->bufEnd) break;
		char c = *s->data;
		if (c == 0 || c == ')') break;
		if (isSpace(c)) {
			s->data++;
			continue;
		}
		if (slot->vList.car) {
			lVal *next = lCons(nullptr, nullptr);
			if (!next) break;
			slot->vList.cdr = next;
			slot            = next;
		}
		slot->vList.car = readElement(s, c);
	}
	advance(s);
	return first;
}

lVal *lRead(const char *text) {
	if (!text) return nullptr;
	uint32_t i = lStringAlloc();
	if (!i) return nullptr;
	lString *s = &lStringList[i];
	s->buf = s->data = text;
	s->bufEnd        = text + strlen(text);
	return lReadString(s);
}

// The native `read`.
static lVal *lnfRead(lClosure *c, lVal *args) {
	lVal *t = lEval(c, args);
	if (!t || t->type != LV_STRING) return nullptr;
	lString *s = lStringOf(t);
	if (!s->buf) return nullptr;
	// The string may be bound elsewhere (a function can return it): read it whole and leave it as it was.
	s->data     = s->buf;
	lVal *forms = lReadString(s);
	s->data     = s->buf;
	if (lIsPair(forms) && forms->vList.cdr == nullptr && forms->vList.car) return forms->vList.car;
	return forms;
}

static constexpr lNativeSpec readerNatives[] = {
	{"read", "(s)", "Reads and Parses the S-Expression in S ", lnfRead},
};

std::span<const lNativeSpec> lnfReaderNatives() { return readerNatives; }
