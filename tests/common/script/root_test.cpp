// The root closure: registration order and replacement of natives, their constant bit and documentation,
// the constants, identifiers for game tables, and calls by name.
#include "lumil_fixture.h"

#include "common/script/natives.h"

#include <cstring>
#include <vector>

namespace {

// Walks the closure's binding list from head to tail and writes the symbol in the car of each
// binding. The result therefore shows the order of the list as well as its names, and a closure
// without bindings gives an empty vector.
std::vector<std::string> rootNames(lClosure *c) {
	std::vector<std::string> names;
	for (lVal *n = c->data; lIsPair(n); n = n->vList.cdr) names.push_back(writeStr(lCar(n->vList.car)));
	return names;
}

// Compares the complete list, so a binding that is added, dropped, renamed or moved fails here.
// Names appear as symbols store them, cut to 15 characters: "except-last-pair" has 16 and is
// listed as "except-last-pai".
TEST(Root, BindingsFollowTheFixedOrder) {
	lInit();
	clRoot = lispCommonRoot();
	// The core natives in their fixed order, the constants, the language library's definitions in its
	// order, then the system constants.
	std::vector<std::string> expected = {
		"+", "add", "-", "sub", "*", "mul", "/", "div", "%", "mod", "logand", "logior", "logxor", "lognot", "ash",
		"<", "less?", "<=", "less-equal?", "=", "eq?", "eqv?", "equal?", ">=", "greater-equal?", ">", "greater?",
		"zero?", "int?", "float?", "vec?", "bool?", "boolean?", "nil?", "inf?", "pair?", "string?", "lambda?",
		"native?", "and", "or", "not", "bool", "int", "float", "vec", "str", "cat", "str-len", "str-up", "str-down",
		"str-capitalize", "substr", "str->sym", "sym->str", "ansi-reset", "ansi-fg", "br", "arr-length", "arr-ref",
		"arr-set!", "arr-new", "arr", "car", "cdr", "cons", "set-car!", "set-cdr!", "apply", "eval", "read",
		"resolve", "match-sym", "mem", "mem-count", "λ", "lambda", "δ", "dynamic", "ω", "object", "cl", "cl-lambda",
		"cl-text", "cl-data", "symbol-table", "symbol-count", "if", "cond", "def", "define", "undefine!", "let",
		"begin", "quote", "set!", "last-pair", "abs", "pow", "sqrt", "floor", "ceil", "round", "vx", "vy", "vz",
		"msecs", "random", "random-seed", "π", "PI",
		"ansi-wrap", "ansi-black", "ansi-dark-red", "ansi-darkgreen", "ansi-brown", "ansi-dark-blue", "ansi-purple",
		"ansi-teal", "ansi-dgrey", "ansi-grey", "ansi-red", "ansi-green", "ansi-yellow", "ansi-blue", "ansi-pink",
		"ansi-cyan", "ansi-white", "yield-queue", "yield", "yield-try", "yield-run-iter", "yield-run", "timeout",
		"event-bind", "event-clear", "event-fire-iter", "event-fire", "cddr", "cadr", "caddr", "except-last-pai",
		"make-list", "reduce", "list-ref", "++", "--", "reverse", "list-length", "length", "filter", "map",
		"append-iter", "append", "sublist", "list-head", "list-tail", "member", "delete", "arg-list", "describe",
		"display", "newline", "list", "when", "unless", "arr-fill!", "min-iter", "min", "max-iter", "max", "lognand",
		"number?", "empty?", "last?", "pos?", "neg?", "ineq?", "there-exists?", "for-all?", "odd?", "even?",
		"procedure?", "OS", "ARCH",
	};
	EXPECT_EQ(rootNames(clRoot), expected);
	EXPECT_TRUE(clRoot->flags & LF_ROOT);
	// Index 0 is what an exhausted pool returns, so it never names a real closure, and the root
	// has no parent.
	EXPECT_EQ(clRoot->parent, 0);
}

TEST(Root, NativesAreConstantsWithTheirDescriptionAndDocumentation) {
	lInit();
	clRoot = lispCommonRoot();
	// The documentation is a pair. Its car is the argument text read as a list of forms, so "(v)"
	// becomes ((v)), and its cdr is the description.
	const struct {
		const char *name, *doc;
	} cases[] = {
		{"quote", "(((v)) . \"Returns v as is without evaluating\")"},
		{"λ", "(((args ...body)) . \"Creates a new lambda\")"},
		{"read", "(((s)) . \"Reads and Parses the S-Expression in S \")"},
		{"arr-set!", "(((a i &...v)) . \"Sets array valus at position i to v\")"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		lVal *v = lResolveSym(lClosureIndex(clRoot), lValSym(c.name));
		ASSERT_EQ(v->type, LV_NATIVE_FUNC);
		EXPECT_TRUE(v->flags & LF_CONST);
		EXPECT_EQ(writeStr(lNFuncOf(v)->doc), c.doc);
	}
	auto fnOf = [](const char *name) { return lNFuncOf(lResolveSym(lClosureIndex(clRoot), lValSym(name)))->fn; };
	// Aliases are separate bindings to one C++ function, so the function pointers are compared and
	// not the values.
	EXPECT_EQ(fnOf("λ"), fnOf("lambda"));
	EXPECT_EQ(fnOf("def"), fnOf("define"));
	EXPECT_NE(fnOf("λ"), fnOf("δ"));
	// A def at the root cannot replace a constant, so quote still works as the native afterwards.
	EXPECT_EQ(evalWrite("(def quote 1) (quote x)"), "x");
	// Inside a lambda the def binds in the call's own closure, where the name may shadow the
	// root's constant.
	EXPECT_EQ(evalWrite("((λ () (def quote 1) quote))"), "1");
	EXPECT_EQ(writeStr(lResolveSym(lClosureIndex(clRoot), lValSym("ARCH"))), "\"x86_64\"");
}

// Goes the other way from the order test, from the native tables to the root. Comparing the
// function pointers also catches a name that exists but is bound to another table's function.
TEST(Root, EveryNativeOfEveryGroupHasItsPlaceInTheOrder) {
	lInit();
	clRoot = lispCommonRoot();
	for (auto group : {lnfClosureNatives, lnfReaderNatives, lnfStringNatives, lnfArrayNatives, lnfNumberNatives,
	                   lnfControlNatives, lnfMetaNatives}) {
		for (const lNativeSpec &s : group()) {
			SCOPED_TRACE(s.name);
			lVal *v = lResolveSym(lClosureIndex(clRoot), lValSym(s.name));
			ASSERT_EQ(v->type, LV_NATIVE_FUNC);
			EXPECT_EQ(lNFuncOf(v)->fn, s.fn);
		}
	}
}

// Ignores its closure and arguments, so a result of 42 can only come from the replacement; the
// original cat would have joined 1 and 2.
lVal *answer(lClosure *, lVal *) { return lValInt(42); }

TEST(Root, AddingANativeAgainReplacesItAndFailuresAreReported) {
	lInit();
	clRoot = lispCommonRoot();
	size_t count = rootNames(clRoot).size();
	// The constant bit stops a def but not lAddNativeFunc, which rebinds the name without adding a
	// second entry.
	lAddNativeFunc(clRoot, "cat", "()", "Answers", answer);
	EXPECT_EQ(evalWrite("(cat 1 2)"), "42");
	EXPECT_EQ(rootNames(clRoot).size(), count);
	lVal *v = lResolveSym(lClosureIndex(clRoot), lValSym("cat"));
	EXPECT_EQ(writeStr(lNFuncOf(v)->doc), "((()) . \"Answers\")");

	testing::internal::CaptureStderr();
	// Without a closure nothing can be bound, and the failure is only reported on stderr. The
	// message carries the name cut to 15 characters.
	lAddNativeFunc(nullptr, "a-name-over-fifteen", "()", "", answer);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error adding NFunc a-name-over-fif\n");

	testing::internal::CaptureStderr();
	// Uses up the native pool. The last, failing call prints the pool's message too, so it is
	// captured and thrown away here; the next capture then holds only what lAddNativeFunc causes.
	while (lNFuncAlloc()) {}
	testing::internal::GetCapturedStderr();
	testing::internal::CaptureStderr();
	lAddNativeFunc(clRoot, "quote", "(v)", "", answer);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "lNFunc OOM\n");
	// A replacement that fails for lack of a slot does not keep the old native: the name resolves
	// to nothing afterwards.
	EXPECT_EQ(lResolveSym(lClosureIndex(clRoot), lValSym("quote")), nullptr);
}

// The identifier is the prefix plus the name in lower case, with spaces and tabs turned into
// dashes, cut to 15 characters in total. "m-" and "A Very Long Mesh Name" thus give
// m-a-very-long-m, so long names that differ only near their end share one identifier.
TEST(Root, IdentifiersForGameTables) {
	lInit();
	clRoot = lispCommonRoot();
	lispDefineID("i-", "Spruce Log", 7);
	lispDefineID("m-", "A Very Long Mesh Name", 9);
	lispDefineID("i-", "Dirt\tBlock", 3);
	EXPECT_EQ(evalWrite("i-spruce-log"), "7");
	EXPECT_EQ(evalWrite("m-a-very-long-m"), "9");
	EXPECT_EQ(evalWrite("i-dirt-block"), "3");
	lispDefineID("i-", "spruce log", 8);   // overwritten, never a constant
	EXPECT_EQ(evalWrite("i-spruce-log"), "8");
	EXPECT_EQ(evalWrite("(def i-spruce-log 1) i-spruce-log"), "1");
}

TEST(Root, CallingAScriptFunctionByName) {
	lInit();
	clRoot = lispCommonRoot();
	evalText("(def twice (λ (x) (cat x x))) (def a-long-function (λ (x) x))");
	EXPECT_EQ(writeStr(lispCallFuncI("twice", 3)), "\"33\"");
	// Both names are cut to the same 15 characters, "a-long-function", so the longer one finds the
	// definition.
	EXPECT_EQ(writeStr(lispCallFuncI("a-long-function-name", -5)), "-5");
	// An unknown name is no error: the call comes back as an unevaluated list.
	EXPECT_EQ(writeStr(lispCallFuncI("missing", 1)), "(missing 1)");
}

void gameSteps(lClosure *root) { lDefineVal(root, "game-step", lValInt(1)); }

TEST(Root, TheGameStepsRunAfterTheCoreOnes) {
	lInit();
	// The hook is a global that lispCommonRoot calls, so it must be set before the root is built.
	// It is cleared straight after, since a later test in this process would otherwise get the
	// extra binding and fail its comparison of the order.
	lispCommonRootGame = gameSteps;
	clRoot             = lispCommonRoot();
	lispCommonRootGame = nullptr;
	std::vector<std::string> names = rootNames(clRoot);
	// Stops the test before names.size() - 2 could wrap around on a shorter list.
	ASSERT_GE(names.size(), 2u);
	EXPECT_EQ(names[names.size() - 2], "ARCH");
	EXPECT_EQ(names.back(), "game-step");
}

} // namespace
