// Random bytes from a WebSocket peer: the upgrade request's key lookup, then the frame unwrapper fed in
// pieces of every size, with small buffers so the "too large" paths are reached.
#include "server/net/websocket.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	const char *key = nullptr;
	size_t keyLen   = 0;
	if (wsFindKey(reinterpret_cast<const char *>(data), size, &key, &keyLen)) {
		char accept[29];
		wsAcceptValue(key, keyLen, accept);
		char reply[256];
		wsUpgradeReply(accept, reply, sizeof reply);
	}
	if (size < 2) return 0;
	// The first two bytes choose the buffer sizes; the rest arrives in chunks of data[1] + 1 bytes.
	const uint32_t inCap  = 16 + data[0] * 8u;
	const uint32_t outCap = 16 + data[0] * 4u;
	const size_t step     = size_t(data[1]) + 1;
	std::vector<uint8_t> in(inCap), out(outCap);
	wsUnwrapState s{in.data(), 0, inCap, out.data(), 0, outCap, 0};
	for (size_t pos = 2; pos < size;) {
		const size_t n = std::min<size_t>({step, size - pos, size_t(inCap - s.inLen)});
		memcpy(in.data() + s.inLen, data + pos, n);
		s.inLen += uint32_t(n);
		pos += n;
		if (wsUnwrap(&s) != WS_UNWRAP_OK) return 0;   // the connection would be closed
		if (s.outLen > outCap / 2) s.outLen = 0;      // the message loop consumed what arrived
		if (n == 0 && s.inLen == inCap) return 0;     // a frame that can never fit; the server closes too
	}
	return 0;
}
