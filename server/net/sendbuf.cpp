// Send buffers, the LZ4 tail compression and flushing. The server never waits on a client for longer than
// a short bounded pause: a client that stops reading, or whose socket fails, is marked and dropped at the
// next safe point while the others go on.
#include "server/net/sendbuf.h"

#include "common/game/packet.h"
#include "common/game/packetWire.h"
#include "common/platform/clock.h"
#include "server/net/client.h"
#include "server/net/websocket.h"

#include <cstdio>
#include <cstring>

u8 packetBuffer[NET_PACKET_BUFFER];

// Output of one compression: the LZ4 bound of a whole buffer plus the container's header and padding.
static u8 compressBuf[0x404050 + 8];
static u64 lastKA;

static void sendBufMarksReset(client *c) { c->sendBufSent = c->sendBufLen = c->sendBufCompressed = 0; }

void serverCheckCompression(u32 slot) {
	client *c = &clients[slot];
	if (c->flags & CLIENT_F_WEBSOCKET) return;
	const u32 start = c->sendBufCompressed > c->sendBufSent ? c->sendBufCompressed : c->sendBufSent;
	const u32 tail  = c->sendBufLen - start;
	if (tail > SEND_COMPRESS_MIN) {
		const size_t n = packetContainerBuild(std::span<const u8>(c->sendBuf + start, tail), compressBuf);
		if (n != 0 && n <= tail) {
			memcpy(c->sendBuf + start, compressBuf, n);
			c->sendBufLen = start + static_cast<u32>(n);
		} else {
			const int packed = n ? static_cast<int>(packetHeaderLen(wireGetU32(compressBuf))) : -1;
			fprintf(stderr, "%i > %i = Compression does not decrease size\n", packed, static_cast<int>(tail));
		}
	}
	// Whatever happened, everything up to the end has been looked at: the next tail starts at a message
	// boundary after it, never inside bytes a partial send already handed out.
	c->sendBufCompressed = c->sendBufLen;
}

int serverSendClient(u32 slot) {
	client *c = &clients[slot];
	if (!(c->flags & CLIENT_F_WEBSOCKET)) serverCheckCompression(slot);
	if (c->sendBufSent == c->sendBufLen) {
		sendBufMarksReset(c);
		return 0;
	}
	if (c->socket < 0 || serverIO.send == nullptr) return 1;
	bool any  = false;
	int tries = 0;
	while (c->sendBufSent < c->sendBufLen) {
		const ssize_t n = serverIO.send(c->socket, c->sendBuf + c->sendBufSent, c->sendBufLen - c->sendBufSent);
		if (n > 0) {
			c->sendBufSent += static_cast<u32>(n);
			any = true;
			continue;
		}
		if (n == SERVER_IO_AGAIN || n == 0) {
			if (!any && ++tries < 3) {
				platformSleepUs(1);
				continue;
			}
			break;
		}
		fprintf(stderr, "[SRV] ERROR sending: %i\n", serverIO.lastError ? serverIO.lastError() : 0);
		serverDropLater(slot);
		break;
	}
	if (c->sendBufSent == c->sendBufLen) {
		sendBufMarksReset(c);
		return 0;
	}
	return 1;
}

// Room for len more bytes: compress, send, move the unsent bytes to the front, and pause briefly between
// attempts. The wait is measured on the real clock so that no test clock can stretch it.
static bool sendBufMakeRoom(u32 slot, u32 len) {
	client *c = &clients[slot];
	if (c->sendBufLen + len <= CLIENT_SEND_BUF) return true;
	const u64 start = platformMonoMs();
	for (;;) {
		serverSendClient(slot);
		if (c->flags & CLIENT_F_DROP) return false;
		if (c->sendBufSent > 0) {
			// Everything before the compressed mark is whole messages, so the marks move with the bytes.
			const u32 sent = c->sendBufSent;
			memmove(c->sendBuf, c->sendBuf + sent, c->sendBufLen - sent);
			c->sendBufLen -= sent;
			c->sendBufCompressed -= sent;
			c->sendBufSent = 0;
		}
		if (c->sendBufLen + len <= CLIENT_SEND_BUF) return true;
		if (platformMonoMs() - start >= SEND_STALL_LIMIT_MS) {
			fprintf(stderr, "[SRV] Client %u does not read, dropping it\n", slot);
			serverDropLater(slot);
			return false;
		}
		platformSleepUs(10);
	}
}

void sendToClient(u32 slot, const void *data, u32 len) {
	if (slot >= clientCount || len > CLIENT_SEND_BUF) return;
	client *c = &clients[slot];
	if (c->state != CS_PLAYING || (c->flags & CLIENT_F_DROP)) return;
	// A WebSocket connection gets each message as one binary frame.
	u8 head[WS_FRAME_HEADER_MAX];
	const u32 headLen = (c->flags & CLIENT_F_WEBSOCKET) ? static_cast<u32>(addWSMessagePrefix(head, len)) : 0;
	if (len + headLen > CLIENT_SEND_BUF || !sendBufMakeRoom(slot, len + headLen)) return;
	memcpy(c->sendBuf + c->sendBufLen, head, headLen);
	memcpy(c->sendBuf + c->sendBufLen + headLen, data, len);
	c->sendBufLen += headLen + len;
}

void sendToClientPacked(u32 slot, const void *data, u32 len, const void *packed, u32 packedLen) {
	if (slot >= clientCount) return;
	client *c = &clients[slot];
	if (c->flags & CLIENT_F_WEBSOCKET) {
		sendToClient(slot, data, len);
		return;
	}
	if (c->state != CS_PLAYING || (c->flags & CLIENT_F_DROP) || packedLen > CLIENT_SEND_BUF) return;
	if (!sendBufMakeRoom(slot, packedLen)) return;
	serverCheckCompression(slot);   // only shrinks the tail: the room stays
	memcpy(c->sendBuf + c->sendBufLen, packed, packedLen);
	c->sendBufLen += packedLen;
	c->sendBufCompressed = c->sendBufLen;
}

void sendToAll(const void *data, u32 len) {
	for (u32 i = 0; i < clientCount; i++) sendToClient(i, data, len);
}

void sendToAllExcept(u32 slot, const void *data, u32 len) {
	for (u32 i = 0; i < clientCount; i++) {
		if (i != slot) sendToClient(i, data, len);
	}
}

void packetQueue(u8 type, u32 len, int slot) {
	if (len > NET_PACKET_BUFFER - 4) return;
	wirePutU32(packetBuffer, packetHeader(type, len));
	if (slot < 0) sendToAll(packetBuffer, len + 4);
	else sendToClient(static_cast<u32>(slot), packetBuffer, len + 4);
}

void serverFlushClient(u32 slot) {
	serverCheckCompression(slot);
	serverSendClient(slot);
}

void serverKeepalive() {
	static const u8 block[16] = {};
	const u64 now             = serverNowMs();
	if (now < lastKA) lastKA = now;
	if (now - lastKA <= KEEPALIVE_PERIOD_MS) return;
	lastKA = now;
	for (u32 i = 0; i < clientCount; i++) {
		if (clients[i].state == CS_PLAYING) sendToClient(i, block, sizeof block);
	}
}

void sendBufReset() { lastKA = serverNowMs(); }
