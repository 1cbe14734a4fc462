// Shared helpers of the art tools: hashing, seamless noise and PNG files.
#include <cstdio>
#include <lodepng.h>

#include "tools/art/art.h"

uint32_t hash3(int x, int y, int z) {
	// The casts make negative coordinates and overflowing products wrap as unsigned arithmetic,
	// which is well defined and the same on each run.
	uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + (uint32_t)z * 2147483647u;
	h          = (h ^ (h >> 13)) * 1274126177u;
	return h ^ (h >> 16);
}

float tileNoise(float x, float y, int period, int seed, int periodY) {
	const int py = periodY > 0 ? periodY : period;
	float fx = floorf(x), fy = floorf(y);
	float tx = x - fx, ty = y - fy;
	int ix = (int)fx, iy = (int)fy;
	auto v = [&](int a, int b) {
		// % keeps the sign of its left side, so the period is added before a second %: with period
		// 4, -1 becomes 3.
		a = ((a % period) + period) % period;
		b = ((b % py) + py) % py;
		return (hash3(a, b, seed) & 0xFFFF) / 65535.f;
	};
	// Smoothstep flattens the slope at cell borders, which hides the lattice that plain linear
	// blending would show.
	tx = tx * tx * (3 - 2 * tx);
	ty = ty * ty * (3 - 2 * ty);
	float a = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * tx;
	float b = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * tx;
	return a + (b - a) * ty;
}

// For period 32 and 4 octaves, p runs 32, 16, 8, 4 and cells 1, 2, 4, 8. The one-cell octave is
// constant over the tile and just shifts its level. At least one octave must run, or norm stays 0.
float tileFbm(float x, float y, int period, int seed, int octaves) {
	float sum = 0, amp = 1, norm = 0;
	int p     = period;
	for (int o = 0; o < octaves && p >= 1; o++) {
		// `period` pixels map to `cells` noise cells, which keeps every octave periodic over the tile.
		int cells = period / p;
		sum += amp * tileNoise(x / p, y / p, cells < 1 ? 1 : cells, seed + o * 101);
		norm += amp;
		amp *= 0.55f;
		p /= 2;
	}
	return sum / norm;
}

bool savePng(const Image &img, const std::string &path) {
	std::vector<unsigned char> raw;
	raw.reserve(img.px.size() * 4);
	for (const Rgba &c : img.px) {
		raw.push_back(c.r);
		raw.push_back(c.g);
		raw.push_back(c.b);
		raw.push_back(c.a);
	}
	std::vector<unsigned char> png;
	// lodepng returns 0 on success, so a nonzero code takes the error branch.
	if (lodepng::encode(png, raw, (unsigned)img.w, (unsigned)img.h)) {
		fprintf(stderr, "artgen: cannot encode %s\n", path.c_str());
		return false;
	}
	if (lodepng::save_file(png, path)) {
		fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
		return false;
	}
	return true;
}

bool loadPng(Image &img, const std::string &path) {
	std::vector<unsigned char> raw;
	unsigned w = 0, h = 0;
	// A failed decode leaves img untouched. By default lodepng converts to 8-bit RGBA, hence four
	// bytes per pixel below.
	if (lodepng::decode(raw, w, h, path)) return false;
	img = Image((int)w, (int)h);
	for (size_t i = 0; i < img.px.size(); i++) img.px[i] = {raw[i * 4], raw[i * 4 + 1], raw[i * 4 + 2], raw[i * 4 + 3]};
	return true;
}
