// The smaller pictures: mouse cursor, crosshair, ropes, crack frames, logo, sun and the shadow decal.
#include <cmath>

#include "tools/art/art.h"

namespace {

const Rgba dark = rgb(20, 16, 28, 235);

// Supersampled painter: colourAt gets coordinates in pixels.
template <class F> Image painted(int w, int h, F colourAt) {
	Image img(w, h);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) {
			float r = 0, g = 0, b = 0, a = 0;
			for (int j = 0; j < 4; j++)
				for (int i = 0; i < 4; i++) {
					Rgba c = colourAt(x + (i + 0.5f) / 4, y + (j + 0.5f) / 4);
					r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
				}
			img.at(x, y) = a > 0 ? rgb((int)(r / a), (int)(g / a), (int)(b / a), (int)(a / 16)) : Rgba{};
		}
	return img;
}

// Is (px, py) inside the triangle?
bool inTri(float px, float py, float ax, float ay, float bx, float by, float cx, float cy) {
	auto s = [](float x1, float y1, float x2, float y2, float x3, float y3) { return (x1 - x3) * (y2 - y3) - (x2 - x3) * (y1 - y3); };
	float d1 = s(px, py, ax, ay, bx, by), d2 = s(px, py, bx, by, cx, cy), d3 = s(px, py, cx, cy, ax, ay);
	bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
	return !(neg && pos);
}

Image cursor() {
	// An arrow with its tip at the top-left corner, where the pointer is.
	auto arrow = [](float x, float y, float grow) {
		return inTri(x, y, 1 - grow, 1 - grow * 2.4f, 1 - grow, 24 + grow * 1.5f, 18 + grow * 2.2f, 17 + grow * 0.3f) ||
		       inTri(x, y, 6 - grow, 18, 11 + grow, 17 - grow, 16 + grow, 28 + grow) ||
		       inTri(x, y, 6 - grow, 18, 16 + grow, 28 + grow, 11 - grow, 30 + grow);
	};
	return painted(32, 32, [&](float x, float y) {
		if (arrow(x, y, 0)) return y > 16 ? rgb(226, 232, 244) : rgb(255, 255, 255);
		if (arrow(x, y, 1.6f)) return dark;
		return Rgba{};
	});
}

Image crosshair() {
	// Four arms along the axes from the centre outward; the game pushes each arm away by the aim spread.
	return painted(32, 32, [](float x, float y) {
		float dx = fabsf(x - 16), dy = fabsf(y - 16);
		bool arm = (dx < 1.0f && dy > 4 && dy < 14) || (dy < 1.0f && dx > 4 && dx < 14);
		bool rim = (dx < 2.0f && dy > 3 && dy < 15) || (dy < 2.0f && dx > 3 && dx < 15);
		return arm ? rgb(255, 255, 255) : rim ? rgb(20, 16, 28, 170) : Rgba{};
	});
}

Image rope() {
	// Left half: hemp rope; right half: the braided rope of the hook. Strands twist along v, so the picture
	// repeats vertically.
	Image img(32, 32);
	for (int y = 0; y < 32; y++)
		for (int x = 0; x < 32; x++) {
			int side = x / 16, lx = x % 16;
			float across = (lx + 0.5f) / 16;             // 0..1 across the strand
			float round  = sinf(across * 3.14159f);      // brighter in the middle
			float twist  = fmodf((y + lx * 0.9f) / 8.0f, 1.0f);  // period 8 divides 32
			float groove = twist < 0.16f ? 0.55f : 1.0f;
			Rgba base    = side ? ((((y + lx) / 8) & 1) ? rgb(60, 110, 220) : rgb(235, 240, 250)) : rgb(196, 156, 98);
			if (!side && (hash3(lx, y, 5) & 7) == 0) base = rgb(170, 130, 80);
			img.at(x, y) = shade(base, (0.55f + 0.45f * round) * groove);
		}
	return img;
}

Image mining() {
	// Eight frames of a spreading fracture: jagged cracks that branch as they grow. A segment appears in
	// the frame of its growth step, so each frame keeps the cracks of the one before.
	struct Seg {
		float x0, y0, x1, y1;
		int born;
	};
	struct Tip {
		float x, y, a;
		int born;
	};
	std::vector<Seg> segs;
	std::vector<Tip> tips;
	Rng rng(77);
	for (int k = 0; k < 5; k++) tips.push_back({15.5f + (rng.f() - 0.5f) * 2, 15.5f + (rng.f() - 0.5f) * 2, k * 1.2566f + rng.f() * 0.5f, 0});
	for (int step = 0; step < 16; step++) {
		std::vector<Tip> next;
		for (Tip t : tips) {
			float a  = t.a + (rng.f() - 0.5f) * 1.0f;
			float nx = t.x + cosf(a) * 1.7f, ny = t.y + sinf(a) * 1.7f;
			if (nx < 0 || ny < 0 || nx > 32 || ny > 32) continue;
			segs.push_back({t.x, t.y, nx, ny, step / 2});
			next.push_back({nx, ny, t.a * 0.8f + a * 0.2f, step});
			if (rng.range(6) == 0 && next.size() < 24) next.push_back({nx, ny, t.a + (rng.range(2) ? 0.9f : -0.9f), step});
		}
		tips = next;
	}
	Image img(256, 32);
	for (int f = 0; f < 8; f++) {
		Image fr = painted(32, 32, [&](float px, float py) {
			float best = 1e9f;
			for (const Seg &s : segs) {
				if (s.born > f) continue;
				float vx = s.x1 - s.x0, vy = s.y1 - s.y0, t = ((px - s.x0) * vx + (py - s.y0) * vy) / (vx * vx + vy * vy);
				t        = t < 0 ? 0 : t > 1 ? 1 : t;
				float dx = px - (s.x0 + vx * t), dy = py - (s.y0 + vy * t);
				best     = fminf(best, dx * dx + dy * dy);
			}
			if (best < 0.3f) return rgb(14, 10, 16, 240);
			if (best < 1.2f) return rgb(255, 255, 255, 36);  // a light lip along the crack
			return rgb(0, 0, 0, 10 * f);                    // the face darkens as it weakens
		});
		img.blit(fr, f * 32, 0);
	}
	return img;
}

Image sun() {
	return painted(64, 64, [](float x, float y) {
		float r = hypotf(x - 32, y - 32) / 32;
		if (r < 0.42f) return rgb(255, 252, 226);
		if (r < 0.5f) return rgb(255, 236, 160);
		float glow = r < 1 ? (1 - r) / 0.5f : 0;
		return rgb(255, 220, 130, (int)(glow * glow * 200));
	});
}

Image shadowDecal() {
	return painted(64, 64, [](float x, float y) {
		float r = hypotf(x - 32, y - 32) / 31;
		float a = r < 1 ? powf(1 - r * r, 1.6f) : 0;
		return rgb(0, 0, 0, (int)(a * 170));
	});
}

// The logo: the name in chunky lettering with an extruded edge, under a floating island.
Image logo() {
	const int S = 512;
	Image img(S, S);
	// Island: grass cap, dirt and stone tapering to a point, a tree on it.
	Image island = painted(S, 220, [](float x, float y) {
		float cx = 256, top = 70;
		float halfTop = 170;
		float rough   = tileNoise(x / 10, 0, 52, 3) * 10;
		if (y < top - 4 || y > 210) return Rgba{};
		float depth = (y - top) / 140;
		float half  = halfTop * (1 - depth * depth) - rough;
		if (fabsf(x - cx) > half) return Rgba{};
		if (y < top + 14 + rough * 0.4f) return (int)(x / 6 + y / 6) % 2 ? rgb(92, 170, 58) : rgb(110, 190, 70);
		if (y < top + 50 + rough) return (hash3((int)x / 6, (int)y / 6, 9) & 3) ? rgb(128, 86, 48) : rgb(104, 68, 38);
		return (hash3((int)x / 6, (int)y / 6, 4) & 3) ? rgb(122, 122, 128) : rgb(96, 96, 104);
	});
	Image tree = painted(S, 220, [](float x, float y) {
		float d = hypotf((x - 307) / 40, (y - 22) / 30);
		if (d < 1) return (hash3((int)x / 6, (int)y / 6, 2) & 3) ? rgb(64, 140, 50) : rgb(88, 168, 64);
		if (x > 300 && x < 314 && y > 20 && y < 72) return rgb(110, 72, 36);
		float d2 = hypotf((x - 176) / 22, (y - 56) / 18);
		if (d2 < 1) return rgb(232, 120, 170);
		return Rgba{};
	});
	for (int y = 0; y < 220; y++)
		for (int x = 0; x < S; x++) {
			img.blend(x, y + 36, island.get(x, y));
			img.blend(x, y + 36, tree.get(x, y));
		}
	// Lettering: every glyph pixel becomes a 12 × 12 block; blocks get a lit top and a dark extrusion.
	const char *name = "SKYVARA";
	const int cell = 12, gw = 5 * cell, gap = 10, total = 7 * gw + 6 * gap;
	const int x0 = (S - total) / 2, y0 = 300;
	for (int pass = 0; pass < 3; pass++)
		for (int i = 0; name[i]; i++) {
			const uint8_t *g = fontGlyph(name[i]);
			for (int r = 0; r < 7; r++)
				for (int c = 0; c < 5; c++) {
					if (!(g[r] & (0x80 >> c))) continue;
					int bx = x0 + i * (gw + gap) + c * cell, by = y0 + r * cell;
					if (pass == 0) img.fill(bx - 3, by - 3, cell + 6 + 5, cell + 6 + 6, dark);          // outline
					else if (pass == 1) img.fill(bx + 4, by + 5, cell, cell, rgb(36, 60, 140));        // extrusion
					else {
						float t = (float)r / 6;
						Rgba face = mix(rgb(255, 255, 255), rgb(130, 200, 255), t);
						img.fill(bx, by, cell, cell, face);
						img.fill(bx, by, cell, 2, shade(face, 1.1f));
					}
				}
		}
	return img;
}

}  // namespace

bool artMisc(const std::string &gfx) {
	return savePng(cursor(), gfx + "/cursor.png") && savePng(crosshair(), gfx + "/crosshair.png") &&
	       savePng(rope(), gfx + "/rope.png") && savePng(mining(), gfx + "/mining.png") &&
	       savePng(logo(), gfx + "/skyvara.png") && savePng(sun(), gfx + "/sun.png") &&
	       savePng(shadowDecal(), gfx + "/shadow.png");
}
