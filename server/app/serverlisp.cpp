// Per-connection closures and remote evaluation.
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

// The closure is reachable from nothing the collector walks but this flag.
static void serverClosureRoot(lClosure *c) { c->flags |= LF_ROOT; }

void serverClosureRelease(lClosure *c) {
	if (c == nullptr || !(c->flags & LF_ALLOCATED)) return;
	// Left to the collector: when it runs, the closure and whatever only it holds are reclaimed.
	c->flags &= ~LF_ROOT;
}

lClosure *serverClosureNew(u32 slot) {
	if (clRoot == nullptr) return nullptr;
	lClosure *c = lClosureNew(clRoot);
	if (c == nullptr) return nullptr;
	serverClosureRoot(c);
	lDefineVal(c, "pid", lValInt(static_cast<i32>(slot)));
	return c;
}

// Evaluates text sent by a client: (begin ...) around its forms, in the closure, under the budget for
// untrusted text. The display form of the result goes into reply (NUL-terminated).
static void serverEvalRemote(lClosure *c, const char *text, char *reply, u32 cap) {
	memset(reply, 0, cap);
	if (c == nullptr) return;
	// Remote text runs under the step and allocation budget for untrusted text, read and wrapped in
	// (begin ...) within the same budget.
	lVal *r = lEvalTextBudget(c, text);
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
