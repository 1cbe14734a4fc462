// Per-connection closures, remote evaluation, and the coroutines a connection's text queues.
#include "server/app/serverlisp.h"

#include "common/game/messages.h"
#include "common/script/eval.h"
#include "common/script/gc.h"
#include "common/script/printer.h"
#include "common/script/root.h"
#include "common/script/value.h"
#include "server/net/chat.h"
#include "server/net/client.h"
#include "server/net/sendbuf.h"

#include <cstring>

// Entries that a connection's text appended to the library's coroutine queue. They are taken out of that
// queue as soon as the evaluation that queued them ends, so the root never runs them: each runs in its
// owner's closure under the budget of remote text, and goes with its owner. The holder is a one-element
// list (entry), a collector root while it is kept; every holder is a distinct live value, so the table
// can hold as many as the value pool.
namespace {
struct serverCoroutine {
	u16 holder;   // value index of the holder; 0 for a record given up
	u16 owner;    // closure index of the connection that queued it
};
} // namespace
static constexpr u32 SERVER_COROUTINE_MAX = VAL_MAX;
static serverCoroutine coroutines[SERVER_COROUTINE_MAX];
static u32 coroutineCount;
static u32 coroutineRuntime;     // the lInitRuns the records were made under
static bool coroutinesRunning;   // within serverLispCoroutines: records are only marked, not moved

// Which nodes of the library's queue were there before an evaluation, and which the walk after it met.
static u64 queueBefore[VAL_MAX / 64], queueMet[VAL_MAX / 64];
static bool bitGet(const u64 *bits, u32 i) { return (bits[i >> 6] >> (i & 63)) & 1; }
static void bitSet(u64 *bits, u32 i) { bits[i >> 6] |= 1ull << (i & 63); }

// A fresh runtime took every record with it.
static void coroutinesFresh() {
	if (coroutineRuntime == lInitRuns) return;
	coroutineRuntime = lInitRuns;
	coroutineCount   = 0;
}

// The library's queue: the header pair bound to yield-queue in the root, or nil.
static lVal *libraryQueue() {
	if (clRoot == nullptr) return nullptr;
	lVal sym{};
	sym.type = LV_SYM;
	lSymName(sym.vSym, "yield-queue");
	lVal *q = lResolveSym(lClosureIndex(clRoot), &sym);
	return lIsPair(q) ? q : nullptr;
}

static void queueMark() {
	memset(queueBefore, 0, sizeof queueBefore);
	lVal *q = libraryQueue();
	u32 n   = 0;
	for (lVal *p = q ? q->vList.cdr : nullptr; lIsPair(p) && n < VAL_MAX; p = p->vList.cdr, n++) bitSet(queueBefore, lValIndex(p));
}

static void coroutineKeep(lVal *entry, u16 owner) {
	if (coroutineCount >= SERVER_COROUTINE_MAX) return;
	lVal *h = lCons(entry, nullptr);
	if (h == nullptr) return;   // the pool printed why; the entry is dropped
	h->flags |= LF_ROOT;
	coroutines[coroutineCount++] = {static_cast<u16>(lValIndex(h)), owner};
}

// Every node that joined the library's queue since queueMark is unlinked from it and kept for the owner.
// The old nodes are linked up again in their order; a walk that comes round again ends the queue there.
static void queueAdopt(u16 owner) {
	lVal *q = libraryQueue();
	if (q == nullptr) return;
	memset(queueMet, 0, sizeof queueMet);
	bitSet(queueMet, lValIndex(q));
	lVal *kept = q;
	lVal *p    = q->vList.cdr;
	for (; lIsPair(p) && !bitGet(queueMet, lValIndex(p)); p = p->vList.cdr) {
		const u32 i = lValIndex(p);
		bitSet(queueMet, i);
		if (bitGet(queueBefore, i)) {
			kept->vList.cdr = p;
			kept            = p;
		} else {
			coroutineKeep(p->vList.car, owner);
		}
	}
	kept->vList.cdr = lIsPair(p) ? nullptr : p;
}

static void coroutineGiveUp(serverCoroutine *k) {
	lValList[k->holder].flags &= static_cast<u8>(~LF_ROOT);
	k->holder = 0;
}

static void coroutinesCompact() {
	u32 n = 0;
	for (u32 i = 0; i < coroutineCount; i++) {
		if (coroutines[i].holder) coroutines[n++] = coroutines[i];
	}
	coroutineCount = n;
}

// The closure is reachable from nothing the collector walks but this flag.
static void serverClosureRoot(lClosure *c) { c->flags |= LF_ROOT; }

void serverClosureRelease(lClosure *c) {
	if (c == nullptr || !(c->flags & LF_ALLOCATED)) return;
	// Left to the collector: when it runs, the closure and whatever only it holds are reclaimed. It stays a
	// boundary: lambdas made in it may still be called from elsewhere.
	c->flags &= ~LF_ROOT;
	coroutinesFresh();
	const u16 owner = static_cast<u16>(lClosureIndex(c));
	for (u32 i = 0; i < coroutineCount; i++) {
		if (coroutines[i].holder && coroutines[i].owner == owner) coroutineGiveUp(&coroutines[i]);
	}
	if (!coroutinesRunning) coroutinesCompact();
}

lClosure *serverClosureNew(u32 slot) {
	if (clRoot == nullptr) return nullptr;
	lClosure *c = lClosureNew(clRoot);
	if (c == nullptr) return nullptr;
	serverClosureRoot(c);
	c->flags |= LF_BOUNDARY;   // its text binds, changes and removes names in it alone
	lDefineVal(c, "pid", lValInt(static_cast<i32>(slot)));
	return c;
}

// One budgeted evaluation for the owner; whatever it queues becomes the owner's. Outside any evaluation.
static lVal *serverEvalOwned(lClosure *c, lVal *form, const char *text) {
	coroutinesFresh();
	queueMark();
	lVal *r = form ? lEvalBudget(c, form) : lEvalTextBudget(c, text);
	queueAdopt(static_cast<u16>(lClosureIndex(c)));
	return r;
}

// ((quote v)): calls v the way the library's yield-try does with (eval v): a function with no arguments,
// a form evaluated.
static lVal *entryCall(lVal *v) {
	lVal *q    = lValSym("quote");
	lVal *arg  = q ? lCons(v, nullptr) : nullptr;
	lVal *quot = arg ? lCons(q, arg) : nullptr;
	return quot ? lCons(quot, nullptr) : nullptr;
}

// (cond (((quote pred)) ((quote expr)) #t)): #t when the entry ran, nil when its predicate is not true yet.
static lVal *entryForm(lVal *entry) {
	lVal *pred = entryCall(lCar(entry));
	lVal *expr = pred ? entryCall(lCdr(entry)) : nullptr;
	lVal *t    = expr ? lValBool(1) : nullptr;
	lVal *tail = t ? lCons(t, nullptr) : nullptr;
	lVal *body = tail ? lCons(expr, tail) : nullptr;
	lVal *cls  = body ? lCons(pred, body) : nullptr;
	lVal *cls1 = cls ? lCons(cls, nullptr) : nullptr;
	lVal *cond = cls1 ? lValSym("cond") : nullptr;
	return cond ? lCons(cond, cls1) : nullptr;
}

// Whether the entry is done: it ran, it was stopped, or its owner or its shape is gone.
static bool coroutineRun(const serverCoroutine &k) {
	lClosure *c = lClosureAt(k.owner);
	lVal *entry = lCar(&lValList[k.holder]);
	if (c == nullptr || !(c->flags & LF_ALLOCATED) || !lIsPair(entry)) return true;
	lVal *form = entryForm(entry);
	if (form == nullptr) return false;   // a full pool: tried again next time
	lVal *r = serverEvalOwned(c, form, nullptr);
	// One message came with the stop; running it again would stop again, every time.
	if (lEvalStopped) return true;
	return r != nullptr && r->type == LV_BOOL && r->vBool;
}

void serverLispCoroutines() {
	coroutinesFresh();
	if (coroutinesRunning) return;
	coroutinesRunning = true;
	// Entries queued while these run wait for the next time, as in the library's queue.
	const u32 n = coroutineCount;
	for (u32 i = 0; i < n; i++) {
		if (coroutines[i].holder && coroutineRun(coroutines[i]) && coroutines[i].holder) coroutineGiveUp(&coroutines[i]);
	}
	coroutinesRunning = false;
	coroutinesCompact();
}

u32 serverCoroutinesOf(const lClosure *c) {
	coroutinesFresh();
	const u16 owner = static_cast<u16>(lClosureIndex(c));
	u32 n           = 0;
	for (u32 i = 0; i < coroutineCount; i++) n += coroutines[i].holder && coroutines[i].owner == owner;
	return n;
}

// Evaluates text sent by a client: (begin ...) around its forms, in the closure, under the budget for
// untrusted text. The display form of the result goes into reply (NUL-terminated).
static void serverEvalRemote(lClosure *c, const char *text, char *reply, u32 cap) {
	memset(reply, 0, cap);
	if (c == nullptr) return;
	// Remote text runs under the step and allocation budget for untrusted text, read and wrapped in
	// (begin ...) within the same budget.
	lVal *r = serverEvalOwned(c, nullptr, text);
	lSDisplayVal(r, reply, reply + cap);
	lClosureGC();
}

void serverLispRecv(u32 slot, const msgLispSExpr &m) {
	static char reply[SERVER_LISP_REPLY];
	serverEvalRemote(clients[slot].cl, m.text, reply, sizeof reply);
	if (m.id == 0) {
		serverSendChatMsg(reply);
		return;
	}
	// msgBuildLisp cuts the text to what one message carries.
	const size_t n = msgBuildLisp(packetBuffer, m.id, reply);
	if (n) sendToClient(slot, packetBuffer, static_cast<u32>(n));
}
