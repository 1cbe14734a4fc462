// Paints the interface atlas gui.png: two fonts in two sizes, the count digits, item sprites, animal
// icons, slot backgrounds, plus, arrow and hearts. The block-icon cells (rows 0..7) stay transparent;
// the client paints them at start-up.
#include <cmath>
#include <cstring>
#include <map>

#include "tools/art/voxel.h"

namespace {

constexpr int W = 1024;
const Rgba inkWhite = rgb(255, 255, 255), outlineInk = rgb(16, 12, 22, 220), shadowInk = rgb(16, 12, 22, 130);

// The glyph's ink as a w × h mask: 8-pixel cells take it as it is, 16-pixel cells take the EPX doubling,
// which rounds diagonals instead of showing blocky steps.
std::vector<uint8_t> glyphMask(int c, int scale) {
	const uint8_t *g = fontGlyph(c);
	auto P = [&](int x, int y) -> bool { return x >= 0 && y >= 0 && x < 5 && y < 8 && (g[y] & (0x80 >> x)); };
	if (scale == 1) {
		std::vector<uint8_t> m(40);
		for (int y = 0; y < 8; y++)
			for (int x = 0; x < 5; x++) m[y * 5 + x] = P(x, y);
		return m;
	}
	std::vector<uint8_t> m(10 * 16);
	for (int y = 0; y < 8; y++)
		for (int x = 0; x < 5; x++) {
			bool p = P(x, y), a = P(x, y - 1), b = P(x + 1, y), cc = P(x - 1, y), d = P(x, y + 1);
			bool o[4] = {p, p, p, p};
			if (!p) {
				// Fill the inner corner of a diagonal step, never a lone gap.
				o[0] = cc && a && !d && !b;
				o[1] = a && b && !cc && !d;
				o[2] = cc && d && !a && !b;
				o[3] = d && b && !a && !cc;
			}
			m[(y * 2) * 10 + x * 2] = o[0], m[(y * 2) * 10 + x * 2 + 1] = o[1];
			m[(y * 2 + 1) * 10 + x * 2] = o[2], m[(y * 2 + 1) * 10 + x * 2 + 1] = o[3];
		}
	return m;
}

// Draws a mask at (x, y) in white with either a drop shadow (soft) or an outline all round.
void drawMask(Image &img, const std::vector<uint8_t> &m, int mw, int mh, int x, int y, bool outline, int cellW, int cellH) {
	auto inCell = [&](int px, int py) { return px >= 0 && py >= 0 && px < cellW && py < cellH; };
	auto ink    = [&](int px, int py) { return px >= 0 && py >= 0 && px < mw && py < mh && m[py * mw + px]; };
	for (int py = -1; py <= mh; py++)
		for (int px = -1; px <= mw; px++) {
			if (ink(px, py)) continue;
			bool near = outline ? (ink(px - 1, py) || ink(px + 1, py) || ink(px, py - 1) || ink(px, py + 1) || ink(px - 1, py - 1) ||
			                       ink(px + 1, py + 1) || ink(px - 1, py + 1) || ink(px + 1, py - 1))
			                    : ink(px - 1, py - 1);
			int cx = x + px, cy = y + py;
			if (near && inCell(cx, cy)) img.set(cx, cy, outline ? outlineInk : shadowInk);
		}
	for (int py = 0; py < mh; py++)
		for (int px = 0; px < mw; px++)
			if (ink(px, py) && inCell(x + px, y + py)) img.set(x + px, y + py, inkWhite);
}

// Glyph into its own cell image, then into the atlas, so outlines never spill into a neighbour.
void glyphCell(Image &atlas, int c, int scale, bool outline, int ax, int ay) {
	const int cs = 8 * scale;
	Image cell(cs, cs);
	std::vector<uint8_t> m = glyphMask(c, scale);
	// 8-pixel glyphs are too small for an outline: both fonts give them a drop shadow.
	if (scale == 1) drawMask(cell, m, 5, 8, 1, 0, false, cs, cs);
	else drawMask(cell, m, 10, 16, 3, 0, outline, cs, cs);
	atlas.blit(cell, ax, ay);
}

// The big digits of counts: doubled glyphs in white with a full dark outline, 16 × 16 cells.
void digitCell(Image &atlas, int c, int ax, int ay) {
	Image cell(16, 16);
	std::vector<uint8_t> m = glyphMask(c, 2);
	// Digits are 7 rows tall: doubled 14, placed at rows 1..14 with the outline in rows 0 and 15.
	std::vector<uint8_t> t(12 * 16, 0);
	for (int y = 0; y < 14; y++)
		for (int x = 0; x < 10; x++) t[(y + 1) * 12 + x + 1] = m[y * 10 + x];
	drawMask(cell, t, 12, 16, 2, 0, true, 16, 16);
	atlas.blit(cell, ax, ay);
}

// Soft-edged shapes from a signed distance (negative inside), sampled 4 × 4 per pixel.
template <class F> void shapeCell(Image &img, int x0, int y0, int size, F colourAt) {
	for (int y = 0; y < size; y++)
		for (int x = 0; x < size; x++) {
			float r = 0, g = 0, b = 0, a = 0;
			for (int j = 0; j < 4; j++)
				for (int i = 0; i < 4; i++) {
					Rgba c = colourAt((x + (i + 0.5f) / 4) / size, (y + (j + 0.5f) / 4) / size);
					r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
				}
			img.at(x0 + x, y0 + y) = a > 0 ? rgb((int)(r / a), (int)(g / a), (int)(b / a), (int)(a / 16)) : Rgba{};
		}
}

// Heart of unit size: distance-like value, < 0 inside.
float heart(float x, float y) {
	x = (x - 0.5f) * 2.45f, y = (0.56f - y) * 2.45f;
	float a = x * x + y * y - 1;
	return a * a * a - x * x * y * y * y;
}

void hearts(Image &g) {
	for (int k = 0; k < 5; k++) {
		const float fillTo = k == 0 ? 0 : k == 4 ? 1.01f : k / 4.0f;  // cell 27 empty .. 31 full
		shapeCell(g, (27 + k) * 32, 31 * 32, 32, [&](float x, float y) {
			float h = heart(x, y);
			float hin = heart(0.5f + (x - 0.5f) * 1.18f, 0.45f + (y - 0.45f) * 1.18f);
			if (h > 0) return Rgba{};
			if (hin > 0) return rgb(40, 8, 16, 255);  // outline
			bool full = x < 0.15f + 0.7f * fillTo + (fillTo >= 1 ? 1 : 0);
			if (!full) return rgb(70, 40, 52, 170);
			float hl = heart(0.5f + (x - 0.36f) * 2.6f, 0.45f + (y - 0.3f) * 2.6f);
			if (hl < 0) return rgb(255, 190, 200);
			return y > 0.62f ? rgb(196, 28, 48) : rgb(232, 48, 64);
		});
	}
}

void slots(Image &g) {
	// 19: solid white for boxes and gradients.
	g.fill(19 * 32, 31 * 32, 32, 32, rgb(255, 255, 255));
	struct S {
		int col;
		Rgba fill, edgeHi, edgeLo;
	} s[3] = {{20, rgb(92, 100, 124, 180), rgb(170, 180, 206, 230), rgb(24, 24, 36, 230)},
	          {21, rgb(150, 132, 70, 190), rgb(255, 232, 130, 255), rgb(140, 100, 30, 255)},
	          {22, rgb(70, 50, 56, 140), rgb(120, 86, 96, 170), rgb(24, 14, 18, 170)}};
	for (const S &c : s)
		for (int y = 0; y < 32; y++)
			for (int x = 0; x < 32; x++) {
				bool corner = (x == 0 || x == 31) && (y == 0 || y == 31);
				Rgba col    = c.fill;
				if (x <= 1 || y <= 1) col = c.edgeHi;
				if (x >= 30 || y >= 30) col = c.edgeLo;
				if ((x == 2 || y == 2) && x < 30 && y < 30) col = mix(c.fill, c.edgeLo, 0.5f);
				if (corner) col = Rgba{};
				g.at(c.col * 32 + x, 31 * 32 + y) = col;
			}
	// 24: plus; 25: arrow to the right. Both white with a dark rim so they read on any background.
	shapeCell(g, 24 * 32, 31 * 32, 32, [](float x, float y) {
		float dx = fabsf(x - 0.5f), dy = fabsf(y - 0.5f);
		bool in = (dx < 0.11f && dy < 0.38f) || (dy < 0.11f && dx < 0.38f);
		bool rim = (dx < 0.16f && dy < 0.43f) || (dy < 0.16f && dx < 0.43f);
		return in ? rgb(255, 255, 255) : rim ? rgb(20, 16, 28, 230) : Rgba{};
	});
	shapeCell(g, 25 * 32, 31 * 32, 32, [](float x, float y) {
		auto inside = [](float x, float y, float e) {
			bool shaft = x > 0.12f - e && x < 0.56f + e && fabsf(y - 0.5f) < 0.1f + e;
			bool head  = x >= 0.5f - e && x < 0.9f + e && fabsf(y - 0.5f) < (0.9f + e - x) * 0.85f;
			return shaft || head;
		};
		return inside(x, y, 0) ? rgb(255, 255, 255) : inside(x, y, 0.055f) ? rgb(20, 16, 28, 230) : Rgba{};
	});
}

}  // namespace

bool artGui(const std::string &gfx) {
	Image g(W, W);
	// Fonts: quarter 0 (menus) with a drop shadow, quarter 1 (game screen, chat, console) outlined.
	std::vector<int> chars;
	for (int c = 32; c < 127; c++) chars.push_back(c);
	for (int c : {11, 12, 20, 127, 0xA8}) chars.push_back(c);
	for (int q = 0; q < 2; q++) {
		for (int c : chars) glyphCell(g, c, 2, q == 1, q * 256 + (c & 15) * 16, (63 - (c >> 4)) * 16);
		for (int c : chars) glyphCell(g, c, 1, q == 1, q * 256 + (c & 15) * 8, 768 + (15 - (c >> 4)) * 8);
		for (int d = 0; d < 11; d++) digitCell(g, d < 10 ? '0' + d : '/', q * 256 + 128 + (d & 7) * 16, 880 - (d >> 3) * 16);
	}

	// Item sprites: cell (s & 31, s >> 5). Full-colour pictures of the items, and light masks for the
	// layers the game tints (tool heads, handles, bars, bullet tips, dust and plants).
	std::vector<Model> models = buildModels();
	std::map<std::string, const Model *> byName;
	for (const Model &m : models) byName[m.name] = &m;
	auto cell = [&](int s, const Image &icon) { g.blit(icon, (s & 31) * 32, (s >> 5) * 32); };
	const float yaw = 215, pitch = 25;
	struct Full {
		int sprite;
		const char *model;
		float yaw, pitch;
	} full[] = {{256, "grenade", yaw, pitch},        {257, "bomb", yaw, pitch},          {258, "pear", yaw, pitch},
	            {261, "blaster", 270, 10},           {262, "masterblaster", 270, 10},    {263, "assaultblaster", 270, 10},
	            {264, "shotgunblaster", 270, 10},    {272, "cherry", 200, 15},           {274, "glider", 200, 35},
	            {275, "hook", 240, 20},              {277, "poop", yaw, pitch},          {278, "meat", 200, 30},
	            {279, "cookedmeat", 200, 30},        {280, "fur", 200, 45},              {281, "burntmeat", 200, 30},
	            {282, "flintandsteel", 250, 15},     {283, "flamethrower", 270, 10},     {288, "waterthrower", 270, 10}};
	for (const Full &f : full) cell(f.sprite, modelIcon(*byName[f.model], 32, f.yaw, f.pitch));
	cell(273, modelIcon(buildSpriteModel("clusterbomb"), 32, yaw, pitch));
	cell(276, modelIcon(buildSpriteModel("jetpack"), 32, 200, 15));
	cell(287, modelIcon(buildSpriteModel("flamestick"), 32, 235, 15, 0.95f));
	struct Layer {
		int sprite;
		const char *part, *frame;
		bool outline;
	} layers[] = {{291, "handle", "axe", true},        {259, "axehead", "axe", true},   {260, "axeshine", "axe", false},
	              {267, "pickhead", "pick", true},     {268, "pickshine", "pick", false}, {290, "spearhead", "spear", true},
	              {289, "spearshine", "spear", false}, {265, "bar", "barframe", true}, {266, "barshine", "barframe", false},
	              {269, "casing", "bulletframe", true}, {270, "tip", "bulletframe", true}, {271, "tip", "bulletframe", true}};
	for (const Layer &l : layers) {
		Model part = buildSpriteModel(l.part), frame = buildSpriteModel(l.frame);
		bool tool  = !strcmp(l.frame, "axe") || !strcmp(l.frame, "pick") || !strcmp(l.frame, "spear");
		// Tools are seen from the side, turned so the handle runs corner to corner.
		Image icon = tool ? modelIcon(part, 32, 270, 0, 0.95f, l.outline, &frame, -40)
		                  : modelIcon(part, 32, yaw, pitch, 0.9f, l.outline, &frame);
		cell(l.sprite, icon);
	}
	cell(285, modelIcon(buildSpriteModel("dust"), 32, yaw, 35));
	cell(292, modelIcon(buildSpriteModel("plant"), 32, yaw, 35));

	// Animal icons of the debug overlay: cell (32 - type, 30).
	cell(30 * 32 + 31, modelIcon(*byName["bunny"], 32, 200, 10));
	cell(30 * 32 + 30, modelIcon(*byName["beamguardian"], 32, 200, 10));
	cell(30 * 32 + 29, modelIcon(*byName["werebunny"], 32, 200, 10));

	slots(g);
	hearts(g);
	return savePng(g, gfx + "/gui.png");
}
