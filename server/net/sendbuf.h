// Send buffers: every message the server sends is appended to its connection's 4 MiB buffer here,
// compressed into an LZ4 container before a native connection is flushed, and flushed without ever
// making the server wait on one client. Also the once-a-second keep-alive.
#pragma once
#include "common/game/messages.h"
#include "common/game/util.h"

#include <cstddef>

constexpr u32 SEND_CHUNK_LIMIT     = 0x3EFFFF;   // chunks are queued only while sendBufLen is at most this
constexpr u32 SEND_COMPRESS_MIN    = 256;        // a tail this short or shorter stays as it is
constexpr u64 SEND_STALL_LIMIT_MS  = 100;        // a full buffer that gets no room for this long drops its client
constexpr u64 KEEPALIVE_PERIOD_MS  = 1000;

// Scratch for one message: header at 0, payload from 4. Builders fill it and hand it on at once.
extern u8 packetBuffer[NET_PACKET_BUFFER];

// Appends one message to a joined slot's buffer (nothing for other slots or a slot marked for dropping).
// A full buffer is compressed and flushed, waiting at most SEND_STALL_LIMIT_MS in 10 µs pauses; a client
// that still has no room is marked for dropping and the message is discarded.
void sendToClient(u32 slot, const void *data, u32 len);
// Appends one message that the caller has already packed into a container of its own (packed, packedLen,
// made by packetContainerBuild), so that a message many connections get is compressed once. The bytes
// appended before it are compressed first, which keeps containers from nesting and the order as sent. A
// WebSocket connection, which takes no containers, gets the plain message (data, len).
void sendToClientPacked(u32 slot, const void *data, u32 len, const void *packed, u32 packedLen);
void sendToAll(const void *data, u32 len);                 // every slot below clientCount
void sendToAllExcept(u32 slot, const void *data, u32 len);

// Writes the header for (type, len) into packetBuffer and sends its len + 4 bytes to the slot, or to every
// slot when slot is negative.
void packetQueue(u8 type, u32 len, int slot);

// Builds m in packetBuffer and sends it to the slot, or to every slot when slot is negative.
template <class M> void serverSendMsg(int slot, const M &m) {
	const size_t n = msgBuild(packetBuffer, m);
	if (n == 0) return;
	if (slot < 0) sendToAll(packetBuffer, static_cast<u32>(n));
	else sendToClient(static_cast<u32>(slot), packetBuffer, static_cast<u32>(n));
}

// Compresses the bytes appended since the last check into one container (native connections only). The
// compressed mark always ends at the end of the buffer, so a later check never starts inside bytes that
// a partial send has already handed out.
void serverCheckCompression(u32 slot);
// Sends what the buffer holds: 1 when bytes remain unsent, 0 when it became empty (marks reset). A hard
// socket failure marks the client for dropping.
int serverSendClient(u32 slot);
// Compression and one send for a joined slot with data pending.
void serverFlushClient(u32 slot);

void serverKeepalive();
void sendBufReset();   // the keep-alive timer
