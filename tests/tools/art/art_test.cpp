// Checks the committed art through the embedded copies the client uses: every picture decodes at its
// fixed size, the atlases hold what the interface draws, every sound decodes and loops cleanly, every
// model is closed and faces outward, and the generator reproduces the committed files exactly.
#include <gtest/gtest.h>
#include <lodepng.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "embedded/art_gfx.h"
#include "embedded/art_models.h"
#include "embedded/art_sfx.h"
#include "tools/art/model_format.h"
#include "tests/support/process.h"

namespace {

struct Picture {
	unsigned w = 0, h = 0;
	std::vector<unsigned char> rgba;
	unsigned alpha(unsigned x, unsigned y) const { return rgba[(y * w + x) * 4 + 3]; }
	const unsigned char *px(unsigned x, unsigned y) const { return &rgba[(y * w + x) * 4]; }
};

const EmbeddedFile *findFile(const EmbeddedFile *files, unsigned count, const std::string &name) {
	for (unsigned i = 0; i < count; i++)
		if (files[i].name && name == files[i].name) return &files[i];
	return nullptr;
}

Picture decode(const std::string &name) {
	Picture p;
	const EmbeddedFile *f = findFile(art_gfx_files, art_gfx_file_count, name);
	EXPECT_NE(f, nullptr) << name;
	if (!f) return p;
	EXPECT_EQ(lodepng::decode(p.rgba, p.w, p.h, f->data, f->len), 0u) << name;
	return p;
}

// Inked pixels in a w × h rectangle.
int inked(const Picture &p, unsigned x0, unsigned y0, unsigned w, unsigned h) {
	int n = 0;
	for (unsigned y = y0; y < y0 + h; y++)
		for (unsigned x = x0; x < x0 + w; x++) n += p.alpha(x, y) > 0;
	return n;
}

TEST(Art, PicturesDecodeAtTheirSizes) {
	struct Case {
		const char *name;
		unsigned w, h;
	} cases[] = {{"blocks.png", 512, 512}, {"gui.png", 1024, 1024}, {"cursor.png", 32, 32},   {"crosshair.png", 32, 32},
	             {"rope.png", 32, 32},     {"mining.png", 256, 32},  {"skyvara.png", 512, 512}, {"sun.png", 64, 64},
	             {"shadow.png", 64, 64}};
	for (const Case &c : cases) {
		Picture p = decode(c.name);
		EXPECT_EQ(p.w, c.w) << c.name;
		EXPECT_EQ(p.h, c.h) << c.name;
	}
	for (const char *m : modelNames) {
		Picture p = decode(std::string(m) + ".png");
		EXPECT_EQ(p.w, 16u) << m;
		EXPECT_EQ(p.h, 16u) << m;
	}
	EXPECT_EQ(art_gfx_file_count, 9u + modelCount);
}

// Whether a w × h picture at (x0, y0) repeats without a visible seam along x (or y): the step across the
// wrap may not stand out from the strongest column (row) edge inside it, which a pattern such as bricks
// or planks has by design.
bool seamless(const Picture &p, unsigned x0, unsigned y0, unsigned w, unsigned h, bool alongY) {
	auto step = [&](unsigned ax, unsigned ay, unsigned bx, unsigned by) {
		int d = 0;
		for (int c = 0; c < 3; c++) d += abs((int)p.px(x0 + ax, y0 + ay)[c] - (int)p.px(x0 + bx, y0 + by)[c]);
		return d;
	};
	const unsigned n = alongY ? h : w, across = alongY ? w : h;
	auto edge = [&](unsigned a, unsigned b) {
		int d = 0;
		for (unsigned k = 0; k < across; k++) d += alongY ? step(k, a, k, b) : step(a, k, b, k);
		return d;
	};
	int inner = 0;
	for (unsigned a = 0; a + 1 < n; a++) inner = std::max(inner, edge(a, a + 1));
	return edge(n - 1, 0) <= inner * 1.25 + across;
}

TEST(Art, BlockTilesAndRopesRepeatWithoutSeams) {
	Picture p = decode("blocks.png");
	ASSERT_EQ(p.w, 512u);
	// Every tile the block table names; side tiles (grass and dry grass) need only wrap sideways.
	const int tiles[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23, 24};
	for (int t : tiles) {
		const unsigned x0 = (t % 16) * 32, y0 = (t / 16) * 32;
		int transparent = 0;
		for (unsigned y = 0; y < 32; y++)
			for (unsigned x = 0; x < 32; x++) transparent += p.alpha(x0 + x, y0 + y) != 255;
		EXPECT_EQ(transparent, 0) << "tile " << t;
		EXPECT_TRUE(seamless(p, x0, y0, 32, 32, false)) << "tile " << t << " left/right seam";
		if (t != 16 && t != 22) {
			EXPECT_TRUE(seamless(p, x0, y0, 32, 32, true)) << "tile " << t << " top/bottom seam";
		}
	}
	// Both rope styles repeat along the rope.
	Picture r = decode("rope.png");
	ASSERT_EQ(r.w, 32u);
	EXPECT_TRUE(seamless(r, 0, 0, 16, r.h, true));
	EXPECT_TRUE(seamless(r, 16, 0, 16, r.h, true));
}

TEST(Art, InterfaceAtlasHoldsWhatTheInterfaceDraws) {
	Picture g = decode("gui.png");
	ASSERT_EQ(g.w, 1024u);
	// Block-icon cells stay free for the icon painter.
	EXPECT_EQ(inked(g, 0, 0, 1024, 256), 0);
	// The white cell is solid white, for boxes and gradients.
	for (unsigned y = 992; y < 1024; y++)
		for (unsigned x = 608; x < 640; x++) ASSERT_EQ(memcmp(g.px(x, y), "\xff\xff\xff\xff", 4), 0) << x << "," << y;
	// Glyphs in both fonts and both sizes: every printable character but the blank, and the special glyphs.
	std::vector<int> chars;
	for (int c = 33; c < 127; c++) chars.push_back(c);
	for (int c : {11, 12, 20, 127, 0xA8}) chars.push_back(c);
	for (unsigned font = 0; font < 2; font++)
		for (int c : chars) {
			EXPECT_GT(inked(g, font * 256 + (c & 15) * 16, (63 - (c >> 4)) * 16, 16, 16), 0) << "16-px glyph " << c;
			EXPECT_GT(inked(g, font * 256 + (c & 15) * 8, 768 + (15 - (c >> 4)) * 8, 8, 8), 0) << "8-px glyph " << c;
		}
	for (unsigned font = 0; font < 2; font++)
		for (unsigned d = 0; d <= 10; d++)
			EXPECT_GT(inked(g, font * 256 + 128 + (d & 7) * 16, 880 - (d >> 3) * 16, 16, 16), 0) << "digit " << d;
	// Sprite cells of the item icons, animal icons (cell 32 - type of row 30) and the row-31 cells.
	std::vector<int> sprites = {256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271, 272, 273,
	                            274, 275, 276, 277, 278, 279, 280, 281, 282, 283, 285, 287, 288, 289, 290, 291, 292};
	for (int type = 1; type <= 3; type++) sprites.push_back(30 * 32 + 32 - type);
	for (int c : {20, 21, 22, 24, 25, 27, 28, 29, 30, 31}) sprites.push_back(31 * 32 + c);
	for (int s : sprites) EXPECT_GT(inked(g, (s & 31) * 32, (s >> 5) * 32, 32, 32), 8) << "cell " << s;
}

// Decoded sound: mono or the first channel, as floats.
struct Sound {
	std::vector<float> s;
	long rate = 0;
};

struct Mem {
	const unsigned char *data;
	size_t len, pos;
};

size_t memRead(void *dst, size_t size, size_t n, void *src) {
	Mem *m      = (Mem *)src;
	size_t want = size * n, left = m->len - m->pos, k = want < left ? want : left;
	memcpy(dst, m->data + m->pos, k);
	m->pos += k;
	return size ? k / size : 0;
}

bool decodeOgg(const EmbeddedFile &f, Sound &out) {
	Mem m{f.data, f.len, 0};
	OggVorbis_File vf;
	ov_callbacks cb = {memRead, nullptr, nullptr, nullptr};
	if (ov_open_callbacks(&m, &vf, nullptr, 0, cb)) return false;
	vorbis_info *vi = ov_info(&vf, -1);
	out.rate        = vi->rate;
	int section     = 0;
	for (;;) {
		float **pcm;
		long n = ov_read_float(&vf, &pcm, 4096, &section);
		if (n < 0) {
			ov_clear(&vf);
			return false;
		}
		if (n == 0) break;
		out.s.insert(out.s.end(), pcm[0], pcm[0] + n);
	}
	ov_clear(&vf);
	return true;
}

TEST(Art, SoundsDecodeWithTheirLengthsAndLoopCleanly) {
	const char *order[] = {"bomb", "chomp", "falling", "hoho", "hoo", "hookFire", "hookHit", "hookReturned", "hookRope", "impact",
	                       "jet", "nibble", "phaser", "pock", "projectile", "step", "stomp", "tock", "ungh", "wind", "yahoo"};
	ASSERT_EQ(art_sfx_file_count, 21u);
	for (unsigned i = 0; i < 21; i++) {
		const EmbeddedFile &f = art_sfx_files[i];
		EXPECT_EQ(std::string(f.name), std::string(order[i]) + ".ogg");
		Sound snd;
		ASSERT_TRUE(decodeOgg(f, snd)) << f.name;
		ASSERT_GT(snd.rate, 0);
		const double seconds = (double)snd.s.size() / snd.rate;
		EXPECT_GE(seconds, 0.05) << f.name;
		EXPECT_LE(seconds, 2.0) << f.name;
		float peak = 0;
		double meanStep = 0;
		for (size_t k = 0; k < snd.s.size(); k++) {
			peak = fmaxf(peak, fabsf(snd.s[k]));
			if (k) meanStep += fabs(snd.s[k] - snd.s[k - 1]);
		}
		meanStep /= snd.s.size() - 1;
		EXPECT_GT(peak, 0.5f) << f.name << " is too quiet";
		EXPECT_LE(peak, 1.01f) << f.name << " clips";
		const bool loops = !strcmp(order[i], "jet") || !strcmp(order[i], "wind") || !strcmp(order[i], "hookRope") || !strcmp(order[i], "projectile");
		if (loops) {
			// The step from the last sample to the first is no larger than an ordinary step.
			const double seam = fabs(snd.s.front() - snd.s.back());
			EXPECT_LT(seam, meanStep * 4 + 0.01) << f.name << " clicks at the loop seam";
		} else {
			// One-shots start and end near silence.
			EXPECT_LT(fabsf(snd.s.back()), 0.05f) << f.name;
		}
	}
}

struct V3 {
	double x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Crossings of a ray with the triangles (Moeller-Trumbore); the direction avoids the axes of the voxel grid.
int crossings(const std::vector<V3> &t, V3 o) {
	const V3 d = {0.5773, 0.6211, 0.5301};
	int n      = 0;
	for (size_t i = 0; i + 2 < t.size(); i += 3) {
		V3 e1 = sub(t[i + 1], t[i]), e2 = sub(t[i + 2], t[i]), p = cross(d, e2);
		double det = dot(e1, p);
		if (fabs(det) < 1e-12) continue;
		V3 s     = sub(o, t[i]);
		double u = dot(s, p) / det;
		if (u < 0 || u > 1) continue;
		V3 q     = cross(s, e1);
		double v = dot(d, q) / det;
		if (v < 0 || u + v > 1) continue;
		if (dot(e2, q) / det > 1e-9) n++;
	}
	return n;
}

TEST(Art, ModelsAreClosedPlacedAndFaceOutward) {
	ASSERT_EQ(art_models_file_count, (unsigned)modelCount);
	for (int m = 0; m < modelCount; m++) {
		const EmbeddedFile &f = art_models_files[m];
		EXPECT_EQ(std::string(f.name), std::string(modelNames[m]) + ".mesh");
		const long n = modelVertexCount(f.len);
		ASSERT_GT(n, 0) << f.name;
		ASSERT_EQ(n % 3, 0) << f.name;
		std::vector<V3> tri;
		double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
		for (long i = 0; i < n; i++) {
			ModelVertex v = modelReadVertex(f.data, (size_t)i);
			ASSERT_TRUE(v.u >= 0 && v.u <= 1 && v.v >= 0 && v.v <= 1 && v.lval > 0 && v.lval <= 1) << f.name;
			tri.push_back({v.x, v.y, v.z});
			const double c[3] = {v.x, v.y, v.z};
			for (int k = 0; k < 3; k++) lo[k] = fmin(lo[k], c[k]), hi[k] = fmax(hi[k], c[k]);
		}
		// Creatures stand on their feet a unit below the origin, where an animal's position is kept; every
		// other model is centred.
		const std::string name = modelNames[m];
		const bool standing    = name == "bunny" || name == "werebunny" || name == "beamguardian";
		double extent = 0;
		for (int k = 0; k < 3; k++) {
			if (standing && k == 1) EXPECT_NEAR(lo[k], -1, 1e-4) << f.name << " does not stand at y = -1";
			else EXPECT_NEAR((lo[k] + hi[k]) / 2, 0, 1e-4) << f.name << " is not centred";
			extent = fmax(extent, hi[k] - lo[k]);
		}
		EXPECT_GT(extent, 0.5) << f.name;
		EXPECT_LT(extent, 1.7) << f.name;
		// Each face: just in front of it is outside the model (even crossings), just behind it inside (odd).
		double volume = 0;
		for (size_t i = 0; i < tri.size(); i += 3) {
			V3 nrm = cross(sub(tri[i + 1], tri[i]), sub(tri[i + 2], tri[i]));
			volume += dot(tri[i], cross(tri[i + 1], tri[i + 2])) / 6;
			const double len = sqrt(dot(nrm, nrm));
			ASSERT_GT(len, 0) << f.name << " has a degenerate triangle";
			V3 c = {(tri[i].x + tri[i + 1].x + tri[i + 2].x) / 3, (tri[i].y + tri[i + 1].y + tri[i + 2].y) / 3,
			        (tri[i].z + tri[i + 1].z + tri[i + 2].z) / 3};
			const double e = 1e-4 / len;
			V3 front = {c.x + nrm.x * e, c.y + nrm.y * e, c.z + nrm.z * e}, back = {c.x - nrm.x * e, c.y - nrm.y * e, c.z - nrm.z * e};
			ASSERT_EQ(crossings(tri, front) % 2, 0) << f.name << " triangle " << i / 3 << " faces inward";
			ASSERT_EQ(crossings(tri, back) % 2, 1) << f.name << " triangle " << i / 3 << " is not on a closed surface";
		}
		EXPECT_GT(volume, 0) << f.name;
	}
}

TEST(Art, GeneratorReproducesTheCommittedFiles) {
	namespace fs  = std::filesystem;
	const tempDir out("skyvara-art");
	ASSERT_FALSE(out.path.empty());
	const fs::path tmp = out.path;
	fs::create_directories(tmp / "gfx" / "models");
	fs::create_directories(tmp / "sfx");
	const std::string cmd = std::string("'") + ARTGEN_PATH + "' '" + (tmp / "gfx").string() + "' '" + (tmp / "sfx").string() + "'";
	ASSERT_EQ(std::system(cmd.c_str()), 0);
	const fs::path repo = REPO_DIR;
	int compared        = 0;
	for (const char *dir : {"gfx", "gfx/models", "sfx"})
		for (const auto &e : fs::directory_iterator(tmp / dir)) {
			if (!e.is_regular_file()) continue;
			const fs::path committed = repo / "client" / dir / e.path().filename();
			EXPECT_TRUE(readFile(e.path().string()) == readFile(committed.string()))
				<< committed << " differs from a fresh generation";
			compared++;
		}
	EXPECT_EQ(compared, 9 + 2 * modelCount + 21);
}

}  // namespace
