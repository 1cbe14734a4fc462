// The connection table and one pass of network work: accepting, receiving, the handshake and the name
// line, the message loop, closing, and handing joined slots to synchronisation, streaming and flushing.
#include "server/net/client.h"

#include "common/game/messages.h"
#include "common/game/network.h"
#include "common/game/packet.h"
#include "common/platform/clock.h"
#include "common/platform/socket.h"
#include "server/net/chat.h"
#include "server/net/sendbuf.h"
#include "server/net/wsconn.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void serverParsePacket(u32 slot);

client clients[CLIENT_MAX];
u32 clientCount = 0;

static void serverSocketClose(int fd) { socketClose(&fd); }
serverTransport serverIO{socketSend, socketRecv, serverSocketClose, socketLastError};
u64 (*serverNowMs)() = platformMonoMs;
serverConnHooks serverConn{};
serverStreamLimit serverStreamLimits{};
u64 (*serverStreamClockNs)() = platformMonoNs;
static u32 streamCursor;   // the slot the next call streams first
int serverSocket = SOCKET_NONE;

// The big per-slot buffers stay outside the records so that clearing a record at accept never touches
// them; untouched pages of these arrays cost no memory.
static u8 recvBufs[CLIENT_MAX][CLIENT_RECV_BUF];
static u8 sendBufs[CLIENT_MAX][CLIENT_SEND_BUF];

bool serverListen(u16 port, bool loopbackOnly) {
	socketIgnoreSigpipe();
	int fd = socketOpenTCP();
	if (fd == SOCKET_NONE) {
		fprintf(stderr, "[SRV] Invalid Socket: %i\n", socketLastError());
		return false;
	}
	if (!socketSetNonBlocking(fd)) {
		fprintf(stderr, "[SRV] ioctl Socket Error: %i\n", socketLastError());
	} else if (!socketSetReuseAddr(fd)) {
		fprintf(stderr, "[SRV] setsockopt: SO_REUSEADDR: %s\n", strerror(socketLastError()));
	} else if (!(loopbackOnly ? socketBindLoopback(fd, port) : socketBindAny(fd, port))) {
		fprintf(stderr, "[SRV] Bind Socket Error: %i\n", socketLastError());
	} else if (!socketListenOn(fd, 128)) {
		fprintf(stderr, "[SRV] Listen Socket Error: %i\n", socketLastError());
	} else {
		serverSocket = fd;
		return true;
	}
	socketClose(&fd);
	return false;
}

u16 serverPort() { return serverSocket == SOCKET_NONE ? 0 : socketLocalPort(serverSocket); }

void serverShutdownListen() { socketClose(&serverSocket); }

// Accepts at most one waiting connection from the listening socket.
static void serverAccept() {
	if (serverSocket == SOCKET_NONE) return;
	// A failing accept costs the kernel a socket allocation; asking first keeps an idle server cheap.
	if (!socketWaitReadable(serverSocket, 0)) return;
	const int fd = socketAccept(serverSocket, nullptr);
	if (fd == SOCKET_NONE) {
		const int err = socketLastError();
		if (err != EAGAIN && err != EWOULDBLOCK) fprintf(stderr, "[SRV] Accept Error: %i\n", err);
		return;
	}
	serverAcceptSocket(fd);
}

static void clientClear(u32 slot) {
	client *c = &clients[slot];
	memset(c, 0, sizeof *c);
	c->socket  = -1;
	c->state   = CS_CLOSED;
	c->recvBuf = recvBufs[slot];
	c->sendBuf = sendBufs[slot];
}

void serverReset() {
	for (u32 i = 0; i < CLIENT_MAX; i++) clientClear(i);
	clientCount         = 0;
	streamCursor        = 0;
	serverStreamClockNs = platformMonoNs;
	sendBufReset();
}

void serverCloseSocket(u32 slot) {
	client *c = &clients[slot];
	if (c->socket < 0) return;
	if (serverIO.close) serverIO.close(c->socket);
	c->socket = -1;
}

void serverDropLater(u32 slot) {
	if (slot < CLIENT_MAX) clients[slot].flags |= CLIENT_F_DROP;
}

// Closes every slot marked for dropping (a safe point: no handler or sender is running).
static void serverDropPending() {
	// Closing one slot sends to the others, which may mark another; go on until none is left.
	for (bool again = true; again;) {
		again = false;
		for (u32 i = 0; i < clientCount; i++) {
			if (!(clients[i].flags & CLIENT_F_DROP)) continue;
			clients[i].flags &= ~CLIENT_F_DROP;
			serverCloseClient(i);
			again = true;
		}
	}
}

int serverAcceptSocket(int fd) {
	u32 slot = CLIENT_MAX;
	if (clientCount < CLIENT_MAX) {
		slot = clientCount;
	} else {
		for (u32 i = 0; i < CLIENT_MAX; i++) {
			if (clients[i].state == CS_CLOSED) {
				slot = i;
				break;
			}
		}
	}
	if (slot == CLIENT_MAX) {
		fprintf(stderr, "[SRV] All %u slots are in use, connection refused\n", CLIENT_MAX);
		if (serverIO.close) serverIO.close(fd);
		return -1;
	}
	if (slot >= clientCount) clientCount = slot + 1;
	clientClear(slot);
	client *c     = &clients[slot];
	c->socket     = fd;
	c->acceptedAt = serverNowMs();
	c->lastRecvAt = c->acceptedAt;
	c->state          = CS_HANDSHAKE;
	c->animalBudget   = 1;
	c->itemDropBudget = 1;
	if (serverConn.accepted) serverConn.accepted(slot);
	return static_cast<int>(slot);
}

static void serverRead() {
	const u64 now = serverNowMs();
	for (u32 i = 0; i < clientCount; i++) {
		client *c = &clients[i];
		if (c->state == CS_CLOSED || c->socket < 0 || serverIO.recv == nullptr) continue;
		for (;;) {
			// A WebSocket connection receives frames into its frame buffer, unwrapped when parsed.
			u8 *dst   = c->recvBuf + c->recvBufLen;
			u32 space = CLIENT_RECV_BUF - c->recvBufLen;
			u32 *len  = &c->recvBufLen;
			if (c->flags & CLIENT_F_WEBSOCKET) dst = serverWebSocketRecvSpace(i, &space, &len);
			if (space == 0) break;
			const ssize_t n = serverIO.recv(c->socket, dst, space);
			if (n > 0) {
				*len += static_cast<u32>(n);
				c->lastRecvAt = now;
				continue;
			}
			if (n == SERVER_IO_ERROR) fprintf(stderr, "[SRV] ERROR receiving: %i\n", serverIO.lastError ? serverIO.lastError() : 0);
			if (n == SERVER_IO_ERROR || n == SERVER_IO_CLOSED) serverCloseClient(i);
			break;
		}
	}
}

static void recvDrop(client *c, u32 n) {
	memmove(c->recvBuf, c->recvBuf + n, c->recvBufLen - n);
	c->recvBufLen -= n;
}

static bool getClientByName(u32 self, const char name[32]) {
	for (u32 i = 0; i < clientCount; i++) {
		if (i != self && clients[i].state != CS_CLOSED && memcmp(clients[i].name, name, 32) == 0) return true;
	}
	return false;
}

static void serverParseConnection(u32 slot) {
	client *c = &clients[slot];
	if (c->recvBufLen <= 3) return;
	bool websocket  = false;
	const size_t n  = networkHandshakeEnd(c->recvBuf, c->recvBufLen, &websocket);
	if (n == 0) return;
	if (websocket) {
		serverParseWebSocketHeader(slot, n);
		if (c->state == CS_CLOSED) return;   // the reply could not be sent
	}
	recvDrop(c, static_cast<u32>(n));
	serverWebSocketTakeLeftover(slot);
	c->state = CS_INTRO;
}

static void serverParseIntro(u32 slot) {
	client *c = &clients[slot];
	serverParseWebSocketPacket(slot);
	if (c->state != CS_INTRO) return;   // a refused frame closed it
	char name[32];
	const size_t n = networkNameLineRead(c->recvBuf, c->recvBufLen, name);
	if (n == 0) return;
	memcpy(c->name, name, 32);
	if (getClientByName(slot, c->name)) {
		char esc[160];
		fprintf(stderr, "[SRV] %s already in use\n", serverConsoleEscape(esc, sizeof esc, c->name));
		serverCloseClient(slot);
		return;
	}
	recvDrop(c, static_cast<u32>(n));
	c->state = CS_PLAYING;
	if (serverConn.admit) serverConn.admit(slot);
}

// A joined client that has sent nothing for a minute holds its slot and its name for nobody: it is told
// why and closed, so that the name can join again.
static void serverCloseSilent(u32 slot) {
	char esc[160];
	fprintf(stderr, "[SRV] %s[%u] sent nothing for %u s, closing\n", serverConsoleEscape(esc, sizeof esc, clients[slot].name),
	        slot, static_cast<unsigned>(CLIENT_SILENT_TIMEOUT_MS / 1000));
	msgGoodbye g{};
	snprintf(g.reason, sizeof g.reason, "Timed out");
	serverSendMsg(static_cast<int>(slot), g);
	serverSendClient(slot);
	serverCloseClient(slot);
}

static void serverParse() {
	const u64 now = serverNowMs();
	for (u32 i = 0; i < clientCount; i++) {
		client *c = &clients[i];
		if (c->state == CS_HANDSHAKE || c->state == CS_INTRO) {
			if (now - c->acceptedAt >= CLIENT_INTRO_TIMEOUT_MS) {
				fprintf(stderr, "[SRV] Client %u did not introduce itself in time\n", i);
				serverCloseClient(i);
				continue;
			}
		}
		if (c->state == CS_PLAYING && now - c->lastRecvAt >= CLIENT_SILENT_TIMEOUT_MS) {
			serverCloseSilent(i);
			continue;
		}
		switch (c->state) {
		case CS_HANDSHAKE: serverParseConnection(i); break;
		case CS_INTRO: serverParseIntro(i); break;
		case CS_PLAYING:
			serverParseWebSocketPacket(i);
			if (c->state == CS_PLAYING) serverParsePacket(i);
			break;
		default: break;
		}
	}
}

// One slot's turn of serverStreamAndFlush: a client that sent its state gets its synchronisation pass, then
// the pass is counted; a joined client with bytes pending or chunks waiting streams before its flush.
// Returns whether it streamed.
static bool serverStreamAndFlushSlot(u32 i) {
	client *c = &clients[i];
	if (c->state != CS_PLAYING) return false;
	if (c->flags & CLIENT_F_UPDATED) {
		if (serverConn.sync) serverConn.sync(i);
		c->flags &= ~CLIENT_F_UPDATED;
		c->syncCount++;
	}
	// With nothing to flush, a slot streams only while the call has bytes for it: a flush is what the
	// stream is counted by.
	const bool mayStream = clientStreamPending(*c) && !serverStreamSpent();
	if ((c->sendBufLen == 0 && !mayStream) || c->state != CS_PLAYING) return false;
	if (serverConn.stream) serverConn.stream(i);
	if (c->sendBufLen != 0) serverFlushClient(i);
	return true;
}

// Every joined slot's turn. Slots with nothing queued go first, so that answers to them never wait behind
// other clients' chunks. The streaming of a call is bounded and shared out; the next call begins with the
// slot after the one whose turn used up the call's bytes or time, so that the turns, and the chungus loads
// a call allows, go round.
static void serverStreamAndFlush() {
	u32 waiting = 0, queued = 0;
	for (u32 i = 0; i < clientCount; i++) {
		clients[i].streamSent = 0;
		const bool pending    = clients[i].state == CS_PLAYING && clientStreamPending(clients[i]);
		waiting += pending;
		queued |= static_cast<u32>(pending) << i;
	}
	const u32 share    = STREAM_CALL_BYTES / (waiting ? waiting : 1);
	serverStreamLimits = {true, share > STREAM_SLOT_BYTES ? share : STREAM_SLOT_BYTES, STREAM_CALL_BYTES, STREAM_CALL_LOADS,
	                      serverStreamClockNs() + STREAM_CALL_NS};
	for (u32 i = 0; i < clientCount; i++) {
		if (!(queued >> i & 1)) serverStreamAndFlushSlot(i);
	}
	const u32 n     = clientCount;
	const u32 first = n ? streamCursor % n : 0;
	streamCursor    = first + 1;
	bool turnsSet   = false;
	for (u32 k = 0; k < n; k++) {
		const u32 i = (first + k) % n;
		if (i >= clientCount || !(queued >> i & 1)) continue;
		if (serverStreamAndFlushSlot(i) && !turnsSet && serverStreamSpent()) {
			turnsSet     = true;
			streamCursor = i + 1;
		}
	}
	serverStreamLimits.on = false;
}

static void serverTakeMessages() {
	serverAccept();
	serverRead();
	serverParse();
	serverDropPending();
	serverKeepalive();
}

void serverHandleEvents() {
	serverTakeMessages();
	const u64 start = serverStreamClockNs();
	serverStreamAndFlush();
	serverDropPending();
	// What arrived while a long slice streamed is answered now rather than after the next step.
	if (serverStreamClockNs() - start >= STREAM_CALL_NS / 2) serverHandleMessages();
}

void serverHandleMessages() {
	// Only the slots given answers are flushed, and not those with chunks queued: handing a streaming slot's
	// chunks to its socket is the next full pass's work (its answers wait behind its own chunks either way).
	u32 before[CLIENT_MAX];
	for (u32 i = 0; i < CLIENT_MAX; i++) before[i] = clients[i].sendBufLen;
	serverTakeMessages();
	for (u32 i = 0; i < clientCount; i++) {
		const client &c = clients[i];
		if (c.state == CS_PLAYING && c.sendBufLen > before[i] && !clientStreamPending(c)) serverFlushClient(i);
	}
	serverDropPending();
}

static bool serverHandleOne(void *ctx, const packet &p) {
	const u32 slot = *static_cast<u32 *>(ctx);
	if (serverConn.handle) return serverConn.handle(slot, p);
	return clients[slot].state == CS_PLAYING;
}

// The message loop from recvOffset: at most 64 messages through serverConn.handle, each only once it lies
// whole in the buffer. A message that can never fit the buffer, or one of the wrong direction, closes the
// connection.
static void serverParsePacket(u32 slot) {
	client *c = &clients[slot];
	u32 self  = slot;
	const packetReceiver r{PACKET_TO_SERVER, static_cast<int>(slot), CLIENT_RECV_BUF, 64, serverHandleOne, &self, nullptr};
	const packetSplitResult res = packetSplit(r, c->recvBuf + c->recvOffset, c->recvBufLen - c->recvOffset);
	if (c->state != CS_PLAYING) return;   // a handler closed it
	c->recvOffset += static_cast<u32>(res.consumed);
	if (res.fatal) {
		serverCloseClient(slot);
		return;
	}
	if (c->recvOffset == c->recvBufLen) {
		c->recvOffset = c->recvBufLen = 0;
	} else if (c->recvOffset > 0x8000 || (c->recvBufLen == CLIENT_RECV_BUF && c->recvOffset > 0)) {
		// Unread bytes go to the front; a full buffer is compacted too, so that any message that fits the
		// buffer at all can still arrive whole.
		if (c->recvOffset > 0x8000)
			fprintf(stderr, "[SRV] Couldn't parse all packets, off=%i len=%i\n", c->recvOffset, c->recvBufLen);
		memmove(c->recvBuf, c->recvBuf + c->recvOffset, c->recvBufLen - c->recvOffset);
		c->recvBufLen -= c->recvOffset;
		c->recvOffset = 0;
	}
}

void serverCloseClient(u32 slot) {
	if (slot >= CLIENT_MAX) return;
	client *c = &clients[slot];
	if (c->state == CS_CLOSED) {
		serverCloseSocket(slot);
		return;
	}
	const bool joined = c->state == CS_PLAYING;
	serverCloseSocket(slot);

	char line[256];
	if (static_cast<u8>(c->name[0]) >= 32) snprintf(line, sizeof line, "%s[%u] left", c->name, slot);
	else snprintf(line, sizeof line, "Someone left");

	if (serverConn.leave) serverConn.leave(slot, joined);
	if (joined) serverSendChatMsg(line);
	c->state = CS_CLOSED;
	c->flags &= ~CLIENT_F_DROP;
	c->sendBufSent = c->sendBufLen = c->sendBufCompressed = 0;
	c->recvOffset = c->recvBufLen = 0;

	msgSetPlayerCount pc{};
	pc.count   = static_cast<u16>(clientCount);
	pc.leaving = static_cast<u16>(slot);
	serverSendMsg(-1, pc);
	serverSendNames();

	u32 n = clientCount;
	while (n > 0 && clients[n - 1].state == CS_CLOSED) n--;
	clientCount = n;

	if (serverConn.closed) serverConn.closed(slot, joined);
}
