// Numeric natives: promotion, truncating division, wrapping and the inf value, bit operations, comparisons
// (incomparable cases included), conversions, rounding, vector parts and the random generator's sequence.
#include "lumil_fixture.h"

namespace {

// The strongest argument type decides the result: int, then float, then vector. A scalar is spread
// over the vector's parts, so 1.5 plus (1 2 3) gives (2.5 3.5 4.5). A bool counts as 1 beside an
// int, yet two bools add up to 0. Reading v again after an addition checks that operands are not
// changed in place.
TEST(Numbers, ArithmeticPromotesToTheStrongestType) {
	expectEvals({
		{"(+ 1 2.5)", "3.5"},
		{"(+ 1 \"2\")", "3"},
		{"(+ \"ab\" \"cd\")", "0"},
		{"(+)", "0"},
		{"(-)", "0"},
		{"(*)", "1"},
		{"(/)", "1"},
		{"(%)", "0"},
		{"(+ #t #t)", "0"},
		{"(+ #t 1)", "2"},
		{"(+ 1 'a)", "1"},
		{"(+ 1 #nil 2)", "3"},
		{"(- 5)", "-5"},
		{"(- 5.0)", "-5.0"},
		{"(- 10 1 2)", "7"},
		{"(* 2 3.5)", "7.0"},
		{"(+ 1 #inf)", "#inf"},
		{"(+ 1.5 (vec 1 2 3))", "(vec 2.5 3.5 4.5)"},
		{"(def v (vec 1 2 3)) (+ v (vec 1 1 1))", "(vec 2.0 3.0 4.0)"},
		{"(def v (vec 1 2 3)) (+ v (vec 1 1 1)) v", "(vec 1.0 2.0 3.0)"},
		{"(- (vec 1 2 3))", "(vec -1.0 -2.0 -3.0)"},
		{"(def x 4) (+ x x)", "8"},
	});
}

// A zero divisor gives #inf, which then survives the rest of the chain, as in (/ 10 0 5). The
// remainder takes the sign of the dividend: -7 is 3 × -2 - 1. Int results keep their low 32 bits,
// so 65536 × 65536 gives 0. The smallest int divided by -1 needs its own handling, because in C++
// that division overflows.
TEST(Numbers, DivisionTruncatesAndNothingTraps) {
	expectEvals({
		{"(/ 7 2)", "3"},
		{"(/ -7 2)", "-3"},
		{"(/ 1 0)", "#inf"},
		{"(/ 1.0 0.0)", "#inf"},
		{"(/ 1 0.0)", "#inf"},
		{"(/ 10 0 5)", "#inf"},
		{"(% -7 3)", "-1"},
		{"(% 7 -3)", "1"},
		{"(% 7.5 2)", "1.5"},
		{"(% 5 0)", "#inf"},
		{"(% 5.0 0)", "#inf"},
		{"(/ -2147483648 -1)", "-2147483648"},
		{"(% -2147483648 -1)", "0"},
		{"(+ 2147483647 1)", "-2147483648"},
		{"(* 65536 65536)", "0"},
		{"(- -2147483648 1)", "2147483647"},
		{"(- -2147483648)", "-2147483648"},
		{"(/ (vec 2 4 6) 2)", "(vec 1.0 2.0 3.0)"},
		{"(% (vec 5 6 7) 4)", "(vec 1.0 2.0 3.0)"},
	});
}

// Shift counts wrap at 32, so a shift by 33 moves by 1 and gives 2. A negative count shifts right
// and keeps the sign.
TEST(Numbers, BitOperations) {
	expectEvals({
		{"(logand 12 10)", "8"},
		{"(logior 12 10 1)", "15"},
		{"(logxor 12 10)", "6"},
		{"(logand)", "0"},
		{"(logand 7.9 3)", "3"},
		{"(lognot 0)", "-1"},
		{"(ash 1 4)", "16"},
		{"(ash -16 -2)", "-4"},
		{"(ash 5)", "5"},
		{"(ash 1 33)", "2"},
		{"(ash 1 31)", "-2147483648"},
	});
}

// Incomparable values answer #f in either direction, even against themselves, so > cannot be
// derived by negating <=. Strings compare over their full length: "a\0b" and "a\0c" differ only
// after the NUL, where a C string comparison would have stopped.
TEST(Numbers, ComparisonsAndIncomparableValues) {
	expectEvals({
		{"(< 1 2.5)", "#t"},
		{"(< 2 1)", "#f"},
		{"(<= 2 2)", "#t"},
		{"(>= 1 2)", "#f"},
		{"(> 3 2)", "#t"},
		{"(= 2 2.0)", "#t"},
		{"(eq? #t 1)", "#t"},
		{"(< \"abc\" \"abd\")", "#t"},
		{"(= \"abc\" \"abc\")", "#t"},
		{"(< \"ab\" \"abc\")", "#t"},
		{"(> \"abc\" \"ab\")", "#t"},
		{"(= \"a\\0b\" \"a\\0c\")", "#f"},
		{"(< \"a\\0b\" \"a\\0c\")", "#t"},
		{"(> \"a\\0\" \"a\")", "#t"},
		{"(< 1 #inf)", "#f"},
		{"(> 1 #inf)", "#f"},
		{"(= #inf #inf)", "#f"},
		{"(= (vec 1 1 1) (vec 1 1 1))", "#f"},
		{"(= 'a 'a)", "#f"},
		{"(= 1)", "#f"},
		{"(= 1 #nil)", "#f"},
		{"(< 1 (/ 0.0 0.0))", "#f"},
		{"(zero? 0)", "#t"},
		{"(zero? 0.0)", "#t"},
		{"(zero? #f)", "#t"},
		{"(zero? 1)", "#f"},
		{"(zero? #inf)", "#f"},
	});
}

// A float outside the int range saturates and NaN becomes 0, since the plain C++ cast is undefined
// for both. As a float, 10^39 is already infinite, so subtracting it from itself yields that NaN.
TEST(Numbers, Conversions) {
	expectEvals({
		{"(int 3.9)", "3"},
		{"(int -3.9)", "-3"},
		{"(int \"42abc\")", "42"},
		{"(int \"  -17\")", "-17"},
		{"(int \"x\")", "0"},
		{"(int #t)", "1"},
		{"(int (vec 2.5 1 1))", "2"},
		{"(int (pow 10.0 30))", "2147483647"},
		{"(int (- 0.0 (pow 10.0 39)))", "-2147483648"},
		{"(int (- (pow 10.0 39) (pow 10.0 39)))", "0"},
		{"(int (% 1.0 (vec 0 0 0)))", "0"},
		{"(float 2)", "2.0"},
		{"(float #t)", "0.0"},
		{"(float \"2.5x\")", "2.5"},
		{"(vec 1 2)", "(vec 1.0 2.0 2.0)"},
		{"(vec 3)", "(vec 3.0 3.0 3.0)"},
		{"(vec)", "(vec 0.0 0.0 0.0)"},
		{"(vec 1 (vec 4 5 6))", "(vec 4.0 5.0 6.0)"},
		{"(bool 0)", "#f"},
		{"(bool 0.0)", "#t"},
		{"(bool \"\")", "#t"},
		{"(bool #nil)", "#f"},
	});
}

// Halves round away from zero. The smallest int has no positive counterpart in 32 bits, so abs
// returns it unchanged.
TEST(Numbers, RoundingAndOneArgumentFunctions) {
	expectEvals({
		{"(round 2.5)", "3.0"},
		{"(round -2.5)", "-3.0"},
		{"(round 2.4)", "2.0"},
		{"(floor 3)", "3"},
		{"(floor -2.5)", "-3.0"},
		{"(ceil 2.1)", "3.0"},
		{"(floor)", "0.0"},
		{"(abs)", "0"},
		{"(abs -5)", "5"},
		{"(abs -2147483648)", "-2147483648"},
		{"(abs -2.5)", "2.5"},
		{"(abs (vec -1 2 -3))", "(vec 1.0 2.0 3.0)"},
		{"(abs \"-2\")", "2.0"},
		{"(abs 'a)", "0"},
		{"(sqrt 16)", "4.0"},
		{"(sqrt (vec 4 9 16))", "(vec 2.0 3.0 4.0)"},
		{"(pow 2 10)", "1024.0"},
		{"(pow (vec 2 3 4) 2)", "(vec 4.0 9.0 16.0)"},
		{"(vx (vec 1 2 3))", "1.0"},
		{"(vy (vec 1 2 3))", "2.0"},
		{"(vz (vec 1 2 3))", "3.0"},
		{"(vz 7)", "7.0"},
		{"(vx)", "0.0"},
		{"(int? (msecs))", "#t"},
	});
}

TEST(Numbers, TheRandomGeneratorFollowsItsSequence) {
	// state = state × 1103515245 + 12345, the low 32 bits rotated by 16.
	auto next = [](uint64_t &s) {
		// The 64-bit state is not cut to 32 bits; the low half of a product depends only on the
		// low halves of its factors, so the output is the same either way.
		s            = s * 1103515245u + 12345u;
		uint32_t low = (uint32_t)s;
		// From seed 1 the low bits are 0x41C67EA6, which become 0x7EA641C6, or 2124825030.
		return (low << 16) | (low >> 16);
	};
	uint64_t s   = 1;
	// Each declarator is evaluated before the next one, which fixes the order of the three draws.
	uint32_t r1  = next(s), r2 = next(s), r3 = next(s);
	std::string a = std::to_string((int32_t)r1), b = std::to_string((int32_t)r2);
	std::string c = std::to_string(r3 % 100);
	std::string text = "(random-seed 1) (def a (random)) (def b (random)) (def c (random 100)) (cat a \" \" b \" \" c)";
	// The cases hold bare pointers into temporary strings, which live until this whole call ends.
	// A negative limit is expected to act like no limit, so the sign of (random -5) must match
	// that of r1.
	expectEvals({
		{text.c_str(), ("\"" + a + " " + b + " " + c + "\"").c_str()},
		{"(random-seed 1) (def a (random)) (random-seed 1) (= a (random))", "#t"},
		{"(random-seed 7)", "7"},
		{"(random-seed 7) (random-seed)", "7"},
		{"(random-seed 2.5) (random-seed)", "0"},
		{"(random-seed 1) (< (random -5) 0)", ("#" + std::string((int32_t)r1 < 0 ? "t" : "f")).c_str()},
	});
	lInit();
	clRoot = lispCommonRoot();
	evalText("(random-seed 99)");
	// The seed is set once before the loop, so the calls draw successive values from one sequence.
	for (int i = 0; i < 200; i++) {
		lVal *v = evalText("(random 10)");
		ASSERT_EQ(v->type, LV_INT);
		// A signed remainder would fail here for draws with the top bit set, as -7 % 10 is -7 in
		// C++.
		ASSERT_GE(v->vInt, 0);
		ASSERT_LT(v->vInt, 10);
	}
}

} // namespace
