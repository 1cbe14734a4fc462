// Standard base64 (A-Z, a-z, 0-9, '+', '/', '=' padding), used for the WebSocket accept value.
#pragma once
#include <cstddef>
#include <cstdint>

// Encodes in[0..len) into out and ends it with NUL; returns the text length, or 0 when out (of size
// bytes) cannot hold it and the NUL.
size_t base64Encode(const uint8_t *in, size_t len, char *out, size_t size);
