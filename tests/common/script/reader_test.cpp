// The reader: every literal form and the edge cases that matter, shown as text in and the write form of
// the list of forms out; reading never passes the end of the text.
#include "lumil_fixture.h"

#include <cstring>
#include <memory>

namespace {

// Reads from a buffer of exactly the text's bytes, without a NUL after them, so that a read past the end
// shows up under the address sanitizer.
std::string readExact(const std::string &text) {
	std::unique_ptr<char[]> buf(new char[text.size() ? text.size() : 1]);
	memcpy(buf.get(), text.data(), text.size());
	uint32_t i = lStringAlloc();
	lString *s = &lStringList[i];
	s->buf = s->data = buf.get();
	s->bufEnd        = buf.get() + text.size();
	std::string out  = writeStr(lReadString(s));
	EXPECT_LE(s->data, s->bufEnd);
	return out;
}

struct ReadCase {
	const char *text;
	const char *printed;
};

TEST(Reader, EveryFormReadsAsItsList) {
	const ReadCase cases[] = {
		{"", "()"},
		{"()", "(())"},
		{"  \t\n", "()"},
		{"(+ 1 2) (- 3)", "((+ 1 2) (- 3))"},
		{"'x", "('x)"},
		{"'(1 2)", "('(1 2))"},
		{"''a", "(''a)"},
		{"'()", "('())"},
		{"#(1 2 3)", "((arr 1 2 3))"},
		{"1,000_000", "(1000000)"},
		{"2147483648", "(-2147483648)"},
		{"-17", "(-17)"},
		{"-0.5", "(-0.5)"},
		{"3.", "(3.0)"},
		{"1.25", "(1.25)"},
		{"1.2.3", "(2.3)"},
		{"12abc", "(12 abc)"},
		{"1-2", "(1 -2)"},
		{"- -a +5 .5", "(- -a +5 .5)"},
		{"a(b x'y", "(a(b x'y)"},
		{"#xff #xFF #b101 #o17 #x", "(255 255 5 15 0)"},
		{"#FF01 #x1_0 #b1(", "(3841 16 1 ())"},   // the character after # is skipped
		{"#d-12 #d7", "(-12 7)"},
		{"#t #f #i", "(#t #f #inf)"},
		{"#true", "(#t rue)"},
		{"#inf", "(#inf nf)"},
		{"(a #nil b)", "((a b))"},
		{"(a b #nil)", "((a b ))"},
		{"#nil", "()"},
		{"(a ; note\n)", "((a ))"},
		{"; only a comment", "()"},
		{"abcdefghijklmnopqrst", "(abcdefghijklmno)"},
		{"\"a\\qb\"", "(\"ab\")"},
		{"\"a\\\"b\" \"c\\'d\" \"e\\\\f\"", "(\"a\\\"b\" \"c\\'d\" \"e\\\\f\")"},
		{"\"tab\\there\"", "(\"tab\there\")"},
		{"a) b", "(a)"},
		{"(a))) b", "((a))"},
		// The end of the text ends every form: no read goes past it.
		{"(1 (2 3", "((1 (2 3)))"},
		{"(a #n", "((a ))"},
		{"#n", "()"},
		{"#", "()"},
		{"(#", "(())"},
		{"#d", "(0)"},
		{"\"abc\\", "()"},
		{"\"abc", "()"},
		{"(a \"abc", "((a ))"},
		{"'", "(')"},
		{"-", "(-)"},
		{"'(", "('())"},
	};
	for (const ReadCase &rc : cases) {
		SCOPED_TRACE(rc.text);
		lInit();
		EXPECT_EQ(writeStr(lRead(rc.text)), rc.printed);
		EXPECT_EQ(readExact(rc.text), rc.printed);
	}
}

TEST(Reader, LiteralsHaveTheirTypes) {
	lInit();
	lVal *l = lRead("'5 \"x\\n\\t\\0y\" 3. 3 #t #i sym");
	const uint8_t types[] = {LV_PAIR, LV_STRING, LV_FLOAT, LV_INT, LV_BOOL, LV_INF, LV_SYM};
	for (uint8_t t : types) {
		ASSERT_TRUE(lIsPair(l));
		EXPECT_EQ(lCar(l)->type, t);
		l = lCdr(l);
	}
	lInit();
	lVal *q = lCar(lRead("'5"));
	EXPECT_EQ(lCar(lCdr(q))->type, LV_SYM);   // what a quote mark quotes is always a symbol
	lVal *s = lCar(lRead("\"x\\n\\t\\0y\""));
	EXPECT_EQ(lStringOf(s)->bufEnd - lStringOf(s)->buf, 5);   // the NUL from \0 counts
}

TEST(Reader, LongLiteralsAndTokensAreCutWhereTheyOverflow) {
	lInit();
	std::string ok = "\"" + std::string(4095, 'a') + "\"";
	lVal *s        = lCar(lRead(ok.c_str()));
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(lStringOf(s)->bufEnd - lStringOf(s)->buf, 4095);

	// The 4096th character ends the literal without a value; reading goes on inside it.
	std::string tooLong = "\"" + std::string(4096, 'a') + "b c\"";
	EXPECT_EQ(writeStr(lRead(tooLong.c_str())), "(b c\")");
	EXPECT_EQ(readExact(tooLong), "(b c\")");

	std::string token = std::string(4100, 'x');
	EXPECT_EQ(writeStr(lRead(token.c_str())), "(xxxxxxxxxxxxxxx xxxx)");
}

TEST(Reader, FullPoolsEndTheListAtTheFailedSlot) {
	lInit();
	while (lStringAlloc()) {}
	testing::internal::CaptureStderr();
	EXPECT_EQ(lRead("(a b)"), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "lString OOM\n");

	lInit();
	while (lValMax <= VAL_LAST - 4) lValAlloc();   // room for four values
	testing::internal::CaptureStderr();
	lVal *l = lRead("a b c d e");
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(writeStr(l), "(a b)");
	EXPECT_NE(err.find("lVal OOM\n"), std::string::npos);
}

TEST(Reader, DeepNestingStopsAtTheGuardInsteadOfCrashing) {
	const std::string deep(200000, '(');
	lInit();
	testing::internal::CaptureStderr();
	runOnSmallStack([&] {
		lVal *l = lRead(deep.c_str());
		EXPECT_NE(l, nullptr);
	});
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("native stack"), std::string::npos);
	EXPECT_FALSE(lGuardAborted);
	// On the main stack the value pool or the guard ends it, whichever comes first.
	lInit();
	testing::internal::CaptureStderr();
	EXPECT_NE(lRead(deep.c_str()), nullptr);
	testing::internal::GetCapturedStderr();
	lInit();
	EXPECT_EQ(writeStr(lRead("(a)")), "((a))");
}

TEST(Reader, ReadNativeReadsTheConcatenatedTextOfItsArguments) {
	const ReadCase cases[] = {
		{"(read \"(a b)\")", "(a b)"},
		{"(read \"1 2\")", "(1 2)"},
		{"(read \"\")", "()"},
		{"(read \"(cat \" 1 \")\")", "(cat 1)"},
		{"(def s \"'q\") (read s)", "'q"},
		{"(def s \"(a)\") (def f (λ () s)) (read f) (read f)", "(a)"},
		{"(read 5)", ""},
		{"(read)", ""},
	};
	for (const ReadCase &rc : cases) {
		SCOPED_TRACE(rc.text);
		lInit();
		clRoot = lispCommonRoot();
		EXPECT_EQ(evalWrite(rc.text), rc.printed);
	}
}

} // namespace
