// Framing of the message stream: the 32-bit header with its parity bit, the stride of each direction,
// the splitter both receivers run over their buffers, and the LZ4 container (type 44).
#pragma once
#include "common/game/network.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

constexpr uint32_t PACKET_LEN_MAX = 0x3FFFFF; // 22 bits of payload length

// Header: type in bits 0-7, parity of the length's one bits in bit 8, bit 9 zero, length in bits 10-31.
constexpr uint32_t packetHeader(uint8_t type, uint32_t len) {
	len &= PACKET_LEN_MAX;
	return type | (len << 10) | ((static_cast<uint32_t>(std::popcount(len)) & 1) << 8);
}
constexpr uint8_t packetHeaderType(uint32_t h) { return h & 0xFF; }
constexpr uint32_t packetHeaderLen(uint32_t h) { return h >> 10; }
// Bits 8 and 9 read as one number must equal the parity, so a set bit 9 always fails.
constexpr bool packetHeaderValid(uint32_t h) {
	return ((h >> 8) & 3) == (static_cast<uint32_t>(std::popcount(h >> 10)) & 1);
}
// Bytes one message occupies in the stream: server to client padded to 4, client to server not.
constexpr uint64_t packetStride(packetDir dir, uint32_t len) {
	return dir == PACKET_TO_CLIENT ? 4 + ((static_cast<uint64_t>(len) + 3) & ~3ull) : 4 + static_cast<uint64_t>(len);
}

// One received message; data points at its payload inside the receiver's buffer.
struct packet {
	uint8_t type;
	uint32_t len;
	const uint8_t *data;
	packetDir dir; // the direction the message travelled
};

// A handler returns false when it ended the connection (the splitter then stops at once).
using packetHandler = bool (*)(void *ctx, const packet &p);

struct packetReceiver {
	packetDir dir;          // the direction of the stream being read
	int slot;               // the server's connection slot, named in its messages; -1 on the client
	size_t capacity;        // the receive buffer's size: a message with a longer stride can never arrive whole
	uint32_t maxMessages;   // stream messages handled per call (4096 client, 64 server); 0 = no limit
	packetHandler handler;
	void *ctx;
	uint8_t *containerBuf;  // NET_CONTAINER_BUF bytes for decompressing containers; null = the module's own
};

struct packetSplitResult {
	size_t consumed;        // bytes of the buffer handled; the caller drops them
	uint32_t messages;      // stream messages handled (a container counts once)
	bool fatal;             // the connection must be dropped (the message was printed)
	const char *error;      // for a fatal result: a short text for the player or the log
};

// Runs over buf[0, len): checks the parity of every complete message (bad ones are skipped), counts it,
// ignores types 45 and up, refuses types of the wrong direction (the client prints and goes on; the server
// prints and the result is fatal), opens containers on the client and hands every accepted message to the
// handler. A message that is not complete yet stays in the buffer unless its stride exceeds the capacity,
// which is fatal.
packetSplitResult packetSplit(const packetReceiver &r, const uint8_t *buf, size_t len);

// Builds a container of the messages in `in` (a run of whole server-to-client messages) into out: header,
// one raw LZ4 block, zero padding to 4. Returns the bytes of the container in the stream, or 0 when the
// compressor fails or out is too small (packetContainerBound(in.size()) always suffices). The caller decides
// whether the result is worth sending.
size_t packetContainerBuild(std::span<const uint8_t> in, std::span<uint8_t> out);
size_t packetContainerBound(size_t inLen);
