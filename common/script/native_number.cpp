// Numeric natives: arithmetic with promotion over bool, int, float, vec and inf, bit operations, comparison,
// conversions, rounding, vector parts, the clock and the script's own random generator. Nothing traps:
// integers wrap, division and remainder by zero give inf.
#include "common/platform/clock.h"
#include "common/script/eval.h"
#include "common/script/natives.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The evaluated arguments of a variadic native: nil values left out, the walk stopped at a nil element.
// Natives recurse through the evaluator, so the part kept on the native stack is small.
struct ArgVals {
	// Up to six values need no heap allocation.
	static constexpr int SMALL = 6;
	lVal *small[SMALL];
	std::vector<lVal *> big;
	int n = 0;
	// The limit counts kept values, not forms: with limit 2 and forms yielding nil, 5 and 3, the
	// result holds 5 and 3. Forms after the limit is reached are not evaluated.
	ArgVals(lClosure *c, lVal *args, int limit = 1 << 30) {
		lCycle cyc;
		for (lVal *node = args; lIsPair(node) && n < limit && !cyc.seen(node); node = node->vList.cdr) {
			if (!node->vList.car) break;
			lVal *v = lEval(c, node->vList.car);
			if (!v) continue;
			if (n < SMALL) small[n] = v;
			else {
				// On the seventh value the first six are copied over, so big then holds the whole
				// sequence from index 0 and indexing never has to combine two stores.
				if (big.empty()) big.assign(small, small + SMALL);
				big.push_back(v);
			}
			n++;
		}
	}
	// Two values already evaluated, nils left out.
	ArgVals(lVal *x, lVal *y) {
		if (x) small[n++] = x;
		if (y) small[n++] = y;
	}
	// The test matches the switch in the constructor: big is filled exactly when n has passed
	// SMALL.
	lVal *operator[](int i) const { return n > SMALL ? big[(size_t)i] : small[i]; }
};

struct Vec3 {
	float x, y, z;
};

} // namespace

// The wider type wins, in the order inf, vec, float, int, bool. Other types yield to these, so a
// string with an int gives int and the text is then read as a number; two different types outside
// the order give LV_NONE.
static int promote2(int a, int b) {
	if (a == LV_INF || b == LV_INF) return LV_INF;
	if (a == LV_VEC || b == LV_VEC) return LV_VEC;
	if (a == LV_FLOAT || b == LV_FLOAT) return LV_FLOAT;
	if (a == LV_INT || b == LV_INT) return LV_INT;
	if (a == LV_BOOL || b == LV_BOOL) return LV_BOOL;
	return a == b ? a : LV_NONE;
}

// When first is given it stands before the values, so the loop starts at index 0; otherwise a[0]
// seeds the type and the loop starts at 1. No values and no first give LV_NONE.
static int promoteVals(const ArgVals &a, const lVal *first = nullptr) {
	int t = first ? int(first->type) : (a.n ? int(a[0]->type) : int(LV_NONE));
	for (int i = first ? 0 : 1; i < a.n; i++) t = promote2(t, a[i]->type);
	return t;
}

int lTypecastList(lVal *list) {
	lCycle cyc;
	int t      = LV_NONE;
	bool first = true;
	for (lVal *n = list; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
		lVal *v = n->vList.car;
		if (!v) break;
		// The first element sets the type directly. Promoting it against the initial LV_NONE would
		// turn a list of one string into LV_NONE.
		t     = first ? v->type : promote2(t, v->type);
		first = false;
	}
	return t;
}

// The decimal integer at the start of a text: whitespace, a sign, digits; wrapping like all script ints.
static int32_t textToInt(const char *p, const char *end) {
	while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) p++;
	bool neg = false;
	if (p < end && (*p == '-' || *p == '+')) neg = *p++ == '-';
	// Unsigned accumulation makes overflow wrap modulo 2^32 instead of being undefined: 4294967297
	// reads as 1.
	uint32_t n = 0;
	for (; p < end && *p >= '0' && *p <= '9'; p++) n = n * 10u + uint32_t(*p - '0');
	// Negating in unsigned lets -2147483648 through: n is 2147483648 and 0 - n has the same bits,
	// which is the smallest int.
	return (int32_t)(neg ? 0u - n : n);
}

// strtof needs a terminated text, while a script string is bounded by its end pointer. At most 63
// characters are copied, stopping early at a NUL, and anything after them is ignored.
static float textToFloat(const char *p, const char *end) {
	char tmp[64];
	size_t n = 0;
	for (; p < end && *p && n < sizeof(tmp) - 1; p++) tmp[n++] = *p;
	tmp[n] = 0;
	return strtof(tmp, nullptr);
}

// A vec counts as its x part, a string as the integer it starts with (12abc gives 12), and nil as
// 0.
int32_t lCastToInt(const lVal *v) {
	if (!v) return 0;
	switch (v->type) {
	case LV_INT: return v->vInt;
	case LV_BOOL: return v->vBool ? 1 : 0;
	case LV_FLOAT: return lFloatToInt(v->vFloat);
	case LV_VEC: return lFloatToInt(lVecOf(v)->x);
	case LV_STRING: {
		const lString *s = lStringOf(v);
		return s->buf ? textToInt(s->buf, s->bufEnd) : 0;
	}
	default: return 0;
	}
}

float lCastToFloat(const lVal *v) {
	if (!v) return 0.0f;
	switch (v->type) {
	case LV_FLOAT: return v->vFloat;
	// A float holds integers exactly only up to 2^24, so 16777217 becomes 16777216 here.
	case LV_INT: return (float)v->vInt;
	case LV_VEC: return lVecOf(v)->x;
	case LV_STRING: {
		const lString *s = lStringOf(v);
		return s->buf ? textToFloat(s->buf, s->bufEnd) : 0.0f;
	}
	default: return 0.0f;
	}
}

// A scalar is spread over all three parts, so 2 becomes (2, 2, 2) and multiplying a vec by 2
// scales it.
static Vec3 toVec(const lVal *v) {
	if (v && v->type == LV_VEC) {
		const lVec *p = lVecOf(v);
		return {p->x, p->y, p->z};
	}
	float f = lCastToFloat(v);
	return {f, f, f};
}

static lVal *vecVal(Vec3 v) { return lValVec(v.x, v.y, v.z); }

lVal *lCast(lClosure *c, lVal *list, int type) {
	switch (type) {
	case LV_NONE: return nullptr;
	// For these types no element conversion exists, so the caller gets the same list back, not a
	// copy.
	case LV_PAIR:
	case LV_LAMBDA:
	case LV_SYM:
	case LV_NATIVE_FUNC:
	case LV_ARRAY: return list;
	default: break;
	}
	lVal *head = nullptr, *tail = nullptr;
	lCycle cyc;
	for (lVal *n = list; lIsPair(n) && !cyc.seen(n); n = n->vList.cdr) {
		lVal *v = n->vList.car;
		// The conversion ends at the first nil element, so the new list can be shorter than the
		// source.
		if (!v) break;
		lVal *r = nullptr;
		switch (type) {
		case LV_BOOL: r = lValBool(lTruth(c, v)); break;
		case LV_INT: r = lValInt(lCastToInt(v)); break;
		case LV_FLOAT: r = lValFloat(lCastToFloat(v)); break;
		case LV_INF: r = lValInf(); break;
		case LV_VEC: r = vecVal(toVec(v)); break;
		case LV_STRING: r = lnfString(c, v); break;
		default: break;
		}
		lVal *node = lCons(r, nullptr);
		// When no pair can be had, the part converted so far is returned.
		if (!node) break;
		// Keeping the tail appends in source order without walking the new list each time.
		if (tail) tail->vList.cdr = node;
		else head = node;
		tail = node;
	}
	return head;
}

lVal *lnfString(lClosure *, lVal *v) {
	// Large enough for the longest %f output: the biggest float has 39 digits, and a sign, the
	// point and six decimals bring that to 47 characters.
	char tmp[64];
	if (!v) return lValString("");
	switch (v->type) {
	case LV_FLOAT: snprintf(tmp, sizeof(tmp), "%f", (double)v->vFloat); return lValString(tmp);
	case LV_INT: snprintf(tmp, sizeof(tmp), "%i", v->vInt); return lValString(tmp);
	// A string is returned as the same value, so a later change through either reference would
	// show in both.
	case LV_STRING: return v;
	default: return lValString("");
	}
}

// Arithmetic ---------------------------------------------------------------------------------------------

enum ArithOp { OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD };

// Add, subtract and multiply run on unsigned copies because signed overflow is undefined:
// 2147483647 + 1 wraps to -2147483648. When inf is set, the returned 0 is only a filler and the
// caller must give inf instead.
static int32_t intOp(ArithOp op, int32_t a, int32_t b, bool &inf) {
	uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
	switch (op) {
	case OP_ADD: return (int32_t)(ua + ub);
	case OP_SUB: return (int32_t)(ua - ub);
	case OP_MUL: return (int32_t)(ua * ub);
	case OP_DIV:
		if (b == 0) inf = true;
		else if (b == -1) return (int32_t)(0u - ua);   // INT_MIN / -1 stays INT_MIN
		else return a / b;
		return 0;
	case OP_MOD:
		if (b == 0) inf = true;
		else if (b == -1) return 0;
		else return a % b;
		return 0;
	}
	return 0;
}

static float floatOp(ArithOp op, float a, float b) {
	switch (op) {
	case OP_ADD: return a + b;
	case OP_SUB: return a - b;
	case OP_MUL: return a * b;
	case OP_DIV: return a / b;
	case OP_MOD: return fmodf(a, b);
	}
	return 0.0f;
}

static lVal *arithVals(const ArgVals &a, ArithOp op);

static lVal *arith(lClosure *c, lVal *args, ArithOp op) {
	// Two argument forms, the common case, evaluated as ArgVals would; two ints come to plain arithmetic.
	lVal *second = lIsPair(args) && args->vList.car ? args->vList.cdr : nullptr;
	// Exactly two forms are required, both non-nil, because a nil element would end the walk in
	// ArgVals. Anything else takes the general way.
	if (lIsPair(second) && second->vList.car && !second->vList.cdr) {
		// Separate statements fix the order, left before right; as arguments of one call the two
		// evaluations could run in either order.
		lVal *x = lEval(c, args->vList.car);
		lVal *y = lEval(c, second->vList.car);
		if (x && y && x->type == LV_INT && y->type == LV_INT) {
			bool inf    = false;
			int32_t acc = intOp(op, x->vInt, y->vInt, inf);
			return inf ? lValInf() : lValInt(acc);
		}
		// The values are passed on, not the forms, since evaluating the forms again would repeat
		// their side effects.
		return arithVals(ArgVals(x, y), op);
	}
	return arithVals(ArgVals(c, args), op);
}

// The result type is settled over all operands before any arithmetic, then the operands are folded
// from the left. So (/ 7 2 2.0) works in float throughout, 3.5 and then 1.75, rather than starting
// with the integer 7 / 2 = 3.
static lVal *arithVals(const ArgVals &a, ArithOp op) {
	// With nothing to fold the result is the operation's neutral start: (+) is 0 and (*) is 1.
	// Operands that all evaluated to nil end here too.
	if (a.n == 0) return lValInt(op == OP_MUL || op == OP_DIV ? 1 : 0);
	// (- x) is 0 minus x: the int 0 takes part in the promotion as the first operand.
	lVal zero{};
	zero.type        = LV_INT;
	bool negate      = op == OP_SUB && a.n == 1;
	// For (- 5) the fold starts at 0 and takes a[0] as its first right operand, giving -5. In the
	// other cases a[0] is the start, so (/ 5) is simply 5.
	const lVal *lhs  = negate ? &zero : a[0];
	int from         = negate ? 0 : 1;
	int t            = promoteVals(a, negate ? &zero : nullptr);
	switch (t) {
	case LV_INT: {
		int32_t acc = lCastToInt(lhs);
		bool inf    = false;
		for (int i = from; i < a.n; i++) {
			acc = intOp(op, acc, lCastToInt(a[i]), inf);
			// The first zero divisor settles the result; later operands cannot bring it back to a
			// number.
			if (inf) return lValInf();
		}
		return lValInt(acc);
	}
	case LV_FLOAT: {
		float acc = lCastToFloat(lhs);
		for (int i = from; i < a.n; i++) {
			float b = lCastToFloat(a[i]);
			// Written as a negated pair of comparisons so that a NaN divisor, which is neither
			// below nor above zero, gives inf as zero does.
			if ((op == OP_DIV || op == OP_MOD) && !(b < 0.0f || b > 0.0f)) return lValInf();
			acc = floatOp(op, acc, b);
		}
		return lValFloat(acc);
	}
	case LV_VEC: {
		Vec3 acc = toVec(lhs);
		for (int i = from; i < a.n; i++) {
			Vec3 b = toVec(a[i]);
			acc    = {floatOp(op, acc.x, b.x), floatOp(op, acc.y, b.y), floatOp(op, acc.z, b.z)};
		}
		return vecVal(acc);
	}
	case LV_INF: return lValInf();
	default: return lValInt(0);
	}
}

static lVal *lnfAdd(lClosure *c, lVal *a) { return arith(c, a, OP_ADD); }
static lVal *lnfSub(lClosure *c, lVal *a) { return arith(c, a, OP_SUB); }
static lVal *lnfMul(lClosure *c, lVal *a) { return arith(c, a, OP_MUL); }
static lVal *lnfDiv(lClosure *c, lVal *a) { return arith(c, a, OP_DIV); }
static lVal *lnfMod(lClosure *c, lVal *a) { return arith(c, a, OP_MOD); }

enum BitOp { BIT_AND, BIT_IOR, BIT_XOR };

// Folds from the left over values cast to int: 12 and 10 give 8 for and, 14 for or, 6 for xor. A
// single argument comes back as its int value.
static lVal *bits(lClosure *c, lVal *args, BitOp op) {
	ArgVals a(c, args);
	if (a.n == 0) return lValInt(0);
	int32_t acc = lCastToInt(a[0]);
	for (int i = 1; i < a.n; i++) {
		int32_t b = lCastToInt(a[i]);
		acc       = op == BIT_AND ? (acc & b) : op == BIT_IOR ? (acc | b) : (acc ^ b);
	}
	return lValInt(acc);
}

static lVal *lnfLogAnd(lClosure *c, lVal *a) { return bits(c, a, BIT_AND); }
static lVal *lnfLogIor(lClosure *c, lVal *a) { return bits(c, a, BIT_IOR); }
static lVal *lnfLogXor(lClosure *c, lVal *a) { return bits(c, a, BIT_XOR); }

static lVal *lnfLogNot(lClosure *c, lVal *args) { return lValInt(~lCastToInt(lEval(c, lCar(args)))); }

static lVal *lnfAsh(lClosure *c, lVal *args) {
	// Evaluation stops after two non-nil values.
	ArgVals v(c, args, 2);
	if (v.n == 0) return lValInt(0);
	int32_t a = lCastToInt(v[0]);
	if (v.n < 2) return lValInt(a);
	int32_t b = lCastToInt(v[1]);
	// Shifting the unsigned copy avoids signed overflow, and the mask keeps the count within 0 to
	// 31, since a shift by 32 or more is undefined. A count of 33 therefore shifts by 1.
	if (b > 0) return lValInt((int32_t)((uint32_t)a << (b & 31)));
	// A negative b shifts right, keeping the sign: (ash -8 -1) is -4. The count is negated in
	// unsigned because -INT_MIN does not fit an int; b = 0 shifts by nothing.
	return lValInt(a >> ((0u - (uint32_t)b) & 31));
}

// Comparison ---------------------------------------------------------------------------------------------

int lValCompareVals(const lVal *a, const lVal *b) {
	// The result 2 means the two cannot be ordered, and every comparison native turns it into #f,
	// equality included.
	if (!a || !b) return 2;
	if (a->type == LV_INF || a->type == LV_VEC || b->type == LV_INF || b->type == LV_VEC) return 2;
	if (a->type == LV_FLOAT || b->type == LV_FLOAT) {
		float x = lCastToFloat(a), y = lCastToFloat(b);
		if (x < y) return -1;
		return x > y ? 1 : 0;
	}
	// One int or bool is enough to compare as ints, so the text 10 equals the int 10 and #t equals
	// 1.
	if (a->type == LV_INT || a->type == LV_BOOL || b->type == LV_INT || b->type == LV_BOOL) {
		int32_t x = lCastToInt(a), y = lCastToInt(b);
		return x < y ? -1 : x > y ? 1 : 0;
	}
	if (a->type == LV_STRING && b->type == LV_STRING) {
		// Over the shorter of the two lengths only; an embedded NUL is a byte like any other.
		const lString *s = lStringOf(a), *t = lStringOf(b);
		size_t la = s->buf ? size_t(s->bufEnd - s->buf) : 0, lb = t->buf ? size_t(t->bufEnd - t->buf) : 0;
		size_t n = la < lb ? la : lb;
		// Skipping memcmp at length 0 keeps a null buffer from reaching it.
		int d    = n ? memcmp(s->buf, t->buf, n) : 0;
		if (d) return d < 0 ? -1 : 1;
		// With an equal common part the shorter text comes first: ab is less than abc.
		return la == lb ? 0 : la < lb ? -1 : 1;
	}
	return 2;
}

int lValCompare(lClosure *c, lVal *args) {
	if (!lIsPair(args) || !lIsPair(args->vList.cdr)) return 2;
	lVal *a = lEval(c, args->vList.car);
	lVal *b = lEval(c, args->vList.cdr->vList.car);
	// Gives what lValCompareVals would for two ints, without its other type tests. Comparing
	// instead of subtracting avoids overflow.
	if (a && b && a->type == LV_INT && b->type == LV_INT) return a->vInt < b->vInt ? -1 : a->vInt > b->vInt ? 1 : 0;
	return lValCompareVals(a, b);
}

static lVal *lnfLess(lClosure *c, lVal *a) { return lValBool(lValCompare(c, a) == -1); }
static lVal *lnfLessEqual(lClosure *c, lVal *a) {
	int r = lValCompare(c, a);
	// The accepted results are named one by one because 2 must fail; negating the greater test
	// would make values that cannot be ordered count as less or equal.
	return lValBool(r == -1 || r == 0);
}
static lVal *lnfEqual(lClosure *c, lVal *a) { return lValBool(lValCompare(c, a) == 0); }
static lVal *lnfGreaterEqual(lClosure *c, lVal *a) {
	int r = lValCompare(c, a);
	return lValBool(r == 0 || r == 1);
}
static lVal *lnfGreater(lClosure *c, lVal *a) { return lValBool(lValCompare(c, a) == 1); }

static lVal *lnfZero(lClosure *c, lVal *args) {
	lVal zero{};
	zero.type = LV_INT;
	// Goes through the ordinary comparison with int 0, so 0.0 and #f are zero too, while nil is
	// not.
	return lValBool(lValCompareVals(&zero, lEval(c, lCar(args))) == 0);
}

// Conversions --------------------------------------------------------------------------------------------

lVal *lnfInt(lClosure *c, lVal *args) { return lValInt(lCastToInt(lEval(c, lCar(args)))); }
lVal *lnfFloat(lClosure *c, lVal *args) { return lValFloat(lCastToFloat(lEval(c, lCar(args)))); }

lVal *lnfVec(lClosure *c, lVal *args) {
	float f[3] = {0, 0, 0};
	int n      = 0;
	lCycle cyc;
	for (lVal *node = args; lIsPair(node) && n < 3 && !cyc.seen(node); node = node->vList.cdr) {
		if (!node->vList.car) break;
		lVal *v = lEval(c, node->vList.car);
		if (!v) continue;
		// A vec argument is returned as it is, and any numbers collected before it are dropped.
		if (v->type == LV_VEC) return v;
		f[n++] = lCastToFloat(v);
	}
	// Missing parts repeat the last one given: (vec 1) is (1, 1, 1) and (vec 1 2) is (1, 2, 2).
	if (n == 1) f[1] = f[2] = f[0];
	else if (n == 2) f[2] = f[1];
	return lValVec(f[0], f[1], f[2]);
}

// One-argument functions ---------------------------------------------------------------------------------

enum UnOp { UN_ABS, UN_SQRT, UN_FLOOR, UN_CEIL, UN_ROUND };

static float unFloat(UnOp op, float f) {
	switch (op) {
	case UN_ABS: return fabsf(f);
	case UN_SQRT: return sqrtf(f);
	case UN_FLOOR: return floorf(f);
	case UN_CEIL: return ceilf(f);
	// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
	case UN_ROUND: return roundf(f);
	}
	return f;
}

// Only the first value is computed on, but all arguments are evaluated and take part in choosing
// the type: (abs 3 1.5) gives the float 3.0.
static lVal *unary(lClosure *c, lVal *args, UnOp op) {
	ArgVals a(c, args);
	if (a.n == 0) return op == UN_ABS || op == UN_SQRT ? lValInt(0) : lValFloat(0.0f);
	int t = promoteVals(a);
	// Text is read as a float so that its decimals count: the text 2.7 floors to 2.0.
	if (t == LV_STRING) t = LV_FLOAT;
	switch (t) {
	case LV_INT: {
		int32_t i = lCastToInt(a[0]);
		// A root is a float even for an int, so (sqrt 9) is 3.0; the rounding operations leave an
		// int as it is.
		if (op == UN_SQRT) return lValFloat(sqrtf((float)i));
		// The unsigned negation leaves INT_MIN at INT_MIN instead of overflowing.
		if (op == UN_ABS && i < 0) i = (int32_t)(0u - (uint32_t)i);
		return lValInt(i);
	}
	case LV_FLOAT: return lValFloat(unFloat(op, lCastToFloat(a[0])));
	case LV_VEC: {
		Vec3 v = toVec(a[0]);
		return lValVec(unFloat(op, v.x), unFloat(op, v.y), unFloat(op, v.z));
	}
	default: return lValInt(0);
	}
}

static lVal *lnfAbs(lClosure *c, lVal *a) { return unary(c, a, UN_ABS); }
static lVal *lnfSqrt(lClosure *c, lVal *a) { return unary(c, a, UN_SQRT); }
static lVal *lnfFloor(lClosure *c, lVal *a) { return unary(c, a, UN_FLOOR); }
static lVal *lnfCeil(lClosure *c, lVal *a) { return unary(c, a, UN_CEIL); }
static lVal *lnfRound(lClosure *c, lVal *a) { return unary(c, a, UN_ROUND); }

static lVal *lnfPow(lClosure *c, lVal *args) {
	ArgVals a(c, args);
	if (a.n < 2) return lValInt(0);
	int t = promoteVals(a);
	if (t == LV_STRING) t = LV_FLOAT;
	switch (t) {
	case LV_INT:
	// Two ints also give a float: (pow 2 10) is 1024.0.
	case LV_FLOAT: return lValFloat(powf(lCastToFloat(a[0]), lCastToFloat(a[1])));
	case LV_VEC: {
		Vec3 x = toVec(a[0]), y = toVec(a[1]);
		return lValVec(powf(x.x, y.x), powf(x.y, y.y), powf(x.z, y.z));
	}
	default: return lValInt(0);
	}
}

// Through toVec a plain number has three equal parts, so (vy 4) is 4.0.
static lVal *component(lClosure *c, lVal *args, int k) {
	lVal *v = lEval(c, lCar(args));
	if (!v) return lValFloat(0.0f);
	Vec3 p = toVec(v);
	return lValFloat(k == 0 ? p.x : k == 1 ? p.y : p.z);
}

static lVal *lnfVX(lClosure *c, lVal *a) { return component(c, a, 0); }
static lVal *lnfVY(lClosure *c, lVal *a) { return component(c, a, 1); }
static lVal *lnfVZ(lClosure *c, lVal *a) { return component(c, a, 2); }

// Time and random numbers --------------------------------------------------------------------------------

static lVal *lnfMsecs(lClosure *, lVal *) { return lValInt((int32_t)(uint32_t)(platformMonoNs() / 1000000)); }

static lVal *lnfRandom(lClosure *c, lVal *args) {
	// The state advances before the argument form runs, so a nested random call inside it draws
	// the next number, not this one.
	randomValueSeed = randomValueSeed * 1103515245u + 12345u;
	uint32_t low    = (uint32_t)randomValueSeed;
	// The lowest bits of this kind of generator repeat soonest. Swapping the halves moves the
	// better upper bits to where a remainder by a small n takes them from.
	uint32_t r      = (low << 16) | (low >> 16);
	lVal *nv        = lIsPair(args) ? lEval(c, args->vList.car) : nullptr;
	int32_t n       = nv ? lCastToInt(nv) : 0;
	// For positive n the result runs from 0 to n - 1. A negative n becomes a huge unsigned divisor
	// and leaves r unchanged; 0 must not get here, as it would divide by zero.
	if (n != 0) return lValInt((int32_t)(uint32_t)((uint64_t)r % (uint64_t)(int64_t)n));
	return lValInt((int32_t)r);
}

static lVal *lnfRandomSeed(lClosure *c, lVal *args) {
	// Without an argument the low 32 bits of the state are reported and the sequence is not
	// disturbed.
	if (!lIsPair(args) || !args->vList.car) return lValInt((int32_t)(uint32_t)randomValueSeed);
	lVal *v         = lEval(c, args->vList.car);
	// Anything but an int seeds with 0. The same seed starts the same sequence again.
	int32_t seed    = v && v->type == LV_INT ? v->vInt : 0;
	randomValueSeed = (uint64_t)(int64_t)seed;
	return lValInt(seed);
}

// Several names share one function, so eq?, eqv? and equal? all compare by value and none tests
// identity.
static constexpr lNativeSpec numberNatives[] = {
	{"+", "(...args)", "Addition", lnfAdd},
	{"add", "(...args)", "Addition", lnfAdd},
	{"-", "(...args)", "Substraction", lnfSub},
	{"sub", "(...args)", "Substraction", lnfSub},
	{"*", "(...args)", "Multiplication", lnfMul},
	{"mul", "(...args)", "Multiplication", lnfMul},
	{"/", "(...args)", "Division", lnfDiv},
	{"div", "(...args)", "Division", lnfDiv},
	{"%", "(...args)", "Modulo", lnfMod},
	{"mod", "(...args)", "Modulo", lnfMod},
	{"logand", "(...args)", "And all the arguments together", lnfLogAnd},
	{"logior", "(...args)", "Or all the arguments together", lnfLogIor},
	{"logxor", "(...args)", "Xor all the arguments together", lnfLogXor},
	{"lognot", "(a)", "Binary not of A", lnfLogNot},
	{"ash", "(a b)", "Shift A left bit B bits", lnfAsh},
	{"<", "(a b)", "#t if a < b", lnfLess},
	{"less?", "(a b)", "#t if a < b", lnfLess},
	{"<=", "(a b)", "#t if a <= b", lnfLessEqual},
	{"less-equal?", "(a b)", "#t if a <= b", lnfLessEqual},
	{"=", "(a b)", "#t if a == b", lnfEqual},
	{"eq?", "(a b)", "#t if a == b", lnfEqual},
	{"eqv?", "(a b)", "#t if a == b", lnfEqual},
	{"equal?", "(a b)", "#t if a == b", lnfEqual},
	{">=", "(a b)", "#t if a >= b", lnfGreaterEqual},
	{"greater-equal?", "(a b)", "#t if a >= b", lnfGreaterEqual},
	{">", "(a b)", "#t if a > b", lnfGreater},
	{"greater?", "(a b)", "#t if a > b", lnfGreater},
	{"zero?", "(a)", "#t if a is 0", lnfZero},
	{"bool", "(a)", "Casts a to bool", lnfBool},
	{"int", "(a)", "Casts a to int", lnfInt},
	{"float", "(a)", "Casts a to float", lnfFloat},
	{"vec", "(a)", "Casts a to vec", lnfVec},
	{"abs", "(a)", "Returns the absolute value of a", lnfAbs},
	{"pow", "(a b)", "Returns a raised to the power of b", lnfPow},
	{"sqrt", "(a)", "Returns the squareroot of a", lnfSqrt},
	{"floor", "(a)", "Rounds a down", lnfFloor},
	{"ceil", "(a)", "Rounds a up", lnfCeil},
	{"round", "(a)", "Rounds a", lnfRound},
	{"vx", "(v)", "Returns x part of vector v", lnfVX},
	{"vy", "(v)", "Returns x part of vector v", lnfVY},
	{"vz", "(v)", "Returns x part of vector v", lnfVZ},
	{"msecs", "()", "Returns monotonic msecs", lnfMsecs},
	{"random", "(&n)", "Retur a random value from 0 to &N, if &N is #nil then return a random value up to INT_MAX", lnfRandom},
	{"random-seed", "(seed)", "Sets the RNG Seed to SEED", lnfRandomSeed},
};

// The span points into the static table, so it stays valid for the whole run.
std::span<const lNativeSpec> lnfNumberNatives() { return numberNatives; }
