// The stream splitter both receivers use and the LZ4 container: checks, counts and hands on every message,
// and refuses what could stall, overrun or confuse a receiver.
#include "common/game/packet.h"

#include "common/game/packetWire.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <lz4.h>

namespace {

// One container is opened at a time (containers never nest), so one buffer serves every client receiver.
// Static storage is zero-filled lazily: it costs memory only in a program that decompresses.
uint8_t ownContainerBuf[NET_CONTAINER_BUF];

// STEP_GO continues with the next message, STEP_STOP means the handler ended the connection, and
// STEP_FATAL makes packetSplit report an error to its caller.
enum step { STEP_GO, STEP_STOP, STEP_FATAL };

void reportChecksum(const packetReceiver &r, uint8_t type, uint32_t len) {
	if (r.dir == PACKET_TO_CLIENT) fprintf(stderr, "[CLI] CHECKSUM WRONG!!! T:%i L:%i\n", type, len);
	else fprintf(stderr, "[SRV][%i] CHECKSUM WRONG!!! T:%i L:%i\n", r.slot, type, len);
}

// Declared ahead because it and openContainer call each other; inContainer limits that recursion
// to one level.
step handleMessage(const packetReceiver &r, uint8_t type, uint32_t len, const uint8_t *payload, bool inContainer,
                   const char **error);

// Walks the decompressed content of a container like the stream itself. The server fills a container with
// whole padded messages; anything else means the data is damaged and the connection cannot be trusted.
step openContainer(const packetReceiver &r, const uint8_t *payload, uint32_t len, const char **error) {
	uint8_t *buf = r.containerBuf ? r.containerBuf : ownContainerBuf;
	// The safe variant writes at most NET_CONTAINER_BUF bytes and returns a negative number for
	// malformed input. The 22-bit length fits the int parameter.
	const int n  = LZ4_decompress_safe(reinterpret_cast<const char *>(payload), reinterpret_cast<char *>(buf),
	                                   static_cast<int>(len), static_cast<int>(NET_CONTAINER_BUF));
	// A block that decompresses to nothing is refused as well.
	if (n <= 0) {
		fprintf(stderr, "Decompression return %i\n", n);
		*error = "Could not decompress data from the server";
		return STEP_FATAL;
	}
	const size_t size = static_cast<size_t>(n);
	size_t off        = 0;
	while (off < size) {
		if (size - off < 4) {
			fprintf(stderr, "[CLI] LZ4 Message damaged: %zu stray bytes at its end\n", size - off);
			*error = "Damaged compressed data from the server";
			return STEP_FATAL;
		}
		const uint32_t h      = wireGetU32(buf + off);
		const uint8_t type    = packetHeaderType(h);
		const uint32_t plen   = packetHeaderLen(h);
		const uint64_t stride = packetStride(PACKET_TO_CLIENT, plen);
		// Compares with what remains, so no sum can run past size. A stride is at least 4, so the
		// walk always advances.
		if (stride > size - off) {
			fprintf(stderr, "[CLI] LZ4 Message damaged: T:%i L:%i at %zu overruns its %zu bytes\n", type, plen, off,
			        size);
			*error = "Damaged compressed data from the server";
			return STEP_FATAL;
		}
		// A message with bad parity is stepped over by its stride, and the ones after it are still
		// handled.
		if (!packetHeaderValid(h)) {
			reportChecksum(r, type, plen);
		} else {
			const step s = handleMessage(r, type, plen, buf + off + 4, true, error);
			if (s != STEP_GO) return s;
		}
		off += stride;
	}
	return STEP_GO;
}

step handleMessage(const packetReceiver &r, uint8_t type, uint32_t len, const uint8_t *payload, bool inContainer,
                   const char **error) {
	// Counted before any refusal, so unknown and misdirected types show up in the profile too. A
	// container is counted under its own type with its compressed length, and its contents again
	// under theirs.
	nprofAddPacket(type, len);
	// Padding is left out: a payload of 5 bytes adds 9, though it takes 12 in the stream.
	if (r.dir == PACKET_TO_CLIENT) recvUncompressedBytesCurrentSession += 4 + static_cast<uint64_t>(len);
	if (type >= MSG_TYPE_COUNT) return STEP_GO;
	if (!networkAccepts(r.dir, type)) {
		if (r.dir == PACKET_TO_CLIENT) {
			fprintf(stderr, "%s[%u] received from server, which should never happen\n", networkGetMessageName(type),
			        type);
			return STEP_GO;
		}
		fprintf(stderr, "%s[%u] received from client, which should never happen\n", networkGetMessageName(type), type);
		*error = "Message of the wrong direction";
		return STEP_FATAL;
	}
	if (type == MSG_LZ4) {
		// Opening it would decompress into the very buffer that holds its input and that
		// openContainer is still walking.
		if (inContainer) {
			fprintf(stderr, "[CLI] LZ4 Message inside an LZ4 Message skipped\n");
			return STEP_GO;
		}
		return openContainer(r, payload, len, error);
	}
	// The payload is not copied. Inside a container it lies in the shared buffer, which the next
	// container overwrites, so a handler must copy what it wants to keep.
	const packet p{type, len, payload, r.dir};
	return r.handler(r.ctx, p) ? STEP_GO : STEP_STOP;
}

} // namespace

packetSplitResult packetSplit(const packetReceiver &r, const uint8_t *buf, size_t len) {
	packetSplitResult res{0, 0, false, nullptr};
	size_t off = 0;
	// off grows only by strides that fit in the remainder, so len - off can't wrap.
	while (len - off >= 4) {
		if (r.maxMessages && res.messages >= r.maxMessages) break;
		const uint32_t h      = wireGetU32(buf + off);
		const uint8_t type    = packetHeaderType(h);
		const uint32_t plen   = packetHeaderLen(h);
		const uint64_t stride = packetStride(r.dir, plen);
		// Tested before completeness, since such a message would otherwise be waited for without
		// end. With a capacity of 65,536 and no padding, a payload of 65,532 bytes just fits and
		// one of 65,533 is fatal.
		if (stride > r.capacity) {
			if (r.dir == PACKET_TO_CLIENT)
				fprintf(stderr, "[CLI] Message T:%i L:%i can never fit the receive buffer\n", type, plen);
			else fprintf(stderr, "[SRV][%i] Message T:%i L:%i can never fit the receive buffer\n", r.slot, type, plen);
			res.fatal = true;
			res.error = "Message too long for the receive buffer";
			break;
		}
		if (stride > len - off) break;
		// Messages with bad parity count towards maxMessages too, so they can't prolong a call.
		res.messages++;
		step s = STEP_GO;
		if (!packetHeaderValid(h)) reportChecksum(r, type, plen);
		else s = handleMessage(r, type, plen, buf + off + 4, false, &res.error);
		// Advanced before the result is looked at, so the message that ended the run is part of
		// consumed.
		off += stride;
		if (s == STEP_STOP) break;
		if (s == STEP_FATAL) {
			res.fatal = true;
			break;
		}
	}
	res.consumed = off;
	return res;
}

size_t packetContainerBound(size_t inLen) {
	if (inLen > NET_CONTAINER_BUF) return 0;
	// The 4 is the header and the 3 the most padding a block can need.
	return 4 + static_cast<size_t>(LZ4_compressBound(static_cast<int>(inLen))) + 3;
}

size_t packetContainerBuild(std::span<const uint8_t> in, std::span<uint8_t> out) {
	if (in.empty() || in.size() > NET_CONTAINER_BUF || out.size() < 8) return 0;
	// LZ4 takes sizes as int, so a larger span is clamped.
	const size_t room = out.size() - 4 < INT_MAX ? out.size() - 4 : INT_MAX;
	const int n       = LZ4_compress_default(reinterpret_cast<const char *>(in.data()),
	                                         reinterpret_cast<char *>(out.data() + 4), static_cast<int>(in.size()),
	                                         static_cast<int>(room));
	if (n <= 0 || static_cast<uint32_t>(n) > PACKET_LEN_MAX) return 0;
	const uint64_t total = packetStride(PACKET_TO_CLIENT, static_cast<uint32_t>(n));
	// The block may fit where its padding does not: 5 compressed bytes need 12 in all, so an out
	// of 10 is refused.
	if (total > out.size()) return 0;
	// The header comes after the compression because only then is the length known.
	wirePutU32(out.data(), packetHeader(MSG_LZ4, static_cast<uint32_t>(n)));
	memset(out.data() + 4 + n, 0, total - 4 - static_cast<size_t>(n));
	return total;
}
