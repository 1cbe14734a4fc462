// Contact sheet: one PNG with every block tile (alone and repeated, to show seams), the interface atlas,
// the item icons composed from their tinted layers, the small pictures, and a software preview of every
// model, so the whole art set can be judged at once. Usage: skyvara-artsheet <repo> <out.png>
#include <cstdio>
#include <string>

#include "tools/art/voxel.h"

namespace {

// The 16 px checkerboard keeps transparent parts of whatever is drawn on it recognisable.
Image bg(int w, int h) {
	Image img(w, h);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) img.at(x, y) = ((x / 16 + y / 16) & 1) ? rgb(70, 78, 96) : rgb(62, 70, 88);
	return img;
}

// Each source pixel becomes a scale x scale square with no smoothing, so pixel edges stay sharp.
// The tint multiplies all four channels before blending: 200 under a tint of 102 gives 200 * 102 /
// 255 = 80, and the default white changes nothing.
void over(Image &dst, const Image &src, int dx, int dy, int scale = 1, Rgba tint = rgb(255, 255, 255)) {
	for (int y = 0; y < src.h * scale; y++)
		for (int x = 0; x < src.w * scale; x++) {
			Rgba c = src.get(x / scale, y / scale);
			c      = rgb(c.r * tint.r / 255, c.g * tint.g / 255, c.b * tint.b / 255, c.a * tint.a / 255);
			dst.blend(dx + x, dy + y, c);
		}
}

// A glyph is eight row bytes with the leftmost column in the top bit. Five columns are drawn but
// characters advance by six, which leaves a one-column gap. The cast to unsigned char keeps bytes
// above 127 from turning into negative glyph codes.
void label(Image &img, int x, int y, const std::string &s, int scale = 1) {
	for (size_t i = 0; i < s.size(); i++) {
		const uint8_t *g = fontGlyph((unsigned char)s[i]);
		for (int r = 0; r < 8; r++)
			for (int c = 0; c < 5; c++)
				if (g[r] & (0x80 >> c)) img.fill(x + (int)i * 6 * scale + c * scale, y + r * scale, scale, scale, rgb(240, 240, 240));
	}
}

Image crop(const Image &src, int x0, int y0, int w, int h) {
	Image out(w, h);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) out.at(x, y) = src.get(x0 + x, y0 + y);
	return out;
}

// Vertices are appended, so m must come in empty. If it returns false because of the texture, m
// already holds the name and vertices, so callers must drop it.
bool loadModel(const std::string &repo, const char *name, Model &m) {
	std::string path = repo + "/client/gfx/models/" + name + ".mesh";
	FILE *f          = fopen(path.c_str(), "rb");
	if (!f) return false;
	std::vector<unsigned char> bytes;
	// c is an int so that a 0xFF byte in the mesh is not mistaken for EOF.
	for (int c; (c = fgetc(f)) != EOF;) bytes.push_back((unsigned char)c);
	fclose(f);
	// The vertex count follows from the file size alone; a negative count means the size is not
	// acceptable.
	long n = modelVertexCount(bytes.size());
	if (n < 0) return false;
	m.name = name;
	for (long i = 0; i < n; i++) m.verts.push_back(modelReadVertex(bytes.data(), (size_t)i));
	return loadPng(m.texture, repo + "/client/gfx/" + name + ".png");
}

// Places a model inside another: scaled by s, then moved by (dx, dy, dz), as the character pass does.
void addPlaced(std::vector<ModelVertex> &out, const Model &m, float s, float dx, float dy, float dz, float v0) {
	for (ModelVertex v : m.verts) {
		v.x = v.x * s + dx, v.y = v.y * s + dy, v.z = v.z * s + dz;
		// With v0 = 0 a texture lands in the upper half of the composite, with v0 = 0.5 in the
		// lower: v = 0.5 becomes 0.75 there.
		v.v = v.v * 0.5f + v0;  // the composite texture stacks the two textures
		out.push_back(v);
	}
}

}  // namespace

int main(int argc, char **argv) {
	if (argc != 3) {
		fprintf(stderr, "usage: %s <repo> <out.png>\n", argv[0]);
		return 2;
	}
	const std::string repo = argv[1], g = repo + "/client/gfx/";
	Image blocks, gui;
	if (!loadPng(blocks, g + "blocks.png") || !loadPng(gui, g + "gui.png")) {
		fprintf(stderr, "artsheet: cannot read the atlases under %s\n", g.c_str());
		return 1;
	}
	// The height is fixed while y only grows by hand-set steps below, so a new or taller section
	// needs a larger sheet. The model section starts at y = 2146 and the composed player ends near
	// 2634.
	Image sheet = bg(2048, 2680);
	label(sheet, 8, 4, "blocks.png (2x)", 2);
	over(sheet, blocks, 0, 24, 2);
	label(sheet, 1032, 4, "gui.png", 2);
	over(sheet, gui, 1024, 24);

	// Every used tile repeated 3 x 3, so seams would show.
	const int tiles[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23, 24};
	int y = 1060;
	label(sheet, 8, y, "tiles repeated 3 x 3", 2);
	y += 24;
	// The count must match the length of tiles. Twelve cells of 168 px fit in a row, so 24 tiles
	// take two rows of 160 px, which the step of 330 afterwards covers.
	for (int i = 0; i < 24; i++) {
		// A tile number counts along rows of 16: tile 17 is column 1, row 1, so its crop starts at
		// (32, 32).
		Image t = crop(blocks, (tiles[i] % 16) * 32, (tiles[i] / 16) * 32, 32, 32);
		for (int k = 0; k < 9; k++) over(sheet, t, 8 + (i % 12) * 168 + (k % 3) * 32, y + (i / 12) * 160 + (k / 3) * 32, 1);
		// The repeated block is 96 px wide, so the double-size single tile starts at 100 and ends
		// at 164, inside the 168 px cell.
		over(sheet, t, 8 + (i % 12) * 168 + 100, y + (i / 12) * 160, 2);
		label(sheet, 8 + (i % 12) * 168, y + (i / 12) * 160 + 148, std::to_string(tiles[i]));
	}
	y += 330;

	// Item icons as an inventory slot shows them: slot background, then the tinted sprite layers.
	label(sheet, 8, y, "item icons in slots (64 px)", 2);
	y += 24;
	// Layers are drawn in array order, the first at the bottom, and -1 skips one. Colours left out
	// of an initialiser are zero, which is harmless only because their layers are -1.
	struct Icon {
		int layer[3];
		uint32_t colour[3];
	};
	const Icon icons[] = {
	    {{256, -1, -1}, {0xFFFFFFFF}}, {{257, -1, -1}, {0xFFFFFFFF}}, {{258, -1, -1}, {0xFFFFFFFF}},
	    {{291, 259, 260}, {0xFF01232F, 0xFF666666, 0xFFDDDDDD}}, {{291, 267, 268}, {0xFF01232F, 0xFF666666, 0xFFDDDDDD}},
	    {{261, -1, -1}, {0xFFFFFFFF}}, {{262, -1, -1}, {0xFFFFFFFF}}, {{263, -1, -1}, {0xFFFFFFFF}}, {{264, -1, -1}, {0xFFFFFFFF}},
	    {{269, 270, -1}, {0xFFFFFFFF, 0xFF5f32d6}}, {{265, 266, -1}, {0xFFAAAAAA, 0xFFEEEEEE}},
	    {{291, 259, 260}, {0xFF01232F, 0xFFAAAAAA, 0xFFEEEEEE}}, {{291, 267, 268}, {0xFF01232F, 0xFFAAAAAA, 0xFFEEEEEE}},
	    {{-1, 265, 266}, {0, 0xFF5f32d6, 0xFFFFFFFF}}, {{291, 259, 260}, {0xFF01232F, 0xFF5f32d6, 0xFFFFFFFF}},
	    {{291, 267, 268}, {0xFF01232F, 0xFF5f32d6, 0xFFFFFFFF}}, {{272, -1, -1}, {0xFFFFFFFF}}, {{273, -1, -1}, {0xFFFFFFFF}},
	    {{274, -1, -1}, {0xFFFFFFFF}}, {{275, -1, -1}, {0xFFFFFFFF}}, {{276, -1, -1}, {0xFFFFFFFF}}, {{277, -1, -1}, {0xFFFFFFFF}},
	    {{278, -1, -1}, {0xFFFFFFFF}}, {{279, -1, -1}, {0xFFFFFFFF}}, {{280, -1, -1}, {0xFFFFFFFF}}, {{281, -1, -1}, {0xFFFFFFFF}},
	    {{282, -1, -1}, {0xFFFFFFFF}}, {{283, -1, -1}, {0xFFFFFFFF}}, {{269, 271, -1}, {0xFFFFFFFF, 0xFF2468e0}},
	    {{285, -1, -1}, {0xFF3e3e8f}}, {{285, -1, -1}, {0xFF794DEA}}, {{287, -1, -1}, {0xFFFFFFFF}}, {{288, -1, -1}, {0xFFFFFFFF}},
	    {{291, 290, 289}, {0xFF01232F, 0xFF666666, 0xFFDDDDDD}}, {{291, 290, 289}, {0xFF01232F, 0xFFAAAAAA, 0xFFFFFFFF}},
	    {{291, 290, 289}, {0xFF01232F, 0xFF5f32d6, 0xFFFFFFFF}}, {{292, -1, -1}, {0xFF087500}}, {{292, -1, -1}, {0xFF48A7D3}}};
	const Image slot = crop(gui, 20 * 32, 31 * 32, 32, 32), digit = crop(gui, 128 + 16 * 5, 880, 16, 16);
	int n = 0;
	for (const Icon &ic : icons) {
		// There are 24 slots to a row, so icon 24 opens the second row at x = 8.
		int x = 8 + (n % 24) * 80, yy = y + (n / 24) * 80;
		over(sheet, slot, x, yy, 2);
		for (int l = 0; l < 3; l++) {
			if (ic.layer[l] < 0) continue;
			// Red sits in the lowest byte and alpha in the highest: 0xFF5f32d6 tints with red 214,
			// green 50, blue 95 and alpha 255.
			uint32_t c = ic.colour[l];
			// The low five bits are the atlas column and the rest is the row: 291 = 9 * 32 + 3 is
			// cut at (96, 288).
			Image sp   = crop(gui, (ic.layer[l] & 31) * 32, (ic.layer[l] >> 5) * 32, 32, 32);
			// Shown at 54 px as the slot draws it: scaled by 2 and cropped, close enough for a preview.
			over(sheet, sp, x + 5 + 2, yy + 5 + 2, 2 - 0, rgb(c & 255, c >> 8 & 255, c >> 16 & 255, c >> 24));
		}
		// Drawn after the layers so the digit stays on top; it ends at 62 x 60, inside the 64 px
		// slot.
		over(sheet, digit, x + 46, yy + 44, 1);
		n++;
	}
	y += 180;

	// Small pictures.
	label(sheet, 8, y, "cursor, crosshair, rope (tiled), mining, sun, shadow, logo", 2);
	y += 24;
	const char *small[] = {"cursor", "crosshair", "sun", "shadow"};
	int x = 8;
	for (const char *s : small) {
		Image img;
		// A missing picture ends the run before savePng, so no partial sheet is written.
		if (!loadPng(img, g + s + ".png")) return 1;
		over(sheet, img, x, y, 2);
		x += img.w * 2 + 16;
	}
	Image rope, mining, logo;
	if (!loadPng(rope, g + "rope.png") || !loadPng(mining, g + "mining.png") || !loadPng(logo, g + "skyvara.png")) return 1;
	for (int k = 0; k < 4; k++) over(sheet, rope, x, y + k * 64, 2);
	x += 80;
	over(sheet, mining, x, y, 2);
	Image stone = crop(blocks, 64, 0, 32, 32);
	// The mining picture holds its eight frames side by side, 32 px each; every frame is laid over
	// the same block tile to show how it reads on a block.
	for (int f = 0; f < 8; f++) {
		over(sheet, stone, x + f * 64, y + 80, 2);
		over(sheet, crop(mining, f * 32, 0, 32, 32), x + f * 64, y + 80, 2);
	}
	over(sheet, logo, 2048 - 520, y - 30, 1);
	y += 480;

	// Models: three-quarter view from the front, and the character as the game composes it.
	label(sheet, 8, y, "models (three-quarter view from the front left)", 2);
	y += 24;
	// Sized once and never resized, so the references taken from it further down stay valid.
	std::vector<Model> models(modelCount);
	for (int i = 0; i < modelCount; i++) {
		if (!loadModel(repo, modelNames[i], models[i])) {
			fprintf(stderr, "artsheet: cannot read model %s\n", modelNames[i]);
			return 1;
		}
		int mx = 8 + (i % 16) * 126, my = y + (i / 16) * 150;
		Image pic(120, 120);
		rasterModel(pic, models[i].verts, models[i].texture, 230, 25, 100, 60, 60);
		over(sheet, pic, mx, my);
		label(sheet, mx, my + 124, modelNames[i]);
		label(sheet, mx, my + 134, std::to_string(models[i].verts.size()) + " v");
	}
	// Pear with its shades and open glider, placed as the character pass places them.
	const Model &pear = models[28], &shades = models[36], &glider = models[18];
	Model who;
	// Two 16 x 16 textures stacked: the blit rows 0 and 16 must agree with the v0 values 0 and 0.5
	// passed to addPlaced.
	who.texture = Image(16, 32);
	who.texture.blit(pear.texture, 0, 0);
	who.texture.blit(shades.texture, 0, 16);
	addPlaced(who.verts, pear, 1, 0, 0, 0, 0);
	addPlaced(who.verts, shades, 0.5f, 0, 0.1f, -0.2f, 0.5f);
	// Copied before the glider is added, because who is also drawn without it.
	Model all = who;
	Image both(16, 48);
	both.blit(who.texture, 0, 0);
	both.blit(glider.texture, 0, 32);
	// The texture grows from 32 to 48 rows, so v shrinks to keep its row: 0.75 of 32 and 0.5 of 48
	// are both row 24. This has to run before the glider's vertices join, as theirs are computed
	// for 48 rows directly.
	for (ModelVertex &v : all.verts) v.v = v.v * 32 / 48;
	for (ModelVertex v : glider.verts) {
		// The glider's texture starts at row 32, so its v = 0.5 becomes (8 + 32) / 48, row 40.
		v.y += 0.4f, v.z -= 0.2f, v.v = (v.v * 16 + 32) / 48;
		all.verts.push_back(v);
	}
	// The composed views start in grid cell 39 (column 7, row 2), so a model with index 39 or
	// above would share their space.
	int cx = 8 + (39 % 16) * 126, cy = y + (39 / 16) * 150;
	Image pic(240, 240);
	rasterModel(pic, who.verts, who.texture, 200, 10, 150, 120, 120);
	over(sheet, pic, cx, cy - 60);
	Image pic2(240, 240);
	rasterModel(pic2, all.verts, both, 160, 20, 100, 120, 140);
	over(sheet, pic2, cx + 250, cy - 60);
	label(sheet, cx, cy + 180, "player: pear + sunglasses, and with the glider");
	if (!savePng(sheet, argv[2])) return 1;
	return 0;
}
