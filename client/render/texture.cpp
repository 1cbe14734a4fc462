// Textures: PNG decoding and upload, the block array texture, the bind cache and the block icon painter.
#include "client/render/texture.h"

#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/render/asset.h"
#include "client/render/gl.h"
#include "common/platform/exitcode.h"

// Images become GL textures here: a record is taken from a fixed pool, the PNG is decoded to
// RGBA8, uploaded with nearest filtering, and the decoded pixels are freed again. Binding and
// unbinding share one cached name, which spares a repeated bind. textureInit has to run before
// textureBuildBlockIcons, which paints onto a fresh copy of the interface atlas and uploads it
// into the existing tGui. Pool slots come back only when everything is freed together.
texture textureList[TEXTURE_MAX];
int textureCount      = 0;
uint32_t boundTexture = 0;

texture *tBlocks, *tCursor, *tGui, *tCrosshair, *tRope, *tBlockMining, *tSkyvara, *tBlocksArr;

static const char *blockSheetName = "client/gfx/blocks.png";

// Every bind goes through here so that the cache always names what was bound last.
static void textureBindTarget(uint32_t target, uint32_t id) {
	gl.BindTexture(target, id);
	boundTexture = id;
}

void textureBind(const texture *t) {
	if (!t || t->id == boundTexture) return;
	textureBindTarget(t->d > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D, t->id);
}

void textureUnbind(uint32_t target) { textureBindTarget(target, 0); }

// Slots are handed out in order and zeroed, so id and d start at 0. The name pointer is kept, not
// copied, and must outlive the record.
static texture *textureTake(const char *name) {
	if (textureCount >= TEXTURE_MAX) {
		fprintf(stderr, "textureList Overflow!\n");
		return nullptr;
	}
	texture *t = &textureList[textureCount++];
	*t         = texture{};
	t->name    = name;
	return t;
}

// Decodes to RGBA8, or ends the program: the images are part of the program, so one that does not decode
// means a broken build.
static uint8_t *textureDecode(const uint8_t *png, size_t size, uint32_t *w, uint32_t *h) {
	unsigned char *px = nullptr;
	unsigned pw = 0, ph = 0;
	if (!png || lodepng_decode32(&px, &pw, &ph, png, size) || !px) {
		free(px);
		fprintf(stderr, "Error decoding PNG\n");
		exit(EXITCODE_BAD_TEXTURE);
	}
	*w = pw;
	*h = ph;
	return px;
}

static uint8_t *textureDecodeAsset(const char *name, uint32_t *w, uint32_t *h) {
	const std::span<const uint8_t> png = assetFind(name);
	return textureDecode(png.data(), png.size(), w, h);
}

static void textureUpload2D(texture *t, const uint8_t *px) {
	// The name is made on the first upload only. A second upload, as for tGui, replaces the image
	// under the same name, so pointers to the record stay good.
	if (!t->id) gl.GenTextures(1, &t->id);
	textureBindTarget(GL_TEXTURE_2D, t->id);
	// GL's default minifying filter reads mipmaps; with level 0 alone the texture would be
	// incomplete without this.
	gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->w, t->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
}

texture *textureNew(const uint8_t *png, size_t size, const char *name) {
	texture *t = textureTake(name);
	if (!t) return nullptr;
	uint8_t *px = textureDecode(png, size, &t->w, &t->h);
	textureUpload2D(t, px);
	free(px);
	return t;
}

static texture *textureNewAsset(const char *name) {
	const std::span<const uint8_t> png = assetFind(name);
	return textureNew(png.data(), png.size(), name);
}

void textureBlockLayers(const uint8_t *sheet, uint32_t w, uint32_t h, uint8_t *out) {
	const uint32_t tw = w / 16, th = h / 16;
	for (uint32_t layer = 0; layer < 256; layer++) {
		const uint32_t tx = layer % 16, ty = layer / 16;
		uint8_t *dst      = out + (size_t)layer * tw * th * 4;
		for (uint32_t r = 0; r < th; r++) {
			// Tiles sit side by side in the sheet, so each tile row is copied separately. In a
			// 512-pixel sheet, layer 17 is column 1, row 1, and its first row starts at pixel 32 *
			// 512 + 32 = 16416.
			const uint8_t *src = sheet + (((size_t)(ty * th + r) * w) + tx * tw) * 4;
			memcpy(dst + (size_t)r * tw * 4, src, (size_t)tw * 4);
		}
	}
}

static texture *textureNewBlockArray() {
	texture *t = textureTake(blockSheetName);
	if (!t) return nullptr;
	t->d = 256;
	uint32_t w = 0, h = 0;
	uint8_t *sheet = textureDecodeAsset(blockSheetName, &w, &h);
	t->w           = w / 16;
	t->h           = h / 16;
	std::vector<uint8_t> layers((size_t)t->w * t->h * 4 * 256);
	textureBlockLayers(sheet, w, h, layers.data());
	gl.GenTextures(1, &t->id);
	textureBindTarget(GL_TEXTURE_2D_ARRAY, t->id);
	gl.TexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, t->w, t->h, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, layers.data());
	gl.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	gl.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	free(sheet);
	return t;
}

void textureInit() {
	tBlocks      = textureNewAsset(blockSheetName);
	tCursor      = textureNewAsset("client/gfx/cursor.png");
	tGui         = textureNewAsset("client/gfx/gui.png");
	tCrosshair   = textureNewAsset("client/gfx/crosshair.png");
	tRope        = textureNewAsset("client/gfx/rope.png");
	tBlockMining = textureNewAsset("client/gfx/mining.png");
	tSkyvara     = textureNewAsset("client/gfx/skyvara.png");
	tBlocksArr   = textureNewBlockArray();
}

uint32_t interpol(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
	uint32_t r = 0xFF000000u;
	for (int shift = 0; shift < 24; shift += 8) {
		// Four bytes add up to at most 1020, so a quarter of the sum fits its byte and cannot
		// spill into the next channel. The fraction is dropped: 10, 11, 11, 11 gives 43 / 4 = 10.
		const uint32_t s = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF);
		r |= (s >> 2) << shift;
	}
	return r;
}

static uint32_t pixelGet(const uint8_t *img, uint32_t w, uint32_t x, uint32_t y) {
	const uint8_t *p = img + ((size_t)y * w + x) * 4;
	return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

static void pixelSet(uint8_t *img, uint32_t w, uint32_t x, uint32_t y, uint32_t v) {
	uint8_t *p = img + ((size_t)y * w + x) * 4;
	p[0]       = v;
	p[1]       = v >> 8;
	p[2]       = v >> 16;
	p[3]       = v >> 24;
}

// Side faces are shaded to two thirds, as light from above would leave them.
static uint32_t iconDarken(uint32_t c) {
	uint32_t r = 0xFF000000u;
	for (int shift = 0; shift < 24; shift += 8) r |= ((((c >> shift) & 0xFF) * 2) / 3) << shift;
	return r;
}

bool textureBlockIconsPaint(uint8_t *atlas, uint32_t atlasW, uint32_t atlasH, const uint8_t *sheet, uint32_t sheetW,
                            uint32_t sheetH, std::span<const blockTiles> rows) {
	if (atlasW < 1024 || atlasH < 256 || sheetW < 512 || sheetH < 512) return false;
	const size_t n = rows.size() < 256 ? rows.size() : 256;
	for (size_t i = 0; i < n; i++) {
		const blockTiles &b = rows[i];
		if (!b.name) continue;
		// Block 35 goes to column 3 of row 1, so its cell starts at (96, 32).
		const uint32_t x0 = (i % 32) * 32, y0 = (i / 32) * 32;
		// 255 is red 255 with alpha 0, so whatever the faces leave uncovered is transparent.
		for (uint32_t y = 0; y < 32; y++)
			for (uint32_t x = 0; x < 32; x++) pixelSet(atlas, atlasW, x0 + x, y0 + y, 255);

		const auto tile = [&](int face, uint32_t col, uint32_t row) {
			const uint32_t t = b.tex[face];
			return pixelGet(sheet, sheetW, (t % 16) * 32 + col, (t / 16) * 32 + row);
		};
		const auto sample = [&](int face, uint32_t j, uint32_t s) {
			return iconDarken(interpol(tile(face, 2 * j, 2 * s), tile(face, 2 * j + 1, 2 * s), tile(face, 2 * j, 2 * s + 1),
			                           tile(face, 2 * j + 1, 2 * s + 1)));
		};
		for (uint32_t s = 0; s < 16; s++) {
			for (uint32_t j = 0; j < 16; j++) {
				// Both sides slope down towards the middle, one pixel every two columns. The left
				// one starts at y 8 in column 0 and at y 15 in column 15; the right one mirrors
				// it. Their lowest pixel is y 30, inside the cell.
				pixelSet(atlas, atlasW, x0 + j, y0 + 8 + s + j / 2, sample(0, j, s));
				pixelSet(atlas, atlasW, x0 + 16 + j, y0 + 15 + s - j / 2, sample(4, j, s));
			}
		}
		// The top goes last: where the faces meet, its texels win.
		for (uint32_t j = 0; j < 32; j++) {
			for (uint32_t k = 0; k < 32; k++) {
				// Turns the tile into a diamond over x 1 to 31 and y 0 to 15: k runs right and
				// down, j left and down. j = k = 0 lands on (16, 0), j = k = 31 on (16, 15).
				// Adding k % 2 puts odd texels one row lower; without it they would land on their
				// even neighbours.
				pixelSet(atlas, atlasW, x0 + 16 + k / 2 - j / 2, y0 + j / 4 + k / 4 + (k % 2), tile(2, k, j));
			}
		}
	}
	return true;
}

void textureBuildBlockIcons(std::span<const blockTiles> rows) {
	if (!tGui) return;
	uint32_t sw = 0, sh = 0, aw = 0, ah = 0;
	uint8_t *sheet = textureDecodeAsset(blockSheetName, &sw, &sh);
	uint8_t *atlas = textureDecodeAsset("client/gfx/gui.png", &aw, &ah);
	// A failed paint leaves the atlas as decoded, and it is uploaded all the same.
	if (!textureBlockIconsPaint(atlas, aw, ah, sheet, sw, sh, rows)) {
		fprintf(stderr, "Block icons need a 512x512 block sheet and a 1024 pixel wide atlas\n");
	}
	tGui->w = aw;
	tGui->h = ah;
	textureUpload2D(tGui, atlas);
	free(sheet);
	free(atlas);
}

// The slot stays taken and the record keeps id 0, so a second free does nothing.
void textureFree(texture *t) {
	if (!t || !t->id) return;
	gl.DeleteTextures(1, &t->id);
	// GL may hand the name out again; a stale cache entry would then skip binding the new texture.
	if (boundTexture == t->id) boundTexture = 0;
	t->id = 0;
}

void textureFreeAll() {
	for (int i = 0; i < textureCount; i++) textureFree(&textureList[i]);
	// Reset after the loop, which counts by it. New textures then reuse the slots, so the old
	// pointers are cleared too.
	textureCount = 0;
	boundTexture = 0;
	tBlocks = tCursor = tGui = tCrosshair = tRope = tBlockMining = tSkyvara = tBlocksArr = nullptr;
}
