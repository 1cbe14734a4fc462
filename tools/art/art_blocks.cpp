// Paints the block tile sheet: 16 × 16 tiles of 32 × 32 pixels, each seamless so merged faces repeat cleanly.
#include <functional>

#include "tools/art/art.h"

namespace {

// Edge of a tile in pixels. The painters' fixed steps of 2, 4, 8 and 16 pixels divide it evenly,
// which their wrapping relies on.
constexpr int T = 32;
using Tile = Image;

// Colour ramp lookup: t in 0..1 across the given stops.
Rgba ramp(std::initializer_list<Rgba> stops, float t) {
	std::vector<Rgba> s(stops);
	if (t <= 0) return s.front();
	// Returning here also keeps s[i + 1] below in range. With four stops, t = 0.5 gives p = 1.5,
	// halfway between stops 1 and 2.
	if (t >= 1) return s.back();
	float p = t * (s.size() - 1);
	int i   = (int)p;
	return mix(s[i], s[i + 1], p - i);
}

// Calls f once per pixel, row by row. Nothing here makes the edges meet, so f has to wrap over T
// itself.
Tile paint(std::function<Rgba(int, int)> f) {
	Tile t(T, T);
	for (int y = 0; y < T; y++)
		for (int x = 0; x < T; x++) t.at(x, y) = f(x, y);
	return t;
}

float fbm(int x, int y, int seed, int period = T) { return tileFbm((float)x, (float)y, period, seed); }
// One of 256 levels per pixel, unrelated to its neighbours; it does not repeat over T, but noise
// this fine has no edge to show.
float grain(int x, int y, int seed) { return (hash3(x, y, seed) & 255) / 255.f; }

Tile dirt(int seed) {
	return paint([&](int x, int y) {
		float n = fbm(x, y, seed) * 0.7f + grain(x, y, seed + 1) * 0.3f;
		Rgba c  = ramp({hexc(0x4a2d17), hexc(0x6b4426), hexc(0x80552f), hexc(0x9a6a3e)}, n);
		// A mask of 63 picks about one pixel in 64, some 16 per tile; the darker specks below use
		// their own hash and win where both hit.
		if ((hash3(x, y, seed + 2) & 63) == 0) c = hexc(0x8f8578);  // pebbles
		if ((hash3(x, y, seed + 3) & 127) == 1) c = hexc(0x3b2414);
		return c;
	});
}

Tile stone(int seed) {
	// Soft mottling with a few darker pits and thin light flecks; no large features, so repeats stay calm.
	return paint([&](int x, int y) {
		float n = tileFbm((float)x, (float)y, T, seed, 4) * 0.7f + grain(x, y, seed + 1) * 0.3f;
		Rgba c  = ramp({hexc(0x6a6a70), hexc(0x7c7c82), hexc(0x8c8c92), hexc(0x9a9aa0)}, n);
		// One hash serves both specks: the pits need its lowest bit clear and the flecks need it
		// set, so no pixel is both.
		uint32_t h = hash3(x, y, seed + 2);
		if ((h & 63) == 0) c = hexc(0x5a5a60);
		if ((h & 127) == 1) c = hexc(0xa8a8ae);
		return c;
	});
}

// Stone with lumps of an ore; `core` is the ore's main colour, `dark` its rim, `hi` its glint.
Tile ore(int seed, Rgba core, Rgba dark, Rgba hi, float scale = 1) {
	Tile t = stone(seed);
	Rng rng(seed);
	for (int k = 0; k < 6; k++) {
		int cx = rng.range(T), cy = rng.range(T);
		float rx = (2.2f + rng.f() * 1.6f) * scale, ry = (1.8f + rng.f() * 1.4f) * scale;
		// The box must hold the whole ellipse. The radii stay below 3.8 and 3.2 times scale, so a
		// scale of up to 2 fits; a much larger one would be cut off square.
		for (int dy = -6; dy <= 6; dy++)
			for (int dx = -7; dx <= 7; dx++) {
				float d = (dx / rx) * (dx / rx) + (dy / ry) * (dy / ry);
				if (d > 1) continue;
				// d is 0 at the centre and 1 on the outline: the outer part is rim, and the glint
				// sits near the centre on the upper left.
				Rgba c = d > 0.6f ? dark : core;
				if (dx < 0 && dy < 0 && d < 0.35f) c = hi;
				// Lumps that cross an edge continue on the opposite one. cx + dx can be as low as
				// -7, so T is added before the %.
				t.at((cx + dx + T) % T, (cy + dy + T) % T) = c;
			}
	}
	return t;
}

// Bark with vertical furrows; used on every face of a log.
Tile bark(int seed, Rgba dark, Rgba mid, Rgba light, int furrows) {
	return paint([&](int x, int y) {
		float wob = tileNoise((float)x / 8, (float)y / 8, T / 8, seed) * 3;
		// furrows must be a whole number, so that the sine completes full cycles across the tile
		// and the left and right edges meet.
		float s   = sinf(((x + wob) / T) * furrows * 6.2831853f) * 0.5f + 0.5f;
		// Cells are four times as tall as wide, which stretches the noise along the trunk; periodY
		// is given separately because fewer cells fit in the height.
		float n   = tileNoise(x / 4.0f, y / 16.0f, T / 4, seed + 3, T / 16) * 0.6f + tileNoise(x / 2.0f, y / 8.0f, T / 2, seed + 4, T / 8) * 0.4f;
		float v   = s * 0.6f + n * 0.25f + grain(x, y, seed + 5) * 0.15f;
		Rgba c    = ramp({dark, mid, light}, v);
		// Integer division gives each 2 × 4 block of pixels one hash, so about one block in 32
		// turns dark as a whole.
		if ((hash3(x / 2, y / 4, seed + 7) & 31) == 0) c = shade(dark, 0.8f);
		return c;
	});
}

// Leaves: clusters of leaf blobs over darker gaps.
Tile leaves(int seed, Rgba gap, Rgba base, Rgba light, Rgba fleck, int fleckRate) {
	return paint([&](int x, int y) {
		float n = tileFbm((float)x, (float)y, T, seed, 3);
		float l = tileNoise((float)x / 2, (float)y / 2, T / 2, seed + 4);
		// Low noise becomes a gap: n = 0.3 and l = 0.4 give 0.18 + 0.16 = 0.34, just under the
		// limit.
		Rgba c  = n * 0.6f + l * 0.4f < 0.36f ? gap : ramp({base, light}, l);
		if (n > 0.55f && l > 0.7f) c = shade(light, 1.12f);
		// A fleckRate of 0 turns flecks off and must be tested first, since the % would otherwise
		// divide by zero. Flecks are 2 × 2 pixels.
		if (fleckRate && (hash3(x / 2, y / 2, seed + 8) % (uint32_t)fleckRate) == 0 && l > 0.4f) c = fleck;
		return c;
	});
}

Tile grassTop(int seed, Rgba dark, Rgba mid, Rgba light) {
	return paint([&](int x, int y) {
		float n = fbm(x, y, seed) * 0.6f + grain(x, y, seed + 1) * 0.4f;
		Rgba c  = ramp({dark, mid, light}, n);
		if ((hash3(x, y, seed + 2) & 15) == 0) c = shade(light, 1.1f);
		return c;
	});
}

// A side tile: dirt below, the top's grass hanging over the upper edge in a ragged fringe.
Tile grassSide(const Tile &top, int seed) {
	Tile t = dirt(seed);
	for (int x = 0; x < T; x++) {
		// The depth lies between 4 and 10, so the shadow pixel at y = depth stays inside the tile.
		// The noise repeats over T / 4 cells, which lets the fringe wrap sideways.
		int depth = 4 + (int)(tileNoise((float)x / 4, 0, T / 4, seed + 5) * 4) + (hash3(x, 0, seed) & 1) * 2;
		// Stepping seven rows at a time takes scattered pixels of the top, so the fringe shares
		// its colours without copying its pattern.
		for (int y = 0; y < depth; y++) t.at(x, y) = top.get(x, (y * 7 + x) % T);
		t.at(x, depth) = shade(top.get(x, depth), 0.7f);
	}
	return t;
}

Tile marble(int seed) {
	return paint([&](int x, int y) {
		float n = tileFbm((float)x, (float)y, T, seed, 3);
		// v falls to 0 where the sine changes sign, so the small threshold below leaves thin
		// veins; n * 18 bends them.
		float v = fabsf(sinf((x + y * 0.6f + n * 18) / T * 2 * 6.2831853f));
		Rgba c  = ramp({hexc(0xcfcfd6), hexc(0xe6e6ea), hexc(0xf4f4f6)}, n * 0.5f + grain(x, y, seed) * 0.15f + 0.3f);
		if (v < 0.08f) c = hexc(0xb4b4c0);
		return c;
	});
}

Tile pillar(int seed) {
	return paint([&](int x, int y) {
		int f    = x % 8;
		// Each flute is 8 pixels wide: column 0 is the dark groove, and columns 1 and 7 soften its
		// two sides.
		float sh = f == 0 ? 0.72f : f == 1 ? 0.86f : f == 7 ? 0.92f : 1.0f;
		Rgba c   = ramp({hexc(0xd8d8de), hexc(0xf0f0f3)}, tileFbm((float)x, (float)y, T, seed, 2) * 0.6f + 0.3f);
		(void)y;
		return shade(c, sh);
	});
}

Tile marbleBricks(int seed) {
	Tile m = marble(seed);
	for (int y = 0; y < T; y++)
		for (int x = 0; x < T; x++) {
			// Bricks are 16 × 8 and odd rows shift by half a brick. In row 1 the upright joints
			// fall at x = 7 and 23, in row 0 at 15 and 31.
			int row = y / 8, off = (row & 1) * 8;
			bool mortar = (y % 8 == 7) || ((x + off) % 16 == 15);
			bool edge   = (y % 8 == 0) || ((x + off) % 16 == 0);
			if (mortar) m.at(x, y) = hexc(0xa3a3ad);
			else if (edge) m.at(x, y) = shade(m.get(x, y), 1.04f);
		}
	return m;
}

Tile boards(int seed) {
	return paint([&](int x, int y) {
		int plank = y / 8;
		// Each plank gets its own shift, so the board ends are staggered. With off = 5, xx is 0 at
		// x = 27, where the end line is drawn.
		int off   = (int)(hash3(plank, 0, seed) % 32);
		int xx    = (x + off) % T;
		float g   = tileNoise((float)xx / 6, (float)y * 1.5f, 6, seed + plank) * 0.5f + grain(x, y, seed) * 0.2f;
		Rgba c    = ramp({hexc(0x9c6a2c), hexc(0xb8843e), hexc(0xcf9d52)}, g + 0.2f);
		if (y % 8 == 7) c = hexc(0x6b4318);
		if (y % 8 == 0) c = shade(c, 1.08f);
		if (xx == 0) c = hexc(0x7a4e20);  // board ends
		if ((xx == 3 || xx == 28) && (y % 8 == 3)) c = hexc(0x5a3a16);  // nails
		return c;
	});
}

Tile crystals(int seed) {
	// Dark rock studded with clusters of pink crystal points; each point has a lit and a shaded side.
	Tile t = paint([&](int x, int y) { return shade(stone(seed).get(x, y), 0.55f); });
	Rng rng(seed);
	for (int k = 0; k < 4; k++) {
		// One cluster per 16 × 16 quarter, which spreads them evenly. The base sits low in its
		// quarter because the points grow upward.
		int cx = (k % 2) * 16 + 4 + rng.range(8), cy = (k / 2) * 16 + 10 + rng.range(6);
		for (int j = 0; j < 3; j++) {
			// y grows downward, so -1.5708 points straight up; the outer two points lean about 0.6
			// radians to either side.
			float ang = -1.5708f + (j - 1) * 0.6f + (rng.f() - 0.5f) * 0.3f;
			float len = (j == 1 ? 11 : 7) + rng.f() * 3, wdt = 2.2f + rng.f() * 0.8f;
			float dx = cosf(ang), dy = sinf(ang);
			for (int y = -12; y <= 12; y++)
				for (int x = -12; x <= 12; x++) {
					// Turns the pixel into the point's own axes: a runs from base to tip, b across
					// it, and the sign of b picks the lit or the shaded side.
					float a = x * dx + y * dy, b = -x * dy + y * dx;
					if (a < 0 || a > len) continue;
					// Full width for the first 70% of the length, then a straight taper to the
					// tip: with len 10 and wdt 2, a = 8.5 gives 1.
					float halfw = a < len * 0.7f ? wdt : wdt * (len - a) / (len * 0.3f);
					if (fabsf(b) > halfw) continue;
					Rgba c = b < 0 ? hexc(0xff9ad0) : hexc(0xd0508e);
					// The order matters: the dark rim covers the side colours, and the highlight
					// beside the axis covers both.
					if (fabsf(b) > halfw - 0.7f) c = hexc(0x7a1e52);
					if (b < 0 && b > -0.8f && a > 1) c = hexc(0xffe4f2);
					t.at((cx + x + T * 2) % T, (cy + y + T * 2) % T) = c;
				}
		}
	}
	return t;
}

Tile obsidian(int seed) {
	// Volcanic glass: near-black purple with smooth sheen bands and a few bright edges.
	return paint([&](int x, int y) {
		float n = tileFbm((float)x, (float)y, T, seed, 3);
		// The bands repeat every 16 pixels of x + y, two cycles per tile either way, so the
		// diagonals continue across the edges.
		float band = sinf((x + y) * 6.2831853f / 16 + n * 6) * 0.5f + 0.5f;
		Rgba c  = ramp({hexc(0x140e20), hexc(0x22183a), hexc(0x362a56)}, n * 0.6f + band * 0.4f);
		if (band > 0.93f && n > 0.45f) c = hexc(0x6a58a0);
		if ((hash3(x, y, seed) & 255) == 0) c = hexc(0x9a88d8);
		return c;
	});
}

Tile roots(int seed) {
	Tile t = dirt(seed);
	Rng rng(seed);
	for (int k = 0; k < 6; k++) {
		float x = (float)rng.range(T), y = (float)rng.range(T), a = rng.f() * 6.28f;
		for (int s = 0; s < 40; s++) {
			// The heading turns by at most 0.4 radians per one-pixel step, which makes the root
			// curve instead of jitter.
			a += (rng.f() - 0.5f) * 0.8f;
			x += cosf(a);
			y += sinf(a);
			// x and y run on freely and wrap here; floorf matters below zero, where -0.5 must
			// become -1 and then 31, not 0.
			int px = (((int)floorf(x)) % T + T) % T, py = (((int)floorf(y)) % T + T) % T;
			t.at(px, py)           = hexc(0xb98a5a);
			t.at((px + 1) % T, py) = hexc(0x8d6640);
		}
	}
	return t;
}

Tile birch(int seed) {
	return paint([&](int x, int y) {
		float n = tileNoise(x / 4.0f, y / 16.0f, T / 4, seed, T / 16) * 0.6f + tileNoise(x / 2.0f, y / 4.0f, T / 2, seed + 1, T / 4) * 0.4f;
		Rgba c  = ramp({hexc(0xc9c6bd), hexc(0xe4e1d8), hexc(0xf3f1ea)}, n);
		// Dark horizontal marks of varying length, two chances per band of four rows.
		int band = y / 4;
		for (int m = 0; m < 2; m++) {
			uint32_t h = hash3(band, m, seed);
			// Separate bits of one hash decide the start, the length of 2 to 9, whether the mark
			// is drawn (three in four) and its colour. A mark from 30 of length 5 wraps to cover
			// 30, 31, 0, 1 and 2.
			int mx = (int)(h % T), ml = 2 + (int)((h >> 8) % 8);
			if ((h >> 20) % 4 != 0 && y % 4 < 2 && ((x - mx + T) % T) < ml) c = ((h >> 24) & 1) ? hexc(0x2a2623) : hexc(0x4a4540);
		}
		return c;
	});
}

// Foliage with round blossoms or fruit drawn on top.
Tile dotted(Tile base, int seed, int count, Rgba rim, Rgba core, Rgba centre) {
	Rng rng(seed);
	for (int k = 0; k < count; k++) {
		int cx = rng.range(T), cy = rng.range(T);
		for (int dy = -2; dy <= 2; dy++)
			for (int dx = -2; dx <= 2; dx++) {
				int d2 = dx * dx + dy * dy;
				// Drops just the four corners of the 5 × 5 square, whose d2 is 8; the pixels at 4
				// and 5 form the rim.
				if (d2 > 5) continue;
				Rgba c = d2 >= 4 ? rim : core;
				if (dx == 0 && dy == 0) c = centre;
				if (dx == -1 && dy == -1) c = shade(core, 1.2f);
				base.at((cx + dx + T) % T, (cy + dy + T) % T) = c;
			}
	}
	return base;
}

}  // namespace

bool artBlocks(const std::string &gfx) {
	// Alpha 0 keeps cells that get no tile, such as 15, fully transparent.
	Image sheet(512, 512, rgb(255, 0, 255, 0));
	// Tile 21 goes to column 5 of row 1, that is to pixel (160, 32).
	auto put = [&](int tile, const Tile &t) { sheet.blit(t, (tile % 16) * T, (tile / 16) * T); };

	// Both tops are kept because grassSide copies their pixels into tiles 16 and 22, so top and
	// side match in colour.
	Tile grass = grassTop(11, hexc(0x3f7a24), hexc(0x559a30), hexc(0x72b844));
	Tile dry   = grassTop(12, hexc(0x8a8a3a), hexc(0xa6a44a), hexc(0xc2bd62));
	put(0, grass);
	put(1, dirt(13));
	put(2, stone(14));
	put(3, ore(15, hexc(0x242426), hexc(0x141416), hexc(0x4a4a52), 1.35f));
	put(4, bark(16, hexc(0x2e1d10), hexc(0x4a3019), hexc(0x5e4025), 4));
	put(5, leaves(17, hexc(0x0f2a19), hexc(0x1d4a2c), hexc(0x2f6a3e), hexc(0x3c7d4c), 0));
	put(6, dry);
	put(7, roots(18));
	put(8, obsidian(19));
	put(9, bark(20, hexc(0x4a3218), hexc(0x6b4a26), hexc(0x87623a), 3));
	put(10, leaves(21, hexc(0x1f4215), hexc(0x3a7424), hexc(0x55952f), hexc(0x6aad3c), 0));
	put(11, ore(22, hexc(0xa0483a), hexc(0x6e2c24), hexc(0xd88068)));
	put(12, marble(23));
	put(13, pillar(24));
	put(14, marbleBricks(25));
	put(16, grassSide(grass, 26));
	put(17, boards(27));
	put(18, crystals(28));
	put(19, dotted(leaves(29, hexc(0x7a3a5a), hexc(0xd87fa8), hexc(0xf0a8c8), hexc(0xffd6e8), 9), 30, 6, hexc(0xe890b8),
	               hexc(0xffc8e0), hexc(0xffffff)));
	put(20, birch(31));
	put(21, dotted(leaves(32, hexc(0x1f4215), hexc(0x3a7424), hexc(0x55952f), hexc(0x6aad3c), 0), 33, 7, hexc(0xc02850),
	               hexc(0xf04870), hexc(0xffe040)));
	put(22, grassSide(dry, 34));
	put(23, dotted(leaves(35, hexc(0x22401a), hexc(0x46702a), hexc(0x62903a), hexc(0x78a848), 0), 36, 6, hexc(0x6a3a10),
	               hexc(0xc2782a), hexc(0xe8b048)));
	put(24, leaves(37, hexc(0x5a1a0c), hexc(0xb44a18), hexc(0xe07a28), hexc(0xf4a040), 11));
	return savePng(sheet, gfx + "/blocks.png");
}
