// WebSocket upgrade answer and framing. Lengths are read as 64-bit values and checked against the buffers
// before any byte is copied, so no length can wrap.
#include "server/net/websocket.h"

#include "server/net/base64.h"

#include <sha1.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

// The upgrade half finds the client's key in the request text, hashes it into the accept value and
// formats the 101 answer around it. The framing half writes the header that goes before an
// outgoing message and turns masked client frames back into plain message bytes. No function here
// touches a socket: callers pass in the buffers, and unwrapping keeps its progress in the
// wsUnwrapState it is given.
static bool isBlank(char c) { return c == ' ' || c == '\t'; }

// On success value points into req and is not NUL-terminated, so it must be used with valueLen and
// only while req stays unchanged. A header with nothing after the colon still returns true, with
// length 0.
bool wsFindKey(const char *req, size_t len, const char **value, size_t *valueLen) {
	static constexpr char name[] = "Sec-WebSocket-Key";
	static constexpr size_t nameLen = sizeof name - 1;
	size_t i = 0;
	// Every header line starts after a "\r\n"; the request line before the first one is skipped.
	while (i + 1 < len) {
		if (req[i] != '\r' || req[i + 1] != '\n') {
			i++;
			continue;
		}
		const size_t start = i + 2;
		size_t end = start;
		while (end < len && req[end] != '\r' && req[end] != '\n') end++;
		const char *colon = (const char *)memchr(req + start, ':', end - start);
		if (colon && (size_t)(colon - (req + start)) == nameLen && strncasecmp(req + start, name, nameLen) == 0) {
			const char *v = colon + 1;
			const char *e = req + end;
			while (v < e && isBlank(*v)) v++;
			while (e > v && isBlank(e[-1])) e--;
			*value    = v;
			*valueLen = (size_t)(e - v);
			return true;
		}
		// end rests on the line's own terminator, which the next round needs to see to recognise
		// the following line.
		i = end;
	}
	return false;
}

void wsAcceptValue(const char *key, size_t keyLen, char out[29]) {
	constexpr size_t guidLen = sizeof WS_GUID - 1;
	if (keyLen > 511 - guidLen) keyLen = 511 - guidLen;
	SHA1_CTX ctx;
	SHA1Init(&ctx);
	SHA1Update(&ctx, (const uint8_t *)key, keyLen);
	SHA1Update(&ctx, (const uint8_t *)WS_GUID, guidLen);
	uint8_t digest[SHA1_DIGEST_LENGTH];
	SHA1Final(digest, &ctx);
	// The 20-byte digest becomes 28 base64 characters, and the NUL fills the 29th byte of out.
	base64Encode(digest, sizeof digest, out, 29);
}

size_t wsUpgradeReply(const char *accept, char *buf, size_t size) {
	const int n = snprintf(buf, size,
	                       "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
	                       "Sec-WebSocket-Protocol: binary\r\nSec-WebSocket-Accept: %s\r\n\r\n",
	                       accept);
	// snprintf returns the length it wanted to write, so n >= size means a truncated answer,
	// reported as 0.
	return n < 0 || (size_t)n >= size ? 0 : (size_t)n;
}

size_t addWSMessagePrefix(uint8_t *out, uint64_t len) {
	out[0] = 0x82;
	if (len <= 125) {
		out[1] = (uint8_t)len;
		return 2;
	}
	if (len <= 0xFFFF) {
		// The length goes high byte first: 300 gives 126, 0x01, 0x2C.
		out[1] = 126;
		out[2] = (uint8_t)(len >> 8);
		out[3] = (uint8_t)len;
		return 4;
	}
	out[1] = 127;
	for (int i = 0; i < 8; i++) out[2 + i] = (uint8_t)(len >> (56 - 8 * i));
	return 10;
}

// Only whole frames are consumed. On a refusal, the frames before the bad one are still delivered
// and removed, while the bad one stays at the front of in.
wsUnwrapResult wsUnwrap(wsUnwrapState *s) {
	uint32_t pos = 0;
	wsUnwrapResult r = WS_UNWRAP_OK;
	for (unsigned frame = 0; frame < WS_FRAMES_PER_CALL; frame++) {
		const uint8_t *f    = s->in + pos;
		const uint32_t have = s->inLen - pos;
		if (have < 2) break;
		// Checked as soon as the first two bytes are there: a bad frame is refused before its payload.
		if (f[0] != 0x82) {
			s->badByte = f[0];
			r          = WS_UNWRAP_OPCODE;
			break;
		}
		if (!(f[1] & 0x80)) {
			s->badByte = f[1];
			r          = WS_UNWRAP_UNMASKED;
			break;
		}
		const uint32_t lenBytes = (f[1] & 0x7F) == 126 ? 2 : (f[1] & 0x7F) == 127 ? 8 : 0;
		const uint32_t headLen  = 2 + lenBytes + 4;
		if (have < 2 + lenBytes) break;
		uint64_t len = f[1] & 0x7F;
		if (lenBytes) {
			len = 0;
			for (uint32_t i = 0; i < lenBytes; i++) len = len << 8 | f[2 + i];
		}
		// The payload must fit the room left in out, and the whole frame must fit in, or it could
		// never arrive completely.
		if (len > s->outCap - s->outLen || len > s->inCap - headLen) {
			s->badByte = f[1];
			r          = WS_UNWRAP_TOO_LARGE;
			break;
		}
		if (have < headLen + len) break;
		const uint8_t *key = f + 2 + lenBytes;
		const uint8_t *p   = f + headLen;
		uint8_t *o         = s->out + s->outLen;
		for (uint32_t i = 0; i < (uint32_t)len; i++) o[i] = p[i] ^ key[i & 3];
		s->outLen += (uint32_t)len;
		pos += headLen + (uint32_t)len;
	}
	if (pos) {
		memmove(s->in, s->in + pos, s->inLen - pos);
		s->inLen -= pos;
	}
	return r;
}
