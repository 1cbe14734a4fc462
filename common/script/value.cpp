// Lumil values and pools: the six static record pools with their free lists and bump marks, the value
// constructors and deep copying. Every record of the language is taken here (poolTake).
#include "common/script/value.h"

#include "common/platform/clock.h"
#include "common/platform/exitcode.h"
#include "common/script/eval.h"
#include "common/script/gc.h"
#include "common/script/guard.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Each pool is a static array with a free list threaded through its released slots, a bump mark
// for slots not used yet and a count of live records. The allocators take an index through
// lPoolTake, which reads the free link before the record is cleared, and the constructors fill the
// record in. Strings and arrays add a heap buffer that their record owns and their free function
// releases. lInit empties all of this at once, so no index or pointer into a pool may be kept
// across it.
lVal lValList[VAL_MAX];
lClosure lClosureList[CLO_MAX];
lString lStringList[STR_MAX];
lArray lArrayList[ARR_MAX];
lVec lVecList[VEC_MAX];
lNFunc lNFuncList[NFN_MAX];
// Bump marks start at 1 because index 0 stands for no record; for the same reason a free-list head
// of 0 means an empty list.
uint32_t lValFFree, lValMax = 1, lValActive;
uint32_t lClosureFFree, lClosureMax = 1, lClosureActive;
uint32_t lStringFFree, lStringMax = 1, lStringActive;
uint32_t lArrayFFree, lArrayMax = 1, lArrayActive;
uint32_t lVecFFree, lVecMax = 1, lVecActive;
uint32_t lNFuncFFree, lNFuncMax = 1, lNFuncActive;

char symQuote[16];
char symArr[16];
uint64_t randomValueSeed;
uint32_t lGCRuns;
uint32_t lInitRuns;
bool lPoolTaken;

void lPrintError(const char *format, ...) {
	va_list ap;
	va_start(ap, format);
	vfprintf(stderr, format, ap);
	va_end(ap);
}

static void *heapAlloc(size_t size) {
	// Zero filling gives strings their closing NUL and arrays their nil elements. A size of 0 asks
	// for one byte, since calloc may return null for 0 and that would pass for running out of
	// memory.
	void *p = calloc(1, size ? size : 1);
	if (!p) {
		fprintf(stderr, "Out of memory allocating %zu bytes\n", size);
		exit(EXITCODE_NO_MEMORY);
	}
	return p;
}

void lSymName(char out[16], const char *name) {
	// All 16 bytes are cleared first because lSymEq compares all of them, so leftovers after the
	// NUL would make equal names differ. Longer names are cut to 15 characters.
	memset(out, 0, 16);
	for (int i = 0; i < 15 && name[i]; i++) out[i] = name[i];
}

void lInit() {
	// Heap buffers have to go before the memsets below wipe the only pointers to them. Strings
	// without LF_HEAP point at text they do not own and are left alone.
	for (uint32_t i = 1; i < lStringMax && i < STR_MAX; i++) {
		lString *s = &lStringList[i];
		if ((s->flags & LF_ALLOCATED) && (s->flags & LF_HEAP)) free((void *)s->buf);
	}
	for (uint32_t i = 1; i < lArrayMax && i < ARR_MAX; i++) {
		if (lArrayList[i].flags & LF_ALLOCATED) free(lArrayList[i].data);
	}
	memset(lValList, 0, sizeof(lValList));
	memset(lClosureList, 0, sizeof(lClosureList));
	memset(lStringList, 0, sizeof(lStringList));
	memset(lArrayList, 0, sizeof(lArrayList));
	memset(lVecList, 0, sizeof(lVecList));
	memset(lNFuncList, 0, sizeof(lNFuncList));
	lValFFree = lClosureFFree = lStringFFree = lArrayFFree = lVecFFree = lNFuncFFree = 0;
	lValMax = lClosureMax = lStringMax = lArrayMax = lVecMax = lNFuncMax = 1;
	lValActive = lClosureActive = lStringActive = lArrayActive = lVecActive = lNFuncActive = 0;
	lGCRuns    = 0;
	lInitRuns++;
	lPoolTaken = false;
	lGCReset();
	lGuardReset();
	lBindingsChanged();
	// Seconds × 1000 + nanoseconds / 1000000 of the monotonic clock, truncated to 32 bits.
	randomValueSeed = (uint32_t)(platformMonoNs() / 1000000);
	lSymName(symQuote, "quote");
	lSymName(symArr, "arr");
}

uint32_t lPoolFull(const char *oom) {
	lPrintError("%s", oom);
	lGuardPoolFull();
	return 0;
}

lClosure *lClosureNewRoot() {
	uint32_t i = lClosureAlloc();
	if (!i) return nullptr;
	// The root flag keeps the closure from being collected. Its parent stays 0 from the cleared
	// record, so nothing lies above it.
	lClosureList[i].flags |= LF_ROOT;
	return &lClosureList[i];
}

uint32_t lStringAlloc() {
	uint32_t i = lPoolTake(lStringFFree, lStringMax, lStringActive, STR_LAST,
	                      [](uint32_t j) { return uint32_t(lStringList[j].nextFree & STR_MASK); }, "lString OOM\n");
	if (!i) return 0;
	memset(&lStringList[i], 0, sizeof(lString));
	lStringList[i].flags = LF_ALLOCATED;
	return i;
}

void lStringFree(uint32_t i) {
	i &= STR_MASK;
	lString *s = &lStringList[i];
	// Index 0 and records already released are ignored, so a second free cannot put a slot on the
	// free list twice.
	if (!i || !(s->flags & LF_ALLOCATED)) return;
	if (s->flags & LF_HEAP) free((void *)s->buf);
	s->buf = s->data = s->bufEnd = nullptr;
	s->flags                     = 0;
	s->nextFree                  = (uint16_t)lStringFFree;
	lStringFFree                 = i;
	lStringActive--;
}

uint32_t lStringNew(const char *bytes, size_t len) {
	uint32_t i = lStringAlloc();
	if (!i) return 0;
	char *buf = (char *)heapAlloc(len + 1);
	// The length check matters because lValCopy passes a null buffer with length 0 for a string
	// that has no text.
	if (len) memcpy(buf, bytes, len);
	lString *s = &lStringList[i];
	s->buf = s->data = buf;
	s->bufEnd        = buf + len;
	s->flags |= LF_HEAP;
	return i;
}

uint32_t lArrayAlloc() {
	uint32_t i = lPoolTake(lArrayFFree, lArrayMax, lArrayActive, ARR_LAST,
	                      [](uint32_t j) { return uint32_t(lArrayList[j].nextFree & ARR_MASK); }, "lArray OOM\n");
	if (!i) return 0;
	memset(&lArrayList[i], 0, sizeof(lArray));
	lArrayList[i].flags = LF_ALLOCATED;
	return i;
}

void lArrayFree(uint32_t i) {
	i &= ARR_MASK;
	lArray *a = &lArrayList[i];
	if (!i || !(a->flags & LF_ALLOCATED)) return;
	// Only the vector of pointers is released; the elements are pool values of their own and stay.
	free(a->data);
	a->data     = nullptr;
	a->length   = 0;
	a->flags    = 0;
	a->nextFree = (int32_t)lArrayFFree;
	lArrayFFree = i;
	lArrayActive--;
}

uint32_t lArrayNew(int32_t length) {
	if (length < 0) return 0;
	// Under a budget the element vector counts too, one record for every 64 elements.
	if (lBudgetOn) {
		// The division rounds down: 63 elements cost nothing, 1000 cost 15. With exactly 15 left
		// the charge passes, but lArrayAlloc then finds the budget at 0 and fails, as the array's
		// own record counts too.
		uint32_t cost = uint32_t(length) / 64;
		if (cost > lBudgetAllocs) {
			lBudgetSpent();
			return 0;
		}
		lBudgetAllocs -= cost;
	}
	uint32_t i = lArrayAlloc();
	if (!i) return 0;
	lArrayList[i].data   = (lVal **)heapAlloc(sizeof(lVal *) * (size_t)length);
	lArrayList[i].length = length;
	return i;
}

uint32_t lVecAlloc() {
	uint32_t i = lPoolTake(lVecFFree, lVecMax, lVecActive, VEC_LAST, [](uint32_t j) { return uint32_t(lVecList[j].nextFree & VEC_MASK); },
	                      "lVec OOM\n");
	if (!i) return 0;
	memset(&lVecList[i], 0, sizeof(lVec));
	lVecList[i].flags = LF_ALLOCATED;
	return i;
}

// Values copied by lValCopy share one vec record, so it may be released only when no value refers
// to it any more.
void lVecFree(uint32_t i) {
	i &= VEC_MASK;
	lVec *v = &lVecList[i];
	if (!i || !(v->flags & LF_ALLOCATED)) return;
	v->flags    = 0;
	v->nextFree = (uint16_t)lVecFFree;
	lVecFFree   = i;
	lVecActive--;
}

uint32_t lNFuncAlloc() {
	uint32_t i = lPoolTake(lNFuncFFree, lNFuncMax, lNFuncActive, NFN_LAST,
	                      [](uint32_t j) { return uint32_t(lNFuncList[j].nextFree & NFN_MASK); }, "lNFunc OOM\n");
	if (!i) return 0;
	memset(&lNFuncList[i], 0, sizeof(lNFunc));
	lNFuncList[i].flags = LF_ALLOCATED;
	return i;
}

void lNFuncFree(uint32_t i) {
	i &= NFN_MASK;
	lNFunc *n = &lNFuncList[i];
	if (!i || !(n->flags & LF_ALLOCATED)) return;
	n->fn       = nullptr;
	n->doc      = nullptr;
	n->flags    = 0;
	n->nextFree = (uint16_t)lNFuncFFree;
	lNFuncFFree = i;
	lNFuncActive--;
}

static lVal *lValTyped(uint8_t type) {
	lVal *v = lValAlloc();
	if (v) v->type = type;
	return v;
}

lVal *lValInf() { return lValTyped(LV_INF); }

// Reads 16 bytes whatever the name's length, so a shorter literal must go through lValSym, which
// pads it first.
lVal *lValSymS(const char name[16]) {
	lVal *v = lValTyped(LV_SYM);
	if (v) {
		memcpy(v->vSym, name, 16);
		v->vSym[15] = 0;
	}
	return v;
}

lVal *lValSym(const char *name) {
	char n[16];
	lSymName(n, name);
	return lValSymS(n);
}

lVal *lValVec(float x, float y, float z) {
	lVal *v = lValTyped(LV_VEC);
	if (!v) return nullptr;
	uint32_t i = lVecAlloc();
	if (!i) {
		lValFree(v);
		return nullptr;
	}
	lVecList[i].x = x;
	lVecList[i].y = y;
	lVecList[i].z = z;
	v->vIndex     = i;
	return v;
}

lVal *lValStringLen(const char *bytes, size_t len) {
	lVal *v = lValTyped(LV_STRING);
	if (!v) return nullptr;
	uint32_t i = lStringNew(bytes, len);
	if (!i) {
		lValFree(v);
		return nullptr;
	}
	v->vIndex = i;
	return v;
}

lVal *lValString(const char *text) {
	if (!text) return nullptr;
	return lValStringLen(text, strlen(text));
}

lVal *lValCopy(lVal *dst, lVal *src) {
	if (!dst || !src) return nullptr;
	lGuard g;
	if (!g.ok) {
		lValFree(dst);
		return nullptr;
	}
	if (src->type == LV_STRING) {
		// The length runs from buf, not data, so a string the reader has partly consumed is still
		// copied whole.
		const lString *s = lStringOf(src);
		size_t len       = s->buf ? size_t(s->bufEnd - s->buf) : 0;
		uint32_t i       = lStringNew(s->buf, len);
		if (!i) {
			lValFree(dst);
			return nullptr;
		}
		*dst        = *src;
		dst->vIndex = i;
		dst->flags &= uint8_t(~(LF_ROOT | LF_MARK));
		return dst;
	}
	// A copy of a root is not a root: it would never be collected.
	if (src->type != LV_PAIR) {
		*dst = *src;
		dst->flags &= uint8_t(~(LF_ROOT | LF_MARK));
		return dst;
	}
	// Pairs: the cdr chain is copied by a loop (long lists need no stack), each car by recursion. A cyclic
	// chain ends when it comes round again, or when the pool runs out.
	lVal *out = dst;
	lCycle cyc;
	for (;;) {
		out->flags = src->flags & uint8_t(~(LF_ROOT | LF_MARK));
		out->type  = LV_PAIR;
		lVal *car  = src->vList.car;
		lVal *cdr  = src->vList.cdr;
		out->vList.car = car ? lValDup(car) : nullptr;
		out->vList.cdr = nullptr;
		// The cdr is already nil here, so stopping leaves a finite list. A pair whose cdr is
		// itself is copied as two pairs: the first round saves the node in cyc, the second meets
		// it again.
		if (!cdr || cyc.seen(src)) break;
		if (cdr->type != LV_PAIR) {
			out->vList.cdr = lValDup(cdr);
			break;
		}
		lVal *next = lValAlloc();
		if (!next) break;
		out->vList.cdr = next;
		out            = next;
		src            = cdr;
		if (lGuardAborted) break;
	}
	return dst;
}

lVal *lValDup(lVal *v) {
	if (!v) return nullptr;
	lVal *d = lValAlloc();
	if (!d) return nullptr;
	return lValCopy(d, v);
}
