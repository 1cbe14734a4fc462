// WebSocket framing as plain buffers: base64, the accept value, finding the key, the server's frame headers
// and the unwrapping of client frames with its refusals.
#include "server/net/base64.h"
#include "server/net/websocket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(Base64, KnownTexts) {
	struct Row {
		const char *in, *out;
	} rows[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
	            {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}};
	for (const Row &r : rows) {
		char out[16];
		EXPECT_EQ(base64Encode((const uint8_t *)r.in, strlen(r.in), out, sizeof out), strlen(r.out));
		EXPECT_STREQ(out, r.out);
	}
	char tiny[4];
	EXPECT_EQ(base64Encode((const uint8_t *)"abc", 3, tiny, sizeof tiny), 0u);   // no room for the NUL
}

TEST(WebSocket, AcceptValueOfTheExampleKey) {
	char accept[29];
	wsAcceptValue("dGhlIHNhbXBsZSBub25jZQ==", 24, accept);
	EXPECT_STREQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
	char reply[256];
	const size_t n = wsUpgradeReply(accept, reply, sizeof reply);
	EXPECT_EQ(std::string(reply, n), "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
	                                 "Sec-WebSocket-Protocol: binary\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
	EXPECT_EQ(wsUpgradeReply(accept, reply, 20), 0u);
	// A key far too long is cut, not overflowed.
	const std::string huge(5000, 'k');
	wsAcceptValue(huge.data(), huge.size(), accept);
	EXPECT_EQ(strlen(accept), 28u);
}

TEST(WebSocket, FindKey) {
	struct Row {
		const char *req;
		const char *key;   // nullptr: none
	} rows[] = {
		{"GET / HTTP/1.1\r\nHost: x\r\nSec-WebSocket-Key: abc==\r\n\r\n", "abc=="},
		{"GET / HTTP/1.1\r\nsec-websocket-key:abc\r\n\r\n", "abc"},
		{"GET / HTTP/1.1\r\nSEC-WEBSOCKET-KEY: \t abc \r\n\r\n", "abc"},
		{"GET / HTTP/1.1\r\nSec-WebSocket-Keys: no\r\nSec-WebSocket-Key: yes\r\n\r\n", "yes"},
		{"GET / HTTP/1.1\r\nX-Sec-WebSocket-Key: no\r\n\r\n", nullptr},
		{"GET /Sec-WebSocket-Key: no HTTP/1.1\r\nHost: x\r\n\r\n", nullptr},   // the request line is no header
		{"GET / HTTP/1.1\r\nSec-WebSocket-Key\r\n\r\n", nullptr},
		{"GET / HTTP/1.1\r\nSec-WebSocket-Key: \r\n\r\n", ""},
		{"GET / HTTP/1.1\r\nSec-WebSocket-Key: cut", "cut"},
	};
	for (const Row &r : rows) {
		const char *v = nullptr;
		size_t n      = 0;
		const bool found = wsFindKey(r.req, strlen(r.req), &v, &n);
		EXPECT_EQ(found, r.key != nullptr) << r.req;
		if (found && r.key) {
			EXPECT_EQ(std::string(v, n), r.key) << r.req;
		}
	}
}

TEST(WebSocket, ServerFrameHeaders) {
	struct Row {
		uint64_t len;
		std::vector<uint8_t> head;
	} rows[] = {
		{0, {0x82, 0}},
		{16, {0x82, 0x10}},
		{125, {0x82, 125}},
		{126, {0x82, 126, 0, 126}},
		{0x100C, {0x82, 126, 0x10, 0x0C}},   // a chunkData message with its header
		{0xFFFF, {0x82, 126, 0xFF, 0xFF}},
		{0x10000, {0x82, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
		{0x400000, {0x82, 127, 0, 0, 0, 0, 0, 0x40, 0, 0}},
		{0x123456789ull, {0x82, 127, 0, 0, 0, 1, 0x23, 0x45, 0x67, 0x89}},
	};
	for (const Row &r : rows) {
		uint8_t out[WS_FRAME_HEADER_MAX];
		const size_t n = addWSMessagePrefix(out, r.len);
		EXPECT_EQ(std::vector<uint8_t>(out, out + n), r.head) << r.len;
	}
}

// A client frame: opcode byte, the mask bit as given, the length in its shortest form (or forced to the
// 8-byte form), the key and the masked payload.
std::vector<uint8_t> clientFrame(const std::vector<uint8_t> &payload, uint8_t op = 0x82, bool mask = true,
                                 bool longForm = false) {
	std::vector<uint8_t> f{op};
	const uint8_t m = mask ? 0x80 : 0;
	const size_t n  = payload.size();
	if (longForm || n > 0xFFFF) {
		f.push_back(m | 127);
		for (int i = 7; i >= 0; i--) f.push_back((uint8_t)((uint64_t)n >> (8 * i)));
	} else if (n > 125) {
		f.push_back(m | 126);
		f.push_back((uint8_t)(n >> 8));
		f.push_back((uint8_t)n);
	} else {
		f.push_back((uint8_t)(m | n));
	}
	const uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
	if (mask) f.insert(f.end(), key, key + 4);
	for (size_t i = 0; i < n; i++) f.push_back(mask ? payload[i] ^ key[i & 3] : payload[i]);
	return f;
}

std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
	std::vector<uint8_t> v(n);
	for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(seed + i * 7);
	return v;
}

struct Bufs {
	std::vector<uint8_t> in = std::vector<uint8_t>(65536), out = std::vector<uint8_t>(65536);
	wsUnwrapState s{};
	Bufs() {
		s.in    = in.data();
		s.inCap = 65536;
		s.out   = out.data();
		s.outCap = 65536;
	}
	void feed(const std::vector<uint8_t> &b) {
		if (b.empty()) return;
		memcpy(s.in + s.inLen, b.data(), b.size());
		s.inLen += (uint32_t)b.size();
	}
	std::vector<uint8_t> got() const { return {s.out, s.out + s.outLen}; }
};

TEST(WebSocket, UnwrapsWholeFramesAndWaitsForParts) {
	// One 10-byte frame, a 300-byte frame (2-byte length) and one in the 8-byte form, sent in one go.
	Bufs b;
	const auto p1 = bytes(4, 1), p2 = bytes(300, 2), p3 = bytes(5, 3);
	b.feed(clientFrame(p1));
	b.feed(clientFrame(p2));
	b.feed(clientFrame(p3, 0x82, true, true));
	EXPECT_EQ(clientFrame(p1).size(), 10u);
	EXPECT_EQ(clientFrame(p2)[1], 0x80 | 126);
	EXPECT_EQ(wsUnwrap(&b.s), WS_UNWRAP_OK);
	std::vector<uint8_t> want = p1;
	want.insert(want.end(), p2.begin(), p2.end());
	want.insert(want.end(), p3.begin(), p3.end());
	EXPECT_EQ(b.got(), want);
	EXPECT_EQ(b.s.inLen, 0u);

	// Every split point of a frame: nothing is taken until it is whole, then all of it.
	const auto frame = clientFrame(bytes(200, 9));
	for (size_t cut = 0; cut < frame.size(); cut++) {
		Bufs c;
		c.feed({frame.begin(), frame.begin() + (long)cut});
		ASSERT_EQ(wsUnwrap(&c.s), WS_UNWRAP_OK);
		ASSERT_EQ(c.s.outLen, 0u) << cut;
		ASSERT_EQ(c.s.inLen, cut);
		c.feed({frame.begin() + (long)cut, frame.end()});
		ASSERT_EQ(wsUnwrap(&c.s), WS_UNWRAP_OK);
		ASSERT_EQ(c.got(), bytes(200, 9));
	}

	// A name line split over two frames comes out as one stream.
	Bufs d;
	d.feed(clientFrame({'B', 'o'}));
	d.feed(clientFrame({'b', '\n'}));
	EXPECT_EQ(wsUnwrap(&d.s), WS_UNWRAP_OK);
	EXPECT_EQ(d.got(), (std::vector<uint8_t>{'B', 'o', 'b', '\n'}));
}

TEST(WebSocket, AtMostSixteenFramesPerCall) {
	Bufs b;
	for (int i = 0; i < 20; i++) b.feed(clientFrame({(uint8_t)i}));
	EXPECT_EQ(wsUnwrap(&b.s), WS_UNWRAP_OK);
	EXPECT_EQ(b.s.outLen, 16u);
	EXPECT_EQ(b.s.inLen, 4u * 7);
	EXPECT_EQ(wsUnwrap(&b.s), WS_UNWRAP_OK);
	EXPECT_EQ(b.s.outLen, 20u);
	EXPECT_EQ(b.got()[19], 19);
}

TEST(WebSocket, RefusedFrames) {
	// 64-bit lengths: huge values must be refused, not wrapped onto a small copy.
	std::vector<uint8_t> huge{0x82, 0x80 | 127, 0x80, 0, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4, 'a', 'b', 'c', 'd'};
	std::vector<uint8_t> low32{0x82, 0x80 | 127, 0, 0, 0, 1, 0, 0, 0, 4, 1, 2, 3, 4, 'a', 'b', 'c', 'd'};
	std::vector<uint8_t> headerOnly{0x82, 0x80 | 127, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
	struct Row {
		const char *what;
		std::vector<uint8_t> frame;
		uint32_t outUsed;   // bytes already waiting in the receive buffer
		wsUnwrapResult want;
		uint8_t bad;
	} rows[] = {
		{"text frame", clientFrame({'h', 'i'}, 0x81), 0, WS_UNWRAP_OPCODE, 0x81},
		{"continuation", clientFrame({1}, 0x00), 0, WS_UNWRAP_OPCODE, 0x00},
		{"binary without FIN", clientFrame({1}, 0x02), 0, WS_UNWRAP_OPCODE, 0x02},
		{"close", clientFrame({3, 232}, 0x88), 0, WS_UNWRAP_OPCODE, 0x88},
		{"ping", clientFrame({}, 0x89), 0, WS_UNWRAP_OPCODE, 0x89},
		{"unmasked", clientFrame({1, 2, 3}, 0x82, false), 0, WS_UNWRAP_UNMASKED, 3},
		{"2^63 length", huge, 0, WS_UNWRAP_TOO_LARGE, 0x80 | 127},
		{"2^32 + 4 length", low32, 0, WS_UNWRAP_TOO_LARGE, 0x80 | 127},
		{"all-ones length, header only", headerOnly, 0, WS_UNWRAP_TOO_LARGE, 0x80 | 127},
		{"larger than the free space", clientFrame(bytes(1000, 0)), 65536 - 999, WS_UNWRAP_TOO_LARGE, 0x80 | 126},
		{"larger than the frame buffer", {0x82, 0x80 | 127, 0, 0, 0, 0, 0, 0, 0xFF, 0xF8}, 0, WS_UNWRAP_TOO_LARGE, 0x80 | 127},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		Bufs b;
		const auto good = clientFrame({7, 7});
		b.feed(good);   // a good frame first is still unwrapped
		b.feed(r.frame);
		b.s.outLen = r.outUsed ? r.outUsed - 2 : 0;
		const uint32_t before = b.s.outLen;
		EXPECT_EQ(wsUnwrap(&b.s), r.want);
		EXPECT_EQ(b.s.outLen, before + 2);
		EXPECT_EQ(b.s.inLen, r.frame.size());
		EXPECT_EQ(b.s.badByte, r.bad);
	}
	// Exactly the free space fits.
	Bufs b;
	b.s.outLen = 65536 - 1000;
	b.feed(clientFrame(bytes(1000, 5)));
	EXPECT_EQ(wsUnwrap(&b.s), WS_UNWRAP_OK);
	EXPECT_EQ(b.s.outLen, 65536u);
}

} // namespace
