// Standard base64 encoding with padding.
#include "server/net/base64.h"

// Packs three bytes at a time into 24 bits and writes them as four letters of six bits, putting
// '=' where input is missing.
static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

size_t base64Encode(const uint8_t *in, size_t len, char *out, size_t size) {
	// Rounds up to whole groups: 4 bytes need 8 characters, so size must be at least 9.
	const size_t need = (len + 2) / 3 * 4;
	if (size <= need) return 0;
	size_t o = 0;
	for (size_t i = 0; i < len; i += 3) {
		const uint32_t b0 = in[i];
		const uint32_t b1 = i + 1 < len ? in[i + 1] : 0;
		const uint32_t b2 = i + 2 < len ? in[i + 2] : 0;
		const uint32_t v  = b0 << 16 | b1 << 8 | b2;
		out[o++] = alphabet[v >> 18 & 63];
		out[o++] = alphabet[v >> 12 & 63];
		out[o++] = i + 1 < len ? alphabet[v >> 6 & 63] : '=';
		out[o++] = i + 2 < len ? alphabet[v & 63] : '=';
	}
	out[o] = 0;
	return o;
}
