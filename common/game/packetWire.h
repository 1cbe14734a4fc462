// Little-endian field access for message payloads: every field is written and read byte by byte, never
// by casting a struct over the buffer.
#pragma once
#include <cstdint>
#include <cstring>

inline void wirePutU8(uint8_t *p, uint8_t v) { p[0] = v; }
inline void wirePutU16(uint8_t *p, uint16_t v) {
	p[0] = v & 0xFF;
	p[1] = v >> 8;
}
inline void wirePutU32(uint8_t *p, uint32_t v) {
	p[0] = v & 0xFF;
	p[1] = (v >> 8) & 0xFF;
	p[2] = (v >> 16) & 0xFF;
	p[3] = v >> 24;
}
inline void wirePutF32(uint8_t *p, float v) {
	uint32_t u;
	memcpy(&u, &v, 4);
	wirePutU32(p, u);
}

inline uint8_t wireGetU8(const uint8_t *p) { return p[0]; }
inline uint16_t wireGetU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t wireGetU32(const uint8_t *p) {
	return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline float wireGetF32(const uint8_t *p) {
	const uint32_t u = wireGetU32(p);
	float v;
	memcpy(&v, &u, 4);
	return v;
}
