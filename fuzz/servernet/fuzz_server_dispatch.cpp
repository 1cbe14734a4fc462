// Fuzz target: random message streams into the receive buffer of one joined connection, run through the
// server's whole event pass (dispatch, streaming, compression, flushing). Nothing may crash or hang.
#include "common/game/being.h"
#include "common/script/root.h"
#include "common/script/value.h"
#include "server/sim/character.h"
#include "server/net/chat.h"
#include "server/net/client.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/worldgen.h"
#include "server/app/session.h"
#include "server/sim/worldstartup.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int FUZZ_FD = 1000;   // never a real descriptor: the transport below never touches it

ssize_t fuzzSend(int, const void *, size_t len) { return static_cast<ssize_t>(len); }
ssize_t fuzzRecv(int, void *, size_t) { return SERVER_IO_AGAIN; }
void fuzzClose(int) {}
int fuzzLastError() { return 0; }

void worldFresh() {
	worldStartup(0x1234, false);
	world.spawn[0]  = 128 * 256 + 8;
	world.spawn[1]  = 120 * 256 + 8;
	world.spawn[2]  = 128 * 256 + 8;
	bigchungusSetB(world.spawn[0], world.spawn[1], world.spawn[2], 3);
}

void init() {
	worldFresh();
	lInit();
	clRoot   = lispCommonRoot();
	serverIO   = {fuzzSend, fuzzRecv, fuzzClose, fuzzLastError};
	serverSave = {};   // no files
	sessionInstall();
	sessionReset();
}

// Slot 0 joined through the handshake and the name line, as a client would.
bool joinSlot() {
	if (clients[0].state != CS_CLOSED) serverCloseClient(0);
	if (serverAcceptSocket(FUZZ_FD) != 0) return false;
	static const char intro[] = "NATIVE\r\n\r\nfuzz\n";
	memcpy(clients[0].recvBuf, intro, sizeof intro - 1);
	clients[0].recvBufLen = sizeof intro - 1;
	serverHandleEvents();
	serverHandleEvents();
	return clients[0].state == CS_PLAYING;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = false;
	if (!ready) {
		init();
		ready = true;
	}
	// Requests and edits generate chunguses, and remote definitions stay in the pools while the
	// connection lives: start over before either runs out.
	if (chunkCount > 20000 || chungusCount > 2000 || lValActive > 40000 || lStringActive > 3000 ||
	    lClosureActive > 12000) {
		for (u32 i = 0; i < clientCount; i++) serverCloseClient(i);
		sessionReset();
		characterServerReset();
		worldFresh();
		lInit();
		clRoot = lispCommonRoot();
	}
	if (!joinSlot()) return 0;
	client *c = &clients[0];
	size_t off = 0;
	for (int round = 0; round < 2000 && c->state == CS_PLAYING; round++) {
		const size_t room = CLIENT_RECV_BUF - c->recvBufLen;
		const size_t n    = size - off < room ? size - off : room;
		memcpy(c->recvBuf + c->recvBufLen, data + off, n);
		c->recvBufLen += static_cast<u32>(n);
		off += n;
		const u32 before = c->recvBufLen - c->recvOffset;
		serverHandleEvents();
		if (c->state != CS_PLAYING) break;
		// Done once everything was fed and the loop stopped making progress.
		if (off == size && c->recvBufLen - c->recvOffset == before) break;
	}
	return 0;
}
