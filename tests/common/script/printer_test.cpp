// The printers: the float formatter, write and display forms of every type, cutting at the buffer end,
// and cyclic or very deep values that must neither loop nor crash.
#include "lumil_fixture.h"

#include <cstring>
#include <vector>

namespace {

// Trailing zeros are dropped down to one decimal, and negative zero keeps its sign.
TEST(Printer, FloatsHaveAtMostFiveDecimalsAndAtLeastOne) {
	const struct {
		float f;
		const char *text;
	} cases[] = {
		{1.5f, "1.5"}, {2.0f, "2.0"}, {0.1f, "0.1"}, {0.000001f, "0.0"}, {-0.5f, "-0.5"}, {100.0f, "100.0"},
		{3.14159f, "3.14159"}, {1.0f / 3.0f, "0.33333"}, {1e6f, "1000000.0"}, {-0.0f, "-0.0"}, {0.0f, "0.0"},
	};
	for (const auto &c : cases) {
		char buf[64];
		int n = bufPrintFloat(c.f, buf, sizeof(buf));
		EXPECT_STREQ(buf, c.text);
		EXPECT_EQ(n, (int)strlen(c.text));
	}
	char small[4];
	// Four bytes hold three characters and the NUL. The return value counts what was written,
	// unlike snprintf, which reports the length it would have needed.
	EXPECT_EQ(bufPrintFloat(123.5f, small, sizeof(small)), 3);
	EXPECT_STREQ(small, "123");
	EXPECT_EQ(bufPrintFloat(1.0f, small, 0), 0);
}

struct FormCase {
	const char *text;   // evaluated in a fresh root
	const char *written;
	const char *displayed;
};

// The two forms differ only for a string at the top level; one inside a list keeps its quotes in
// both. Writing escapes quotes, backslashes and newlines but leaves tabs and carriage returns raw,
// and printing stops at an embedded NUL. Only a quote form with an argument shrinks to the quote
// mark. An ω prints its bindings but not its body.
TEST(Printer, WriteAndDisplayFormsOfEveryKindOfValue) {
	const FormCase cases[] = {
		{"\"hi\"", "\"hi\"", "hi"},
		{"\"a\\\"b\"", "\"a\\\"b\"", "a\"b"},
		{"\"it\\'s\"", "\"it\\'s\"", "it's"},
		{"\"l1\\nl2\\tx\\r\\\\\"", "\"l1\\nl2\tx\r\\\\\"", "l1\nl2\tx\r\\"},
		{"\"ab\\0cd\"", "\"ab\"", "ab"},
		{"'(\"hi\" 1)", "(\"hi\" 1)", "(\"hi\" 1)"},
		{"'(a b)", "(a b)", "(a b)"},
		{"'(quote (a b))", "'(a b)", "'(a b)"},
		{"'(quote sym)", "'sym", "'sym"},
		{"'(quote)", "(quote)", "(quote)"},
		{"'(quote ())", "'()", "'()"},
		{"'()", "()", "()"},
		{"'(a #nil)", "(a )", "(a )"},
		{"3.14159", "3.14159", "3.14159"},
		{"-42", "-42", "-42"},
		{"#t", "#t", "#t"},
		{"#f", "#f", "#f"},
		{"#i", "#inf", "#inf"},
		{"(λ (a b) \"Adds\" (cat a b))", "(λ (a b) \"Adds\" (cat a b))", "(λ (a b) \"Adds\" (cat a b))"},
		{"(λ () 1)", "(λ () 1)", "(λ () 1)"},
		{"(δ (x) x)", "(δ (x) x)", "(δ (x) x)"},
		{"(ω (a 1 b 2))", "(ω ((a 1) (b 2)) )", "(ω ((a 1) (b 2)) )"},
		{"(ω (s \"x\") s)", "(ω ((s \"x\")) )", "(ω ((s \"x\")) )"},
		{"(ω ())", "(ω () )", "(ω () )"},
	};
	for (const FormCase &fc : cases) {
		SCOPED_TRACE(fc.text);
		lInit();
		clRoot  = lispCommonRoot();
		lVal *v = evalText(fc.text);
		EXPECT_EQ(writeStr(v), fc.written);
		EXPECT_EQ(displayStr(v), fc.displayed);
	}
}

// These values are built by hand because the reader has no literal that yields them directly.
TEST(Printer, ValuesWithoutReaderSyntax) {
	lInit();
	lVal *dotted = lCons(lValInt(1), lValInt(2));
	EXPECT_EQ(writeStr(dotted), "(1 . 2)");
	EXPECT_EQ(writeStr(lCons(lValSym("a"), lCons(lValInt(1), lValString("t")))), "(a 1 . \"t\")");
	// A nil element prints as nothing between its separators, which leaves two spaces.
	EXPECT_EQ(writeStr(lCons(lValSym("a"), lCons(nullptr, lCons(lValSym("b"), nullptr)))), "(a  b)");
	EXPECT_EQ(writeStr(lCons(nullptr, nullptr)), "()");
	EXPECT_EQ(writeStr(lValVec(1, 2.5f, -3)), "(vec 1.0 2.5 -3.0)");
	EXPECT_EQ(writeStr(nullptr), "");
	EXPECT_EQ(displayStr(nullptr), "");
	lVal *none = lValAlloc();
	EXPECT_EQ(writeStr(none), "#zzz");
	lVal *odd = lValInt(0);
	odd->type = 12;
	EXPECT_EQ(writeStr(odd), "");

	lVal *arr  = lValAlloc();
	arr->type  = LV_ARRAY;
	// lArrayOf finds the array through vIndex, so the index has to be stored before the slots are
	// filled.
	arr->vIndex = lArrayNew(3);
	lArrayOf(arr)->data[0] = lValInt(1);
	lArrayOf(arr)->data[1] = lValString("s");
	lArrayOf(arr)->data[2] = lCons(lValString("q"), nullptr);
	EXPECT_EQ(writeStr(arr), "#(1 \"s\" (\"q\"))");
	// Display shows a string directly in the array raw, but one in a nested list keeps its quotes.
	EXPECT_EQ(displayStr(arr), "#(1 s (\"q\"))");
	lVal *empty   = lValAlloc();
	empty->type   = LV_ARRAY;
	empty->vIndex = lArrayNew(0);
	EXPECT_EQ(writeStr(empty), "#()");

	lClosure *root = lispCommonRoot();
	// Despite its name, car holds the native bound to quote. Its printed number is its index, so
	// the expected text is built from the value and does not depend on the order of the natives.
	lVal *car      = lResolveSym(lClosureIndex(root), lValSym("quote"));
	ASSERT_EQ(car->type, LV_NATIVE_FUNC);
	EXPECT_EQ(writeStr(car), "#cfn_" + std::to_string(car->vIndex));
}

// lRead returns a list of forms, hence the lCar. Nothing is evaluated, so no root is needed.
TEST(Printer, WrittenStringsAndQuotedFormsReadBackUnchanged) {
	const char *texts[] = {"\"a\\\"b\"", "\"it\\'s\"", "'(a b)", "'sym", "(a (b \"c\\nd\") 1.5 #t)"};
	for (const char *t : texts) {
		SCOPED_TRACE(t);
		lInit();
		std::string once  = writeStr(lCar(lRead(t)));
		std::string twice = writeStr(lCar(lRead(once.c_str())));
		EXPECT_EQ(once, t);
		EXPECT_EQ(twice, once);
	}
}

TEST(Printer, OutputIsCutAtTheBufferEndAndStaysTerminated) {
	lInit();
	lVal *v          = lRead("(abc \"de\\\"f\" (λ (x) x) 1.5)");
	const std::string full = writeStr(v);
	// The sizes cover every cut point, including inside the escaped quote and between the two
	// bytes of λ, then the exact fit at full.size() + 1 and one byte to spare.
	for (size_t size = 1; size <= full.size() + 2; size++) {
		SCOPED_TRACE(size);
		// The eight extra bytes lie beyond the end given to the printer, so a write past it
		// changes a '#'.
		std::vector<char> buf(size + 8, '#');
		char *end = lSWriteVal(v, buf.data(), buf.data() + size);
		// One byte is reserved for the NUL: size 4 keeps three characters.
		size_t n  = std::min(size - 1, full.size());
		EXPECT_EQ(end, buf.data() + n);
		EXPECT_EQ(*end, 0);
		EXPECT_EQ(std::string(buf.data(), n), full.substr(0, n));
		for (size_t i = size; i < buf.size(); i++) EXPECT_EQ(buf[i], '#');
		// The display form can have another length, so only its bounds and terminator are checked.
		char *dend = lSDisplayVal(v, buf.data(), buf.data() + size);
		EXPECT_LT(dend, buf.data() + size);
		EXPECT_EQ(*dend, 0);
	}
	char one[1] = {'x'};
	EXPECT_EQ(lSWriteVal(v, one, one), one);   // an empty buffer takes nothing
}

TEST(Printer, CyclicAndVeryDeepValuesEnd) {
	lInit();
	std::vector<char> big(1 << 20);
	char *end = big.data() + big.size();

	lVal *ring = lRead("1 2 3");
	// The third pair now leads back to the first.
	lCdr(lCdr(ring))->vList.cdr = ring;
	// The returned end pointer closes the range for the string. Only the first seven characters
	// are compared, which leaves open how the printer ends a ring.
	EXPECT_EQ(std::string(big.data(), lSWriteVal(ring, big.data(), end)).substr(0, 7), "(1 2 3 ");

	// A ring of nils prints only separators; the cycle check ends it, not the buffer.
	lVal *nils = lCons(nullptr, nullptr);
	nils->vList.cdr = lCons(nullptr, nils);
	// A printer stopped by the buffer would return end - 1, where the terminator goes, so a
	// smaller pointer shows that it stopped earlier.
	EXPECT_LT(lSWriteVal(nils, big.data(), end), end - 1);

	// A closure whose binding list loops over elements that print nothing.
	lClosure *cl = lClosureNew(nullptr);
	lVal *node   = lCons(lValInt(5), nullptr);
	node->vList.cdr = node;
	cl->data        = node;
	lVal *lam       = lValAlloc();
	lam->type       = LV_LAMBDA;
	lam->vIndex     = lClosureIndex(cl);
	EXPECT_EQ(writeStr(lam), "(λ () )");

	lVal *self      = lCons(nullptr, nullptr);
	// The loop runs through the car, so each level is a nested call and the depth guard has to end
	// it.
	self->vList.car = self;   // ((((...
	testing::internal::CaptureStderr();
	// The buffer has room for about a million parentheses, so the 512 KiB stack runs short first.
	runOnSmallStack([&] { lSWriteVal(self, big.data(), end); });
	EXPECT_NE(testing::internal::GetCapturedStderr().find("native stack"), std::string::npos);
	// The abort must be over once the outermost print returns, or it would affect the next one.
	EXPECT_FALSE(lGuardAborted);
	testing::internal::CaptureStderr();
	char *e = lSWriteVal(self, big.data(), end);   // the main stack, whichever limit comes first
	testing::internal::GetCapturedStderr();
	EXPECT_LT(e, end);
	EXPECT_EQ(*e, 0);
}

} // namespace
