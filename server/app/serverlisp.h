// The remote script console of the server: each connection's own closure (where pid is its slot) and the
// evaluation of the text a client sends, answered in display form.
#pragma once
#include "common/game/util.h"

struct lClosure;
struct lVal;
struct msgLispSExpr;

constexpr u32 SERVER_LISP_REPLY = 8192;

// A child of the root closure with pid bound to the slot, kept alive as a collector root; null without a
// root or when the closure pool is full.
lClosure *serverClosureNew(u32 slot);
// Gives the closure back to the collector (it is not freed here: values made in it may still be referred to).
void serverClosureRelease(lClosure *c);
// Handles a lispRecvSExpr from the slot: id 0 answers as a chat line to everybody, any other id answers
// the sender with its id.
void serverLispRecv(u32 slot, const msgLispSExpr &m);
