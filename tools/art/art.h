// Shared pieces of the art generator: images, deterministic noise and the painters' entry points.
// Everything here is deterministic: the same program always writes the same bytes.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
	uint8_t r = 0, g = 0, b = 0, a = 0;
};

inline Rgba rgb(int r, int g, int b, int a = 255) {
	auto c = [](int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
	return {c(r), c(g), c(b), c(a)};
}
inline Rgba hexc(uint32_t rgbHex, int a = 255) { return rgb(rgbHex >> 16 & 255, rgbHex >> 8 & 255, rgbHex & 255, a); }
inline Rgba shade(Rgba c, float f) { return rgb((int)lroundf(c.r * f), (int)lroundf(c.g * f), (int)lroundf(c.b * f), c.a); }
inline Rgba mix(Rgba a, Rgba b, float t) {
	return rgb((int)lroundf(a.r + (b.r - a.r) * t), (int)lroundf(a.g + (b.g - a.g) * t), (int)lroundf(a.b + (b.b - a.b) * t),
	           (int)lroundf(a.a + (b.a - a.a) * t));
}

struct Image {
	int w = 0, h = 0;
	std::vector<Rgba> px;
	Image() = default;
	Image(int w_, int h_, Rgba fill = {}) : w(w_), h(h_), px((size_t)w_ * h_, fill) {}
	Rgba &at(int x, int y) { return px[(size_t)y * w + x]; }
	Rgba get(int x, int y) const { return px[(size_t)y * w + x]; }
	bool in(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
	void set(int x, int y, Rgba c) {
		if (in(x, y)) at(x, y) = c;
	}
	// Source-over blending, for soft edges painted onto an existing picture.
	void blend(int x, int y, Rgba c) {
		if (!in(x, y) || c.a == 0) return;
		Rgba &d     = at(x, y);
		float sa    = c.a / 255.f, da = d.a / 255.f;
		float oa    = sa + da * (1 - sa);
		auto ch     = [&](uint8_t s, uint8_t dd) { return oa > 0 ? (s * sa + dd * da * (1 - sa)) / oa : 0.f; };
		d           = rgb((int)lroundf(ch(c.r, d.r)), (int)lroundf(ch(c.g, d.g)), (int)lroundf(ch(c.b, d.b)), (int)lroundf(oa * 255));
	}
	void fill(int x0, int y0, int ww, int hh, Rgba c) {
		for (int y = y0; y < y0 + hh; y++)
			for (int x = x0; x < x0 + ww; x++) set(x, y, c);
	}
	void blit(const Image &s, int dx, int dy) {
		for (int y = 0; y < s.h; y++)
			for (int x = 0; x < s.w; x++) set(dx + x, dy + y, s.get(x, y));
	}
};

// Small deterministic generator (xorshift64*), seeded per picture so pictures do not depend on each other.
struct Rng {
	uint64_t s;
	explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
	uint32_t next() {
		s ^= s >> 12;
		s ^= s << 25;
		s ^= s >> 27;
		return (uint32_t)((s * 0x2545F4914F6CDD1Dull) >> 32);
	}
	float f() { return next() * (1.0f / 4294967296.0f); }
	int range(int n) { return (int)(next() % (uint32_t)n); }
};

uint32_t hash3(int x, int y, int z);
// Value noise in 0..1 that repeats every `period` cells, so tiles wrap without seams.
float tileNoise(float x, float y, int period, int seed, int periodY = 0);
// Sum of octaves from `period` down to 2 cells, normalised to 0..1; seamless over `period`.
float tileFbm(float x, float y, int period, int seed, int octaves = 4);

bool savePng(const Image &img, const std::string &path);
bool loadPng(Image &img, const std::string &path);

// Painters; each writes its files into the output folder and returns false on a write failure.
bool artBlocks(const std::string &gfx);
bool artGui(const std::string &gfx);
bool artMisc(const std::string &gfx);
bool artModels(const std::string &gfx);
bool artSounds(const std::string &sfx);

// The 8 × 8 glyph bitmaps of the font: 8 bytes per character, bit 7 = leftmost pixel; zero for none.
const uint8_t *fontGlyph(int c);
