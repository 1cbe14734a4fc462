// Expected message bytes for the protocol tests, spelled out field by field in little-endian order, so that
// a table row reads like the layout it checks.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct WireBytes {
	std::vector<uint8_t> b;
	WireBytes &u8(uint8_t v) {
		b.push_back(v);
		return *this;
	}
	WireBytes &u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
	WireBytes &i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
	WireBytes &u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
	WireBytes &f32(float v) {
		uint32_t u;
		memcpy(&u, &v, 4);
		return u32(u);
	}
	WireBytes &vec(float x, float y, float z) { return f32(x).f32(y).f32(z); }
	WireBytes &zeros(size_t n) {
		b.insert(b.end(), n, 0);
		return *this;
	}
	// The text, then zeros up to n bytes in all.
	WireBytes &text(const std::string &s, size_t n) {
		b.insert(b.end(), s.begin(), s.end());
		return zeros(n - s.size());
	}
	WireBytes &raw(const std::vector<uint8_t> &v) {
		b.insert(b.end(), v.begin(), v.end());
		return *this;
	}
};
