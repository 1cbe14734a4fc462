// The network server's wait between main-loop passes.
#include "server/net/netwait.h"

#include "common/game/network.h"
#include "common/game/packet.h"
#include "common/platform/clock.h"
#include "server/net/sendbuf.h"
#include "server/net/wsconn.h"

static bool slotOpen(const client &c) { return c.state != CS_CLOSED && c.socket >= 0; }

// The slot's WebSocket frame buffer: its bytes and their count.
static const u8 *wsFrames(u32 slot, u32 *len) {
	u32 space     = 0;
	u32 *lenp     = nullptr;
	const u8 *end = serverWebSocketRecvSpace(slot, &space, &lenp);
	*len          = *lenp;
	return end - *lenp;
}

// A whole frame (header, extended length, masking key and payload) at the front of buf, which the next
// unwrap takes; a frame the unwrap refuses closes the slot once more bytes or the next timer bring a pass.
static bool wsFrameWhole(const u8 *buf, u32 len) {
	if (len < 2) return false;
	const u32 code     = buf[1] & 0x7F;
	const u32 lenBytes = code == 126 ? 2 : code == 127 ? 8 : 0;
	if (len < 2 + lenBytes) return false;
	u64 payload = code;
	if (lenBytes) {
		payload = 0;
		for (u32 i = 0; i < lenBytes; i++) payload = payload << 8 | buf[2 + i];
	}
	const u64 head = 2 + lenBytes + ((buf[1] & 0x80) ? 4 : 0);
	return payload <= len && (u64)len >= head + payload;
}

// A whole client-to-server message at the front of buf.
static bool messageWhole(const u8 *buf, u32 len) {
	if (len < 4) return false;
	const u32 h = (u32)buf[0] | (u32)buf[1] << 8 | (u32)buf[2] << 16 | (u32)buf[3] << 24;
	return packetStride(PACKET_TO_SERVER, packetHeaderLen(h)) <= len;
}

bool netWaitWantsRead(u32 slot) {
	if (slot >= clientCount) return false;
	const client &c = clients[slot];
	if (!slotOpen(c)) return false;
	if (c.flags & CLIENT_F_WEBSOCKET) {
		u32 space = 0;
		u32 *len  = nullptr;
		serverWebSocketRecvSpace(slot, &space, &len);
		return space > 0;
	}
	return c.recvBufLen < CLIENT_RECV_BUF;
}

bool netWaitWantsWrite(u32 slot) {
	if (slot >= clientCount) return false;
	const client &c = clients[slot];
	if (!slotOpen(c) || c.state != CS_PLAYING) return false;
	return c.sendBufSent < c.sendBufLen || (clientStreamPending(c) && c.sendBufLen <= SEND_CHUNK_LIMIT);
}

bool netWaitInputPending(u32 slot) {
	if (slot >= clientCount) return false;
	const client &c = clients[slot];
	if (c.state == CS_CLOSED) return false;
	const bool ws    = (c.flags & CLIENT_F_WEBSOCKET) != 0;
	u32 frameLen     = 0;
	const u8 *frames = ws ? wsFrames(slot, &frameLen) : nullptr;
	switch (c.state) {
	case CS_INTRO: {
		// The handshake's pass leaves the name line for the next one.
		char name[32];
		if (networkNameLineRead(c.recvBuf, c.recvBufLen, name) != 0) return true;
		return ws && wsFrameWhole(frames, frameLen);
	}
	case CS_PLAYING:
		if (c.recvOffset < c.recvBufLen && messageWhole(c.recvBuf + c.recvOffset, c.recvBufLen - c.recvOffset)) return true;
		return ws && wsFrameWhole(frames, frameLen);
	default:
		// A handshake is parsed in the pass that read it, so a whole one never waits.
		return false;
	}
}

u32 netWaitGather(platformWaitFd *fds) {
	u32 n = 0;
	if (serverSocket >= 0) fds[n++] = {serverSocket, PLATFORM_WAIT_READ, 0};
	for (u32 i = 0; i < clientCount && i < CLIENT_MAX; i++) {
		const u8 want = (netWaitWantsRead(i) ? PLATFORM_WAIT_READ : 0) | (netWaitWantsWrite(i) ? PLATFORM_WAIT_WRITE : 0);
		if (want) fds[n++] = {clients[i].socket, want, 0};
	}
	return n;
}

u64 netWaitTimeoutUs(u64 untilMs, u64 nowNs) {
	constexpr u64 farMs = UINT64_MAX / 1000000ull;
	const u64 untilNs   = (untilMs < farMs ? untilMs : farMs) * 1000000ull;
	if (nowNs >= untilNs) return 0;
	return (untilNs - nowNs + 999) / 1000;
}

int netWaitUntil(u64 untilMs) {
	bool pending = false;
	for (u32 i = 0; i < clientCount && !pending; i++) pending = netWaitInputPending(i);
	platformWaitFd fds[NETWAIT_FDS];
	const u32 n = netWaitGather(fds);
	return platformWait(fds, n, pending ? 0 : netWaitTimeoutUs(untilMs, platformMonoNs()));
}
