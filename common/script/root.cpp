// The root closure: its fixed filling order and the language library script, native registration, identifiers for game tables, and calls of
// script functions by name.
#include "common/script/root.h"

#include "common/platform/cpu.h"
#include "common/script/eval.h"
#include "common/script/natives.h"
#include "common/script/reader.h"
#include "embedded/lumil_script.h"

#include <cctype>
#include <cstring>
#include <iterator>

// Builds a root closure in stages: the core natives in coreOrder, each looked up through
// coreGroups, then the constants, and for the common root also the library script, the platform
// names and the game hook. The builders return the root without storing it, while lispDefineID and
// lispCallFuncI work on clRoot, so the caller must assign it before using them.
lClosure *clRoot = nullptr;
void (*lispCommonRootGame)(lClosure *root) = nullptr;

// The order of registration is the order in which scripts and the console list names, so it is fixed here
// for every core native. A name is registered once its group below provides it.
static constexpr const char *coreOrder[] = {
	"+", "add", "-", "sub", "*", "mul", "/", "div", "%", "mod", "logand", "logior", "logxor", "lognot", "ash",
	"<", "less?", "<=", "less-equal?", "=", "eq?", "eqv?", "equal?", ">=", "greater-equal?", ">", "greater?",
	"zero?", "int?", "float?", "vec?", "bool?", "boolean?", "nil?", "inf?", "pair?", "string?", "lambda?",
	"native?", "and", "or", "not", "bool", "int", "float", "vec", "str", "cat", "str-len", "str-up", "str-down",
	"str-capitalize", "substr", "str->sym", "sym->str", "ansi-reset", "ansi-fg", "br", "arr-length", "arr-ref",
	"arr-set!", "arr-new", "arr", "car", "cdr", "cons", "set-car!", "set-cdr!", "apply", "eval", "read",
	"resolve", "match-sym", "mem", "mem-count", "λ", "lambda", "δ", "dynamic", "ω", "object", "cl", "cl-lambda",
	"cl-text", "cl-data", "symbol-table", "symbol-count", "if", "cond", "def", "define", "undefine!", "let",
	"begin", "quote", "set!", "last-pair", "abs", "pow", "sqrt", "floor", "ceil", "round", "vx", "vy", "vz",
	"msecs", "random", "random-seed",
};
// The compiler takes the array's length from the list, so this count catches a name added or lost
// by accident; change both together.
static_assert(std::size(coreOrder) == 109);

// The groups of core natives; a new group is one more line here.
static std::span<const lNativeSpec> (*const coreGroups[])() = {
	lnfClosureNatives,
	lnfReaderNatives,
	lnfStringNatives,
	lnfArrayNatives,
	lnfNumberNatives,
	lnfControlNatives,
	lnfMetaNatives,
};

// The groups are searched in order and the first match wins; null makes lispCoreRoot skip the
// name, which leaves the order of the rest intact.
static const lNativeSpec *findCore(const char *name) {
	for (auto group : coreGroups) {
		for (const lNativeSpec &s : group()) {
			if (strcmp(s.name, name) == 0) return &s;
		}
	}
	return nullptr;
}

void lAddNativeFunc(lClosure *c, const char *name, const char *args, const char *doc, lNFuncPtr fn) {
	char n[16];
	lSymName(n, name);
	if (!c) {
		lPrintError("Error adding NFunc %s\n", n);
		return;
	}
	lVal *cell = lDefineClosureSym(lClosureIndex(c), n);
	if (!cell) return;
	lVal *desc   = lRead(args);
	lVal *docStr = lValString(doc);
	lVal *v      = lValAlloc();
	// The native record is taken only once its value exists, so a zero index covers the failure of
	// either and no native slot is left without a value.
	uint32_t nfi = v ? lNFuncAlloc() : 0;
	if (!nfi) {
		lValFree(v);
		cell->vList.car = nullptr;
		return;
	}
	lNFunc *nf = &lNFuncList[nfi];
	nf->fn     = fn;
	nf->doc    = lCons(desc, docStr);
	v->type    = LV_NATIVE_FUNC;
	v->flags   = LF_CONST;
	v->vIndex  = nfi;
	cell->vList.car = v;
}

static void defineConst(lClosure *c, const char *name, lVal *v) {
	if (v) v->flags |= LF_CONST;
	lDefineVal(c, name, v);
}

void lispEvalScript(lClosure *c, const char *text) {
	if (!c || !text) return;
	lVal *forms = lRead(text);
	lVal *begin = lValSym("begin");
	lVal *form  = begin ? lCons(begin, forms) : nullptr;
	if (form) lEval(c, form);
}

lClosure *lispCoreRoot() {
	lClosure *c = lClosureNewRoot();
	if (!c) return nullptr;
	for (const char *name : coreOrder) {
		const lNativeSpec *s = findCore(name);
		if (s) lAddNativeFunc(c, s->name, s->args, s->doc, s->fn);
	}
	defineConst(c, "π", lValFloat(3.1415927f));
	defineConst(c, "PI", lValFloat(3.1415927f));
	return c;
}

lClosure *lispCommonRoot() {
	lClosure *c = lispCoreRoot();
	if (!c) return nullptr;
	// The script comes after the core natives, so it can call them, and before OS and ARCH, which
	// it cannot read while it is being evaluated.
	lispEvalScript(c, (const char *)lumil_script_stdlib_lum_data);
	defineConst(c, "OS", lValString(platformOSName()));
	defineConst(c, "ARCH", lValString(platformArchName()));
	if (lispCommonRootGame) lispCommonRootGame(c);
	return c;
}

void lispDefineID(const char *prefix, const char *name, int id) {
	char n[16] = {0};
	int k      = 0;
	for (const char *p = prefix; *p && k < 15; p++) n[k++] = *p;
	// Only the name is lowercased and has its whitespace turned into dashes: prefix "item-" and
	// name "Iron Ore" give item-iron-ore. Both share 15 characters, so identifiers that agree that
	// far become the same symbol.
	for (const char *p = name; *p && k < 15; p++) {
		unsigned char ch = (unsigned char)*p;
		n[k++]           = isspace(ch) ? '-' : (char)tolower(ch);
	}
	lVal *cell = lDefineClosureSym(lClosureIndex(clRoot), n);
	if (cell) cell->vList.car = lValInt(id);
}

// The form is built from its tail forward, so "f" and 3 give (f 3). If a record cannot be had, the
// later steps are skipped and the result is nil.
lVal *lispCallFuncI(const char *name, int i) {
	lVal *arg  = lValInt(i);
	lVal *tail = arg ? lCons(arg, nullptr) : nullptr;
	lVal *sym  = tail ? lValSym(name) : nullptr;
	lVal *form = sym ? lCons(sym, tail) : nullptr;
	return form ? lEval(clRoot, form) : nullptr;
}
