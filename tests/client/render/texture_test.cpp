// Textures: decoding and upload, the block array layers, the bind cache and the block icon painter.
#include "client/render/texture.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "client/render/asset.h"
#include "tests/client/render/fakegl.h"

// Reads a pixel as 0xAABBGGRR, with red in the lowest byte. Expected colours in these tests are
// written in that order.
static uint32_t px(const std::vector<uint8_t> &img, uint32_t w, uint32_t x, uint32_t y) {
	const uint8_t *p = &img[((size_t)y * w + x) * 4];
	return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The inverse of px: byte i of the value goes to channel i.
static void setPx(std::vector<uint8_t> &img, uint32_t w, uint32_t x, uint32_t y, uint32_t v) {
	uint8_t *p = &img[((size_t)y * w + x) * 4];
	for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// A 512 x 512 sheet whose tile t is filled with tileColour(t).
static uint32_t tileColour(uint32_t t) { return 0xFF000000u | (t * 0x010305u & 0xFFFFFF) | 0x10; }
// Tiles are 32 pixels square, 16 to a row: pixel (40, 70) is column 1, row 2, so tile 33. Each
// tile is one flat colour, so a single pixel is enough to tell which tile was painted.
static std::vector<uint8_t> makeSheet() {
	std::vector<uint8_t> s(512 * 512 * 4);
	for (uint32_t y = 0; y < 512; y++)
		for (uint32_t x = 0; x < 512; x++) setPx(s, 512, x, y, tileColour((y / 32) * 16 + x / 32));
	return s;
}

TEST(Texture, InterpolAveragesColourAndMakesOpaque) {
	struct Case {
		uint32_t a, b, c, d, want;
	};
	// Channels are averaged separately. In the last row each one sums to 8 and gives 2; in the
	// second, four times 255 must not overflow a byte.
	const Case cases[] = {
		{0x00000000, 0x00000000, 0x00000000, 0x00000000, 0xFF000000},
		{0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0xFFFFFFFF},
		{0x000000FF, 0x00000000, 0x00000000, 0x00000000, 0xFF00003F},  // 255 / 4 rounds down
		{0x12345678, 0x12345678, 0x12345678, 0x12345678, 0xFF345678},  // alpha ignored
		{0x00010203, 0x00030201, 0x00000000, 0x00040404, 0xFF020202},
	};
	for (const Case &k : cases) EXPECT_EQ(interpol(k.a, k.b, k.c, k.d), k.want) << std::hex << k.want;
}

TEST(Texture, ArrayLayerIsTileByRowAndColumn) {
	// An 8-pixel-tile sheet (128 x 128) whose pixels name their own coordinates.
	const uint32_t w = 128, h = 128;
	// Red holds x and green holds y. At 128 pixels a side both fit in a byte.
	std::vector<uint8_t> sheet(w * h * 4);
	for (uint32_t y = 0; y < h; y++)
		for (uint32_t x = 0; x < w; x++) setPx(sheet, w, x, y, 0xFF000000u | (y << 8) | x);
	std::vector<uint8_t> layers(w * h * 4);
	textureBlockLayers(sheet.data(), w, h, layers.data());
	struct Case {
		uint32_t layer, col, row;
	};
	// Layers 15 and 16 are the end of the first tile row and the start of the second, where
	// swapped rows and columns would show.
	const Case cases[] = {{0, 0, 0}, {17, 1, 1}, {16, 0, 1}, {15, 15, 0}, {255, 15, 15}};
	for (const Case &c : cases) {
		for (uint32_t r = 0; r < 8; r++)
			for (uint32_t k = 0; k < 8; k++) {
				// A layer's 64 pixels lie together: layer 17 starts at pixel 17 * 64 = 1088 and
				// holds tile (1, 1), so its red runs from 8 to 15.
				const uint8_t *p = &layers[(((size_t)c.layer * 8 + r) * 8 + k) * 4];
				EXPECT_EQ(p[0], c.col * 8 + k) << "layer " << c.layer;
				EXPECT_EQ(p[1], c.row * 8 + r) << "layer " << c.layer;
			}
	}
}

// The atlas starts filled with 0x5A, so a pixel the painter left alone can be recognised. Rows
// start without a name, and each test names only the blocks it wants painted.
class IconTest : public testing::Test {
  protected:
	std::vector<uint8_t> sheet = makeSheet();
	std::vector<uint8_t> atlas = std::vector<uint8_t>(1024 * 512 * 4, 0x5A);
	std::array<blockTiles, 256> rows{};
};

TEST_F(IconTest, CellsAtTheirPlacesAndUnnamedUntouched) {
	rows[31] = {"Thirty-one", {2, 2, 2, 2, 2, 2}};
	rows[33] = {"Thirty-three", {3, 3, 3, 3, 3, 3}};
	ASSERT_TRUE(textureBlockIconsPaint(atlas.data(), 1024, 512, sheet.data(), 512, 512, rows));
	// Ids 32 and 34 are the cells on either side of painted id 33, where writing past a cell's
	// edge would show.
	for (uint32_t id : {0u, 1u, 32u, 34u, 255u}) {
		// Icons are 32 pixels square, 32 to a row: id 31 starts at (992, 0) and id 33 at (32, 32).
		const uint32_t x0 = (id % 32) * 32, y0 = (id / 32) * 32;
		for (uint32_t y = 0; y < 32; y++)
			for (uint32_t x = 0; x < 32; x++) ASSERT_EQ(px(atlas, 1024, x0 + x, y0 + y), 0x5A5A5A5Au) << "id " << id;
	}
	struct Case {
		uint32_t x0, y0, tile;
	};
	for (const Case &c : {Case{992, 0, 2}, Case{32, 32, 3}}) {
		// 255 is red at full with alpha 0, so the corner is transparent but not zero.
		EXPECT_EQ(px(atlas, 1024, c.x0, c.y0), 255u);             // cleared corner: transparent
		EXPECT_EQ(px(atlas, 1024, c.x0 + 16, c.y0 + 1), tileColour(c.tile));  // top face
		const uint32_t t = tileColour(c.tile);
		uint32_t dark    = 0xFF000000u;
		// Side faces keep two thirds of each channel, rounded down. Working byte by byte keeps one
		// channel from carrying into the next.
		for (int s = 0; s < 24; s += 8) dark |= ((((t >> s) & 0xFF) * 2) / 3) << s;
		EXPECT_EQ(px(atlas, 1024, c.x0, c.y0 + 8), dark);         // left face
		EXPECT_EQ(px(atlas, 1024, c.x0 + 31, c.y0 + 23), dark);   // right face
	}
	// The painter never writes outside a cell.
	EXPECT_EQ(px(atlas, 1024, 991, 0), 0x5A5A5A5Au);
	// This pixel is in the first row under icon 33, whose cell covers y 32 to 63; the one before
	// it is just left of icon 31.
	EXPECT_EQ(px(atlas, 1024, 32, 64), 0x5A5A5A5Au);
}

TEST_F(IconTest, FacesDarkenedSampledAndTopLast) {
	// Left face tile 40: (255, 3, 90); right face tile 41: 2 x 2 checks that the box filter averages; top 42.
	auto fill = [&](uint32_t t, auto colourAt) {
		for (uint32_t r = 0; r < 32; r++)
			for (uint32_t c = 0; c < 32; c++) setPx(sheet, 512, (t % 16) * 32 + c, (t / 16) * 32 + r, colourAt(c, r));
	};
	fill(40, [](uint32_t, uint32_t) { return 0xFF5A03FFu; });
	// Any 2 x 2 group of this pattern holds two light and two black texels, so a filter that picks
	// one texel would give 0xC0 or 0 before darkening.
	fill(41, [](uint32_t c, uint32_t r) { return ((c + r) % 2) ? 0xFF000000u : 0xFFC0C0C0u; });
	// Each texel names its own column in red and row in green, so a top pixel tells which texel it
	// came from.
	fill(42, [](uint32_t c, uint32_t r) { return 0xFF000000u | (r << 8) | c; });
	// Tile 42 stands only at index 2, so the top pixels prove which entry the top face uses.
	rows[5] = {"Five", {40, 41, 42, 43, 41, 40}};
	ASSERT_TRUE(textureBlockIconsPaint(atlas.data(), 1024, 512, sheet.data(), 512, 512, rows));
	const uint32_t x0 = 5 * 32, y0 = 0;
	EXPECT_EQ(px(atlas, 1024, x0, y0 + 8), 0xFF3C02AAu);        // 255 -> 170, 3 -> 2, 90 -> 60
	EXPECT_EQ(px(atlas, 1024, x0 + 2, y0 + 20), 0xFF3C02AAu);
	EXPECT_EQ(px(atlas, 1024, x0 + 31, y0 + 23), 0xFF404040u);  // (0xC0 + 0xC0) / 4 = 0x60, then 2/3 = 0x40
	// Where the top meets the left face the top wins: (1, 8) is top texel column 1, row 31.
	EXPECT_EQ(px(atlas, 1024, x0 + 1, y0 + 8), 0xFF000000u | (31 << 8) | 1);
	EXPECT_EQ(px(atlas, 1024, x0 + 16, y0), 0xFF000000u | (3 << 8) | 2);  // last of the texels that land there
}

TEST_F(IconTest, RefusesSmallImages) {
	rows[1] = {"One", {1, 1, 1, 1, 1, 1}};
	// 32 icons of 32 pixels need an atlas 1024 wide, so 512 is refused. The next call has a good
	// atlas but too narrow a sheet.
	EXPECT_FALSE(textureBlockIconsPaint(atlas.data(), 512, 512, sheet.data(), 512, 512, rows));
	EXPECT_FALSE(textureBlockIconsPaint(atlas.data(), 1024, 512, sheet.data(), 256, 512, rows));
	EXPECT_EQ(px(atlas, 1024, 32, 0), 0x5A5A5A5Au);
}

// lodepng allocates the output with malloc and leaves it to the caller, so it is copied into a
// vector and freed here.
static std::vector<uint8_t> encodePng(const std::vector<uint8_t> &rgba, unsigned w, unsigned h) {
	unsigned char *out = nullptr;
	size_t size        = 0;
	EXPECT_EQ(lodepng_encode32(&out, &size, rgba.data(), w, h), 0u);
	std::vector<uint8_t> png(out, out + size);
	free(out);
	return png;
}

TEST(Texture, NewDecodesUploadsAndCachesBinds) {
	fakeGLInstall();
	// Textures and the bind cache are global, so whatever an earlier test left is dropped first.
	textureFreeAll();
	std::vector<uint8_t> rgba(4 * 2 * 4, 0x80);
	const std::vector<uint8_t> png = encodePng(rgba, 4, 2);
	texture *t = textureNew(png.data(), png.size(), "test.png");
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->w, 4u);
	EXPECT_EQ(t->h, 2u);
	EXPECT_NE(t->id, 0u);
	const auto up = fakeGLCallsOf("TexImage2D");
	ASSERT_EQ(up.size(), 1u);
	// Arguments follow GL's order: 3 and 4 are width and height, 6 and 7 the pixel format and
	// type.
	EXPECT_EQ(up[0].args[3], 4);
	EXPECT_EQ(up[0].args[4], 2);
	EXPECT_EQ(up[0].args[6], GL_RGBA);
	EXPECT_EQ(up[0].args[7], GL_UNSIGNED_BYTE);
	EXPECT_EQ(fakeGLCallsOf("TexParameteri").size(), 2u);
	// The upload bound it, so a cached bind right after is skipped.
	EXPECT_EQ(boundTexture, t->id);
	fakeGLCalls.clear();
	textureBind(t);
	EXPECT_TRUE(fakeGLCallsOf("BindTexture").empty());
	// Deleting it forgets the cache: GL hands the name out again.
	const uint32_t name = t->id;
	textureFree(t);
	EXPECT_EQ(boundTexture, 0u);
	// Made by hand with the freed name. Had the cache kept that name, this bind would be skipped
	// and the new texture never bound.
	texture again{};
	again.id = name;
	textureBind(&again);
	EXPECT_EQ(fakeGLCallsOf("BindTexture").size(), 1u);
	textureFreeAll();
}

TEST(Texture, InitMakesTheArrayTextureFromTheSheet) {
	fakeGLInstall();
	textureFreeAll();
	const std::vector<uint8_t> sheetPng = encodePng(makeSheet(), 512, 512);
	// One blank image serves for the six textures other than the block sheet. At 1024 x 256 it has
	// room for 32 x 8 = 256 icons, so it can also be the atlas.
	const std::vector<uint8_t> small    = encodePng(std::vector<uint8_t>(1024 * 256 * 4, 0), 1024, 256);
	const EmbeddedFile files[] = {
		{"blocks.png", sheetPng.data(), (unsigned)sheetPng.size()}, {"cursor.png", small.data(), (unsigned)small.size()},
		{"gui.png", small.data(), (unsigned)small.size()},          {"crosshair.png", small.data(), (unsigned)small.size()},
		{"rope.png", small.data(), (unsigned)small.size()},         {"mining.png", small.data(), (unsigned)small.size()},
		{"skyvara.png", small.data(), (unsigned)small.size()},
	};
	assetSetFiles(files, 7);
	textureInit();
	// Seven textures come from the files and the eighth is the array built from the block sheet.
	ASSERT_EQ(textureCount, 8);
	ASSERT_NE(tBlocksArr, nullptr);
	// The 512-pixel sheet splits into 16 x 16 tiles, which makes 256 layers of 32 x 32.
	EXPECT_EQ(tBlocksArr->d, 256u);
	EXPECT_EQ(tBlocksArr->w, 32u);
	EXPECT_EQ(tBlocksArr->h, 32u);
	EXPECT_EQ(tBlocks->w, 512u);
	const auto up = fakeGLCallsOf("TexImage3D");
	ASSERT_EQ(up.size(), 1u);
	EXPECT_EQ(up[0].args[0], GL_TEXTURE_2D_ARRAY);
	EXPECT_EQ(up[0].args[5], 256);

	std::array<blockTiles, 256> rows{};
	rows[33] = {"Block", {1, 1, 1, 1, 1, 1}};
	fakeGLCalls.clear();
	textureBuildBlockIcons(rows);
	ASSERT_EQ(fakeGLCallsOf("TexImage2D").size(), 1u);
	// The icons go into the gui texture, so that one must be bound before the upload.
	EXPECT_EQ(fakeGLCallsOf("BindTexture")[0].args[1], tGui->id);
	textureFreeAll();
	// The file list and its PNG data are locals of this test, so the asset list is reset before
	// they go out of scope.
	assetSetFiles(nullptr, 0);
}

TEST(TextureDeathTest, UndecodableImageExitsWithFour) {
	fakeGLInstall();
	const uint8_t junk[] = {1, 2, 3, 4};
	// The call runs in a child process, so its exit does not end the test run; the exit code and
	// the error output are both checked.
	EXPECT_EXIT(textureNew(junk, sizeof(junk), "junk.png"), testing::ExitedWithCode(4), "Error decoding PNG\n");
}
