// WebSocket transport over the game's port: the upgrade answer and the frames in both directions. These
// work on plain buffers; the network server keeps them per connection.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr char WS_GUID[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr size_t WS_FRAME_HEADER_MAX = 10; // what addWSMessagePrefix writes at most
constexpr unsigned WS_FRAMES_PER_CALL = 16;

// The value of the first "Sec-WebSocket-Key" header line (name in any case, blanks around the value
// trimmed) of the request req[0..len), which starts with the request line; false when there is none.
bool wsFindKey(const char *req, size_t len, const char **value, size_t *valueLen);

// base64(SHA-1(key + GUID)) into out (29 bytes with the NUL); the key is cut so that both fit 511 bytes.
void wsAcceptValue(const char *key, size_t keyLen, char out[29]);

// The 101 reply naming the "binary" subprotocol and the accept value; returns its length (0 when size is
// too small).
size_t wsUpgradeReply(const char *accept, char *buf, size_t size);

// The server's frame header for one message of len bytes (final binary frame, unmasked); returns 2, 4 or 10.
size_t addWSMessagePrefix(uint8_t *out, uint64_t len);

enum wsUnwrapResult {
	WS_UNWRAP_OK,        // every complete frame (up to 16) unwrapped; an incomplete one waits
	WS_UNWRAP_OPCODE,    // not a final binary frame (text, continuation, ping, pong, close)
	WS_UNWRAP_UNMASKED,  // clients must mask
	WS_UNWRAP_TOO_LARGE, // the payload exceeds the free receive space, or the frame exceeds the frame buffer
};

struct wsUnwrapState {
	uint8_t *in;      // frame bytes; the unwrapped frames are removed from the front
	uint32_t inLen;
	uint32_t inCap;   // size of the frame buffer: a frame longer than this can never arrive whole
	uint8_t *out;     // message bytes; payloads are appended unmasked
	uint32_t outLen;
	uint32_t outCap;
	uint8_t badByte;  // the offending header byte after an error
};

// Unwraps up to WS_FRAMES_PER_CALL complete frames from in into out. On an error nothing of the bad frame is
// taken and the connection is to be closed.
wsUnwrapResult wsUnwrap(wsUnwrapState *s);
