// WebSocket connections of the network server: the upgrade answer sent straight on the socket, one frame
// buffer per slot, and frames unwrapped into the ordinary receive buffer before the name line or the
// message loop reads it.
#include "server/net/wsconn.h"

#include "common/platform/clock.h"
#include "server/net/chat.h"
#include "server/net/client.h"
#include "server/net/websocket.h"

#include <cstdio>
#include <cstring>

constexpr u32 WS_RECV_BUF = 65536;

// Untouched pages cost nothing: only slots that upgrade ever use theirs.
static u8 wsRecvBuf[CLIENT_MAX][WS_RECV_BUF];
static u32 wsRecvBufLen[CLIENT_MAX];

static void wsClose(u32 slot) {
	serverCloseSocket(slot);
	serverCloseClient(slot);
}

// Sends the upgrade reply for key and marks the connection; false when the slot was closed instead.
static bool serverParseWebSocketHeaderField(u32 slot, const char *key, size_t keyLen) {
	client *c = &clients[slot];
	char accept[29];
	wsAcceptValue(key, keyLen, accept);
	char reply[256];
	const size_t len = wsUpgradeReply(accept, reply, sizeof reply);
	size_t sent      = 0;
	int tries        = 0;
	while (sent < len) {
		const ssize_t n = c->socket >= 0 && serverIO.send ? serverIO.send(c->socket, reply + sent, len - sent) : SERVER_IO_ERROR;
		if (n > 0) {
			sent += (size_t)n;
			continue;
		}
		if ((n == SERVER_IO_AGAIN || n == 0) && ++tries < 3) {
			platformSleepUs(1);
			continue;
		}
		fprintf(stderr, "[SRV] WebSocket upgrade reply failed: %i\n", serverIO.lastError ? serverIO.lastError() : 0);
		wsClose(slot);
		return false;
	}
	c->flags |= CLIENT_F_WEBSOCKET;
	wsRecvBufLen[slot] = 0;
	return true;
}

void serverParseWebSocketHeader(u32 slot, size_t headLen) {
	const char *value = nullptr;
	size_t valueLen   = 0;
	if (!wsFindKey((const char *)clients[slot].recvBuf, headLen, &value, &valueLen)) return;
	serverParseWebSocketHeaderField(slot, value, valueLen);
}

void serverWebSocketTakeLeftover(u32 slot) {
	client *c = &clients[slot];
	if (!(c->flags & CLIENT_F_WEBSOCKET) || c->recvBufLen == 0) return;
	// recvBuf and the frame buffer are the same size, so the rest always fits.
	memcpy(wsRecvBuf[slot], c->recvBuf, c->recvBufLen);
	wsRecvBufLen[slot] = c->recvBufLen;
	c->recvBufLen = c->recvOffset = 0;
}

u8 *serverWebSocketRecvSpace(u32 slot, u32 *space, u32 **len) {
	*space = WS_RECV_BUF - wsRecvBufLen[slot];
	*len   = &wsRecvBufLen[slot];
	return wsRecvBuf[slot] + wsRecvBufLen[slot];
}

void serverParseWebSocketPacket(u32 slot) {
	client *c = &clients[slot];
	if (slot >= clientCount || c->state == CS_CLOSED || !(c->flags & CLIENT_F_WEBSOCKET)) return;
	// Bytes the message loop has already read leave first, so the free space is all there is.
	if (c->recvOffset > 0) {
		memmove(c->recvBuf, c->recvBuf + c->recvOffset, c->recvBufLen - c->recvOffset);
		c->recvBufLen -= c->recvOffset;
		c->recvOffset = 0;
	}
	wsUnwrapState s{};
	s.in     = wsRecvBuf[slot];
	s.inLen  = wsRecvBufLen[slot];
	s.inCap  = WS_RECV_BUF;
	s.out    = c->recvBuf;
	s.outLen = c->recvBufLen;
	s.outCap = CLIENT_RECV_BUF;
	const wsUnwrapResult r = wsUnwrap(&s);
	wsRecvBufLen[slot] = s.inLen;
	c->recvBufLen      = s.outLen;
	switch (r) {
	case WS_UNWRAP_OK: return;
	case WS_UNWRAP_OPCODE:
		fprintf(stderr, "oh noes: %X\n", s.badByte);
		fprintf(stderr, "Buf[%i]: ", (int)s.inLen);
		for (u32 i = 0; i < s.inLen; i++) fprintf(stderr, "%X ", s.in[i]);
		fprintf(stderr, "\n");
		break;
	case WS_UNWRAP_UNMASKED: fprintf(stderr, "[SRV] Clients MUST mask: %X\n", s.badByte); break;
	case WS_UNWRAP_TOO_LARGE: fprintf(stderr, "[SRV] WebSocket frame larger than the receive buffer, closing\n"); break;
	}
	wsClose(slot);
}
