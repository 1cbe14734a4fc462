// The remote script console of the server: each connection's own closure (where pid is its slot) and the
// evaluation of the text a client sends, answered in display form.
#pragma once
#include "common/game/util.h"

struct lClosure;
struct lVal;
struct msgLispSExpr;

constexpr u32 SERVER_LISP_REPLY = 8192;

// A child of the root closure with pid bound to the slot, kept alive as a collector root; null without a
// root or when the closure pool is full. It is a boundary (LF_BOUNDARY): the text evaluated in it binds,
// changes and removes names in it alone, while the library's functions it calls act in their own frames.
lClosure *serverClosureNew(u32 slot);
// Gives the closure back to the collector (it is not freed here: values made in it may still be referred
// to) and drops the coroutines it queued.
void serverClosureRelease(lClosure *c);
// The coroutines connections queued with yield: each entry was taken out of the library's queue when the
// evaluation that queued it ended, and runs here, once its predicate is true, in its connection's closure as
// its own budgeted evaluation. What it queues in turn stays its connection's. An entry the budget stops is
// dropped (the budget's message is the one message). Run right after the library's queue (tick.h).
void serverLispCoroutines();
// How many queued coroutines the connection's closure owns.
u32 serverCoroutinesOf(const lClosure *c);
// Handles a lispRecvSExpr from the slot: id 0 answers as a chat line to everybody, any other id answers
// the sender with its id.
void serverLispRecv(u32 slot, const msgLispSExpr &m);
