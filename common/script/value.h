// Lumil values and the six fixed pools they live in: records, allocation and release, constructors, copying.
// Everything of the language is a pool record; only string texts and array element vectors live on the heap.
#pragma once
#include "common/script/guard.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Flag bits. Values use MARK, ROOT and CONST; closures ALLOCATED, ROOT, DYNAMIC, OBJECT, LAMBDA, BOUNDARY and
// MARK; strings HEAP, ROOT and MARK. ALLOCATED also tells that a string, array, vec or native record is in
// use, so every pool can be walked by a sweep. LAMBDA marks the closure of a lexical λ, the parent of its call
// frames, whose list the evaluator's lookup caches describe (eval.cpp). BOUNDARY marks a closure that text
// from outside is evaluated in: set!, undefine!, cl and cl-lambda started in it or below it go no higher, so
// that text can change no binding above it.
enum : uint16_t {
	LF_MARK      = 0x01,
	LF_DYNAMIC   = 0x02,
	LF_ROOT      = 0x04,
	LF_CONST     = 0x08,
	LF_HEAP      = 0x10,
	LF_OBJECT    = 0x20,
	LF_ALLOCATED = 0x40,
	LF_LAMBDA    = 0x80,
	LF_BOUNDARY  = 0x100,
};

enum lValType : uint8_t {
	LV_NONE        = 0,
	LV_BOOL        = 1,
	LV_PAIR        = 2,
	LV_LAMBDA      = 3,
	LV_INT         = 4,
	LV_FLOAT       = 5,
	LV_VEC         = 6,
	LV_STRING      = 7,
	LV_SYM         = 8,
	LV_NATIVE_FUNC = 9,
	LV_INF         = 10,
	LV_ARRAY       = 11,
};

struct lVal;
struct lClosure;
typedef lVal *(*lNFuncPtr)(lClosure *c, lVal *args);

// 24 bytes: flags, type, then two 8-byte payloads (A and B). A symbol's name fills both payloads. The six
// bytes between type and the payloads hold the evaluator's lookup memo for a symbol (eval.cpp); they are
// zero in a new record and mean nothing for other types.
struct lVal {
	uint8_t flags;
	uint8_t type;
	uint16_t memoCell;
	uint32_t memoTag;
	union {
		struct {
			lVal *car;   // payload A
			lVal *cdr;   // payload B
		} vList;
		char vSym[16];       // NUL-padded name, at most 15 characters
		int32_t vInt;
		float vFloat;
		uint8_t vBool;
		uint32_t vIndex;     // pool index of a vec, string, native, array or closure (lambda)
		uint32_t nextFree;   // free-list link while the record is free
	};
};
static_assert(sizeof(lVal) == 24);

struct lClosure {
	lVal *data;   // binding list: ((sym . (value . nil)) ...)
	lVal *text;   // body forms
	uint16_t parent;
	union {
		uint16_t nextFree;   // while free
		uint16_t seal;       // while in use: the evaluator's seal of a call frame (eval.cpp), 0 for none
	};
	uint16_t flags;
	uint16_t refCount;   // closures made below this one; read only when a call frame ends
};

struct lString {
	const char *buf;
	const char *data;   // read position while the reader consumes the string, else buf
	const char *bufEnd;
	uint16_t nextFree;
	uint16_t flags;
};

struct lArray {
	lVal **data;
	int32_t length;
	uint8_t flags;
	int32_t nextFree;
};

struct lVec {
	float x, y, z;
	uint16_t nextFree;
	uint16_t flags;
};

struct lNFunc {
	lNFuncPtr fn;
	lVal *doc;   // (argument description . documentation string)
	uint16_t flags;
	uint16_t nextFree;
};

// Pool sizes, the last index the bump mark hands out, and the mask applied to every index read from a payload.
constexpr uint32_t VAL_MAX = 65536, VAL_LAST = 65534, VAL_MASK = 0xFFFF;
constexpr uint32_t CLO_MAX = 16384, CLO_LAST = 16382, CLO_MASK = 0x3FFF;
constexpr uint32_t STR_MAX = 4096, STR_LAST = 4095, STR_MASK = 0xFFF;
constexpr uint32_t ARR_MAX = 4096, ARR_LAST = 4094, ARR_MASK = 0xFFF;
constexpr uint32_t VEC_MAX = 4096, VEC_LAST = 4094, VEC_MASK = 0xFFF;
constexpr uint32_t NFN_MAX = 1024, NFN_LAST = 1022, NFN_MASK = 0x3FF;

extern lVal lValList[VAL_MAX];
extern lClosure lClosureList[CLO_MAX];
extern lString lStringList[STR_MAX];
extern lArray lArrayList[ARR_MAX];
extern lVec lVecList[VEC_MAX];
extern lNFunc lNFuncList[NFN_MAX];
extern uint32_t lValFFree, lValMax, lValActive;
extern uint32_t lClosureFFree, lClosureMax, lClosureActive;
extern uint32_t lStringFFree, lStringMax, lStringActive;
extern uint32_t lArrayFFree, lArrayMax, lArrayActive;
extern uint32_t lVecFFree, lVecMax, lVecActive;
extern uint32_t lNFuncFFree, lNFuncMax, lNFuncActive;

extern char symQuote[16];   // "quote", for the reader's quote mark and the printers
extern char symArr[16];     // "arr", for the reader's #( form
extern uint64_t randomValueSeed;
extern uint32_t lGCRuns;
extern uint32_t lInitRuns;   // bumped by every lInit: a host holding records can tell they are gone

// Start-up, also the reset tests use: releases every heap buffer of the previous state and empties the pools.
void lInit();
void lPrintError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The allocation and release steps every evaluation takes many times are inline below.
inline lVal *lValAlloc();
inline void lValFree(lVal *v);
inline lVal *lValInt(int32_t i);
inline lVal *lValFloat(float f);
inline lVal *lValBool(int b);
lVal *lValInf();
lVal *lValSym(const char *name);
lVal *lValSymS(const char name[16]);   // from a full 16-byte name
lVal *lValVec(float x, float y, float z);
lVal *lValString(const char *text);
lVal *lValStringLen(const char *bytes, size_t len);
inline lVal *lCons(lVal *car, lVal *cdr);
// Copies src's record (flags included) into dst; strings get their own text, pairs are copied deeply, every
// other type shares its record. When a pool runs out dst is released and the result is nil.
lVal *lValCopy(lVal *dst, lVal *src);
lVal *lValDup(lVal *v);

inline uint32_t lClosureAlloc();   // index or 0; the record is marked LF_ALLOCATED
inline void lClosureFree(uint32_t i);
inline lClosure *lClosureNew(lClosure *parent);   // parent's refCount +1; nullptr when the pool is full
lClosure *lClosureNewRoot();
uint32_t lStringAlloc();
void lStringFree(uint32_t i);
uint32_t lStringNew(const char *bytes, size_t len);   // heap copy with a NUL after it, LF_HEAP
uint32_t lArrayAlloc();
void lArrayFree(uint32_t i);
uint32_t lArrayNew(int32_t length);   // zero-filled elements
uint32_t lVecAlloc();
void lVecFree(uint32_t i);
uint32_t lNFuncAlloc();
void lNFuncFree(uint32_t i);

// Index <-> record. Index 0 means no record.
inline lClosure *lClosureAt(uint32_t i) { i &= CLO_MASK; return i ? &lClosureList[i] : nullptr; }
inline uint32_t lClosureIndex(const lClosure *c) { return c ? uint32_t(c - lClosureList) : 0; }
inline lClosure *lClosureOf(const lVal *v) { return lClosureAt(v->vIndex); }
inline lString *lStringOf(const lVal *v) { return &lStringList[v->vIndex & STR_MASK]; }
inline lArray *lArrayOf(const lVal *v) { return &lArrayList[v->vIndex & ARR_MASK]; }
inline lVec *lVecOf(const lVal *v) { return &lVecList[v->vIndex & VEC_MASK]; }
inline lNFunc *lNFuncOf(const lVal *v) { return &lNFuncList[v->vIndex & NFN_MASK]; }
inline uint32_t lValIndex(const lVal *v) { return v ? uint32_t(v - lValList) : 0; }

inline bool lIsPair(const lVal *v) { return v && v->type == LV_PAIR; }
inline bool lIsSym(const lVal *v) { return v && v->type == LV_SYM; }
inline lVal *lCar(const lVal *v) { return lIsPair(v) ? v->vList.car : nullptr; }
inline lVal *lCdr(const lVal *v) { return lIsPair(v) ? v->vList.cdr : nullptr; }
inline bool lIsConst(const lVal *v) { return v && (v->flags & LF_CONST); }
// Symbols are the same symbol when all 16 bytes of their names agree.
inline bool lSymEq(const lVal *sym, const char name[16]) {
	uint64_t a[2], b[2];
	memcpy(a, sym->vSym, 16);
	memcpy(b, name, 16);
	return a[0] == b[0] && a[1] == b[1];
}
void lSymName(char out[16], const char *name);   // NUL-padded copy of at most 15 characters

// Brent's cycle check for walks over lists that scripts can make cyclic: seen() is true once the walk
// returns to a node it has passed, so no walk loops forever.
struct lCycle {
	const lVal *saved = nullptr;
	uint32_t power = 1, len = 0;
	bool seen(const lVal *p) {
		if (p == saved) return true;
		if (++len == power) {
			saved = p;
			power <<= 1;
			len = 0;
		}
		return false;
	}
};

// Set by every record taken from any pool, cleared by a collection: whether collecting now could give
// anything back.
extern bool lPoolTaken;
uint32_t lPoolFull(const char *oom);   // prints the pool's message and ends the running evaluation; 0

// The one place every record of every pool is taken, so an allocation budget belongs here.
// next(i) reads the free-list link of free slot i.
template <class Next>
__attribute__((always_inline)) inline uint32_t lPoolTake(uint32_t &ffree, uint32_t &max, uint32_t &active, uint32_t last, Next next,
                                                         const char *oom) {
	if (__builtin_expect(lBudgetOn, 0)) {
		if (lBudgetAllocs == 0) {
			lBudgetSpent();
			return 0;
		}
		lBudgetAllocs--;
	}
	uint32_t i;
	if (ffree != 0) {
		i     = ffree;
		ffree = next(i);
	} else if (__builtin_expect(max <= last, 1)) {
		i = max++;
	} else {
		return lPoolFull(oom);
	}
	active++;
	lPoolTaken = true;
	return i;
}

// Three plain stores: what memset of a record comes to, which the compiler does not always see.
inline void lValZero(lVal *v) {
	uint64_t *w = reinterpret_cast<uint64_t *>(v);
	w[0] = w[1] = w[2] = 0;
}

__attribute__((always_inline)) inline lVal *lValAlloc() {
	uint32_t i = lPoolTake(lValFFree, lValMax, lValActive, VAL_LAST, [](uint32_t j) { return lValList[j].nextFree & VAL_MASK; },
	                       "lVal OOM\n");
	if (!i) return nullptr;
	lVal *v = &lValList[i];
	lValZero(v);
	return v;
}

inline void lValFree(lVal *v) {
	if (!v || v->type == LV_NONE) return;
	if (v->type == LV_LAMBDA) {
		lClosure *c = lClosureOf(v);
		if (c && c->refCount) c->refCount--;
	}
	lValActive--;
	v->type     = LV_NONE;
	v->nextFree = lValFFree;
	lValFFree   = lValIndex(v);
}

__attribute__((always_inline)) inline lVal *lValInt(int32_t i) {
	lVal *v = lValAlloc();
	if (v) {
		v->type = LV_INT;
		v->vInt = i;
	}
	return v;
}

__attribute__((always_inline)) inline lVal *lValFloat(float f) {
	lVal *v = lValAlloc();
	if (v) {
		v->type   = LV_FLOAT;
		v->vFloat = f;
	}
	return v;
}

__attribute__((always_inline)) inline lVal *lValBool(int b) {
	lVal *v = lValAlloc();
	if (v) {
		v->type  = LV_BOOL;
		v->vBool = (uint8_t)b;
	}
	return v;
}

__attribute__((always_inline)) inline lVal *lCons(lVal *car, lVal *cdr) {
	lVal *v = lValAlloc();
	if (v) {
		v->type      = LV_PAIR;
		v->vList.car = car;
		v->vList.cdr = cdr;
	}
	return v;
}

void lBindingsChanged();   // eval.h

inline uint32_t lClosureAlloc() {
	uint32_t i = lPoolTake(lClosureFFree, lClosureMax, lClosureActive, CLO_LAST,
	                       [](uint32_t j) { return uint32_t(lClosureList[j].nextFree & CLO_MASK); }, "lClosure OOM\n");
	if (!i) return 0;
	memset(&lClosureList[i], 0, sizeof(lClosure));
	lClosureList[i].flags = LF_ALLOCATED;
	return i;
}

inline void lClosureFree(uint32_t i) {
	i &= CLO_MASK;
	lClosure *c = &lClosureList[i];
	if (!i || !(c->flags & LF_ALLOCATED)) return;
	if (c->flags & LF_LAMBDA) lBindingsChanged();   // lookups may have recorded what its list lacks
	c->flags      = 0;
	c->nextFree   = (uint16_t)lClosureFFree;
	lClosureFFree = i;
	lClosureActive--;
}

inline lClosure *lClosureNew(lClosure *parent) {
	uint32_t i = lClosureAlloc();
	if (!i) return nullptr;
	lClosure *c = &lClosureList[i];
	c->parent   = (uint16_t)lClosureIndex(parent);
	// Saturates rather than wrapping to 0, which would let a frame with children be given back.
	if (parent && parent->refCount != UINT16_MAX) parent->refCount++;
	return c;
}
