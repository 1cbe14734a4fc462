// Text meshes: layout (tabs, newlines, wrapping and cutting, colour escapes, the lambda), glyph and digit cells,
// numbers, item slots, the vertex limit, primitives' vertex order, and uploads.
#include "client/render/textmesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/render/gfx.h"
#include "common/game/item.h"
#include "tests/client/render/fakegl.h"

namespace {

// Read back from the finished vertices, so the tests compare what would be drawn and not the
// layout's own state.
struct glyph {
	int x, y, c;   // top-left corner and the character its cell shows (-1: not a font cell)
	u32 colour;
};

// Every 6 vertices are one primitive; its first vertex is the glyph's top-left with the cell's corner.
std::vector<glyph> glyphsOf(const textMesh *m, int size) {
	std::vector<glyph> r;
	for (u32 i = 0; i + 6 <= m->dataCount; i += 6) {
		const textMeshVertex &v = m->dataBuffer[i];
		// Each font takes 32 units of u, so the cells of font 1 start at u 32.
		const int u = v.u - m->font * 32;
		int c       = -1;
		// At size 1 a cell is one unit and rows count down from v 111: u 1, v 107 is row 4, column
		// 1, which is 'A' (65). Otherwise a cell is two units, so u 2, v 118 gives the same
		// character.
		if (size == 1) c = ((111 - v.v) << 4) | u;
		else c = ((63 - v.v / 2) << 4) | (u / 2);
		// Red goes in the lowest byte, the same packing as the colours handed to the mesh, so the
		// two compare directly.
		r.push_back({v.x, v.y, c, (u32)(v.r | v.g << 8 | v.b << 16 | (u32)v.a << 24)});
	}
	return r;
}

struct TextMeshTest : testing::Test {
	textMesh *m = nullptr;
	void SetUp() override {
		fakeGLInstall();
		screenWidth = 1024, screenHeight = 768;
		// This is a global that the upload test switches on, so it is set here and again in
		// TearDown.
		gfxUseSubData = false;
		m             = textMeshNew(4096);
		ASSERT_NE(m, nullptr);
	}
	void TearDown() override {
		textMeshFree(m);
		gfxUseSubData = false;
	}
};

TEST_F(TextMeshTest, Layout) {
	const u32 W = TEXT_MESH_WHITE, blue = colorPalette[12], red = colorPalette[9];
	// One row is one call on an emptied mesh, with the state the call reads before it and the
	// state it leaves after it.
	struct Case {
		const char *what;
		const char *text;
		int x, size, mx, wrap;
		u32 startColour;
		int result;
		std::vector<glyph> glyphs;   // relative to y = 0
		u32 endColour;
		int sy;   // sy after the call (it starts at 0)
	};
	// Tab stops count from the text's left edge in units of 32 * size: at size 2 from x 100 the
	// next is 164, at size 1 it is 132. A line is 10 pixels high at size 1. With the limit at 40
	// the glyph that starts at 40 is still drawn; the next, at 48, either ends the text with
	// result 1 or, when wrapping, starts again at the left edge one line lower with result 0.
	const Case cases[] = {
		{"tab to the next 64-pixel stop", "a\tb", 100, 2, -1, 0, W, 0, {{100, 0, 'a', W}, {164, 0, 'b', W}}, W, 0},
		{"tab from a stop moves a whole unit", "\tb", 100, 1, -1, 0, W, 0, {{132, 0, 'b', W}}, W, 0},
		{"newline returns to sx one line lower", "a\nb\r", 100, 1, -1, 0, W, 0, {{100, 0, 'a', W}, {100, 10, 'b', W}}, W, 10},
		{"bright blue", "\x1b[1;34mX", 0, 1, -1, 0, W, 0, {{0, 0, 'X', blue}}, blue, 0},
		{"no colour sequence: only the escape is dropped", "\x1b[0;38mX", 0, 1, -1, 0, W, 0,
		 {{0, 0, '[', W}, {8, 0, '0', W}, {16, 0, ';', W}, {24, 0, '3', W}, {32, 0, '8', W}, {40, 0, 'm', W}, {48, 0, 'X', W}},
		 W, 0},
		{"a final reset is not applied", "\x1b[1;31mA\x1b[0m", 0, 1, -1, 0, W, 0, {{0, 0, 'A', red}}, red, 0},
		{"a reset with two more characters ends the text", "\x1b[0mAB", 0, 1, -1, 0, red, 0, {}, red, 0},
		{"a reset with three more characters", "\x1b[0mABC", 0, 1, -1, 0, red, 0,
		 {{0, 0, 'A', W}, {8, 0, 'B', W}, {16, 0, 'C', W}}, W, 0},
		{"lambda then newline", "\xce\xbb\nq", 5, 1, -1, 0, W, 0, {{5, 0, 20, W}, {5, 10, 'q', W}}, W, 10},
		{"other high bytes are glyphs", "\xce\xc3", 0, 1, -1, 0, W, 0, {{0, 0, 0xce, W}, {8, 0, 0xc3, W}}, W, 0},
		{"cut at the right limit", "abcdefgh", 0, 1, 40, 0, W, 1,
		 {{0, 0, 'a', W}, {8, 0, 'b', W}, {16, 0, 'c', W}, {24, 0, 'd', W}, {32, 0, 'e', W}, {40, 0, 'f', W}}, W, 0},
		{"wrapped at the right limit, sy stays", "abcdefgh", 0, 1, 40, 1, W, 0,
		 {{0, 0, 'a', W}, {8, 0, 'b', W}, {16, 0, 'c', W}, {24, 0, 'd', W}, {32, 0, 'e', W}, {40, 0, 'f', W},
		  {0, 10, 'g', W}, {8, 10, 'h', W}},
		 W, 0},
		{"size 0 cannot wrap forever", "ab", 2000, 0, 40, 1, W, 1, {}, W, 0},
	};
	for (const Case &c : cases) {
		textMeshEmpty(m);
		// Position, limits, wrapping and colour live in the mesh and outlast a call, so each row
		// sets them all.
		m->sx = c.x, m->sy = 0;
		// A limit of -1 means none: the rows that start at x 100 are laid out whole.
		m->mx = c.mx, m->my = -1;
		m->wrap = c.wrap;
		m->fgc  = c.startColour;
		EXPECT_EQ(textMeshAddStrPS(m, c.x, 0, c.size, c.text), c.result) << c.what;
		const std::vector<glyph> got = glyphsOf(m, c.size);
		// This must stop the test on a mismatch, since the loop below indexes both lists by the
		// same i.
		ASSERT_EQ(got.size(), c.glyphs.size()) << c.what;
		for (size_t i = 0; i < got.size(); i++) {
			EXPECT_EQ(got[i].x, c.glyphs[i].x) << c.what << " glyph " << i;
			EXPECT_EQ(got[i].y, c.glyphs[i].y) << c.what << " glyph " << i;
			EXPECT_EQ(got[i].c, c.glyphs[i].c) << c.what << " glyph " << i;
			EXPECT_EQ(got[i].colour, c.glyphs[i].colour) << c.what << " glyph " << i;
		}
		EXPECT_EQ(m->fgc, c.endColour) << c.what;
		EXPECT_EQ(m->sy, c.sy) << c.what;
	}
	// Below the bottom limit nothing is laid out.
	textMeshEmpty(m);
	// One pixel below the limit gives result 1, the same as text that was cut; empty and null
	// strings count as done and give 0.
	m->my = 100;
	EXPECT_EQ(textMeshAddStrPS(m, 0, 101, 1, "a"), 1);
	EXPECT_EQ(textMeshAddStrPS(m, 0, 0, 1, ""), 0);
	EXPECT_EQ(textMeshAddStrPS(m, 0, 0, 1, nullptr), 0);
	EXPECT_EQ(m->dataCount, 0u);
}

TEST_F(TextMeshTest, GlyphCellsBackgroundsAndTheLeftEdge) {
	// Column 1, row 4 follows from 'A' being 65 = 4 * 16 + 1, and v is 111 - 4 = 107.
	textMeshAddGlyph(m, 10, 20, 1, 'A', 0xff0000ff, 0);
	const textMeshVertex *v = m->dataBuffer;
	// (x, y) (x1, y1) (x1, y) (x1, y1) (x, y) (x, y1); 'A' is column 1, row 4 of the 8-pixel font.
	const int want[6][4] = {{10, 20, 1, 107}, {18, 28, 2, 108}, {18, 20, 2, 107}, {18, 28, 2, 108}, {10, 20, 1, 107}, {10, 28, 1, 108}};
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(v[i].x, want[i][0]) << i;
		EXPECT_EQ(v[i].y, want[i][1]) << i;
		EXPECT_EQ(v[i].u, want[i][2]) << i;
		EXPECT_EQ(v[i].v, want[i][3]) << i;
		EXPECT_EQ(v[i].r, 0xff);
		EXPECT_EQ(v[i].a, 0xff);
	}
	textMeshEmpty(m);
	m->font = 1;
	textMeshAddGlyph(m, 0, 0, 2, 'A', 0xffffffff, 0x80000000);   // 16-pixel font, second quarter, a background
	// The glyph fills vertices 0 to 5 and its background box 6 to 11.
	ASSERT_EQ(m->dataCount, 12u);
	EXPECT_EQ(m->dataBuffer[0].u, 32 + 2);
	EXPECT_EQ(m->dataBuffer[0].v, 2 * (63 - 4));
	EXPECT_EQ(m->dataBuffer[1].x, 16);
	// Box cells are 4 units wide, so u 76, v 124 is cell (19, 31). Boxes use another vertex order
	// than glyphs: here the third vertex is the top-left corner.
	EXPECT_EQ(m->dataBuffer[6 + 2].u, 76);   // the box on the white cell, top-left third
	EXPECT_EQ(m->dataBuffer[6 + 2].v, 124);
	EXPECT_EQ(m->dataBuffer[6].a, 0x80);

	struct Edge {
		int x, y;
		bool drawn;
	};
	// The test is on the top-left corner and not on what remains visible: a 16-pixel glyph at -3
	// is dropped although 13 of its pixels would still show.
	for (const Edge &e : {Edge{-2, 0, true}, Edge{-3, 0, false}, Edge{0, -2, true}, Edge{5, -3, false}}) {
		textMeshEmpty(m);
		textMeshAddGlyph(m, e.x, e.y, 2, 'x', 0xffffffff, 0);
		EXPECT_EQ(m->dataCount != 0, e.drawn) << e.x << "," << e.y;
	}
	textMeshEmpty(m);
	textMeshAddGlyph(m, 0, 0, 1, 0x100, 0xffffffff, 0);   // byte 0: nothing
	EXPECT_EQ(m->dataCount, 0u);
}

TEST_F(TextMeshTest, GradientsCarryTheirEdgeColours) {
	// The red bytes 1 to 4 act as labels, so each vertex tells which colour argument it was given.
	textMeshVGradient(m, 0, 0, 10, 10, 0xff000001, 0xff000002);
	textMeshHGradient(m, 0, 0, 10, 10, 0xff000003, 0xff000004);
	// (x, y) (x, y1) (x1, y1) (x1, y1) (x1, y) (x, y)
	const int top[6]  = {1, 2, 2, 2, 1, 1};
	const int left[6] = {3, 3, 4, 4, 4, 3};
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(m->dataBuffer[i].r, top[i]) << i;
		EXPECT_EQ(m->dataBuffer[6 + i].r, left[i]) << i;
	}
	// The third vertex is the bottom-right corner here, so it takes the far corner of the white
	// cell: 76 + 4 = 80 and 124 + 4 = 128.
	EXPECT_EQ(m->dataBuffer[2].x, 10);
	EXPECT_EQ(m->dataBuffer[2].u, 80);
	EXPECT_EQ(m->dataBuffer[2].v, 128);
}

TEST_F(TextMeshTest, NumbersGoLeftFromTheLastDigit) {
	// The given x belongs to the last digit. Each earlier digit goes 12 pixels further left, so
	// the 16-pixel squares overlap by 4.
	textMeshNumber(m, 100, 0, 1, 105);
	ASSERT_EQ(m->dataCount, 18u);
	const int xs[3] = {100, 88, 76}, digits[3] = {5, 0, 1};
	for (int i = 0; i < 3; i++) {
		const textMeshVertex &v = m->dataBuffer[6 * i];
		EXPECT_EQ(v.x, xs[i]);
		EXPECT_EQ(v.u, 16 + 2 * digits[i]);
		EXPECT_EQ(v.v, 110);
		EXPECT_EQ(m->dataBuffer[6 * i + 1].x, xs[i] + 16);   // 16 pixels square
	}
	textMeshEmpty(m);
	// Zero still draws one digit, and size 2 doubles the square to 32 pixels: 50 + 32 = 82.
	textMeshNumber(m, 50, 0, 2, 0);
	ASSERT_EQ(m->dataCount, 6u);
	EXPECT_EQ(m->dataBuffer[1].x, 82);
	textMeshEmpty(m);
	// With eight cells to a row, 10 is column 2 of the second row: u is 16 + 2 * 2 = 20 and v is
	// 110 - 2 = 108.
	textMeshDigit(m, 0, 0, 1, 10);   // the separator, second row
	EXPECT_EQ(m->dataBuffer[0].u, 16 + 4);
	EXPECT_EQ(m->dataBuffer[0].v, 108);
}

TEST_F(TextMeshTest, ItemSlots) {
	itemTypeInit();
	itemType &gun   = itemTypes[300 - ITEM_ID_FIRST];
	gun.stackSize    = 1;
	gun.magazineSize = 10;
	// Only the first sprite layer is left in use, so the weapon adds exactly one quad to the
	// vertex counts below.
	for (int i = 0; i < 4; i++) gun.spriteIndex[i] = -1;
	gun.spriteIndex[0] = 33;
	gun.spriteColor[0] = 0xff00ff00;
	struct Case {
		const char *what;
		int width, style;
		item it;
		u32 vertices;
	};
	// Counts add up slot, sprite and digits at 6 vertices each. The items leave their remaining
	// fields zero, so the weapon has 0 rounds loaded and shows one digit; its magazine of 10 needs
	// two.
	const Case cases[] = {
		{"a weapon in a window 900 wide: rounds only", 900, 0, {300, 1}, 6 + 6 + 6},
		{"901 wide: also the magazine and the separator", 901, 0, {300, 1}, 6 + 6 + 6 + 12 + 6},
		{"a stack of 42 blocks", 1024, 1, {1, 42}, 6 + 6 + 12},
		{"no background, empty slot", 1024, 3, {0, 0}, 0},
		{"an amount of 0 shows only the slot", 1024, 2, {1, 0}, 6},
	};
	for (const Case &c : cases) {
		screenWidth = c.width;
		textMeshEmpty(m);
		textMeshItem(m, 100, 200, 64, c.style, &c.it);
		EXPECT_EQ(m->dataCount, c.vertices) << c.what;
	}
	// The weapon at 901: slot, sprite inset by size/12 on cell (1, 1), rounds at x + size/4.
	screenWidth = 901;
	textMeshEmpty(m);
	textMeshItem(m, 100, 200, 64, 0, &cases[1].it);
	// The quads lie in order: slot at 0, sprite at 6, loaded rounds at 12, magazine at 18 and 24,
	// separator at 30.
	EXPECT_EQ(m->dataBuffer[2].u, 80);   // slot background (20, 31), top-left vertex third
	// 64 / 12 rounds down to 5, so the sprite starts at 105. Sprite 33 is 33 % 32 = 1 across and
	// 33 / 32 = 1 down, which at 4 units a cell gives u 4, v 4.
	EXPECT_EQ(m->dataBuffer[6 + 2].x, 105);
	EXPECT_EQ(m->dataBuffer[6 + 2].u, 4);
	EXPECT_EQ(m->dataBuffer[6 + 2].v, 4);
	EXPECT_EQ(m->dataBuffer[6].g, 0xff);
	EXPECT_EQ(m->dataBuffer[12].x, 116);   // the digit 0 of the loaded rounds
	EXPECT_EQ(m->dataBuffer[12].u, 16);
	EXPECT_EQ(m->dataBuffer[18].x, 148);   // 10: its 0 at x + size - size/4, its 1 12 to the left
	EXPECT_EQ(m->dataBuffer[24].x, 136);
	EXPECT_EQ(m->dataBuffer[30].x, 128);   // the separator at x + size/2 - size/16
	screenWidth = 1024;
}

TEST_F(TextMeshTest, AFullMeshDropsEachVertexWithAMessage) {
	// Room for 8 vertices: 'a' takes 6 and 'b' gets 2. The limit is checked per vertex, so the
	// other 4 of 'b' are dropped with one message each and part of a glyph stays in the mesh.
	textMesh *small = textMeshNew(8);
	testing::internal::CaptureStderr();
	textMeshAddGlyph(small, 0, 0, 1, 'a', 0xffffffff, 0);
	textMeshAddGlyph(small, 8, 0, 1, 'b', 0xffffffff, 0);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(small->dataCount, 8u);
	size_t n = 0;
	// Each search resumes one character after the last hit, so no message is counted twice.
	for (size_t p = 0; (p = err.find("textMesh dataBuffer OVERFLOW\n", p)) != std::string::npos; p++) n++;
	EXPECT_EQ(n, 4u);
	textMeshFree(small);
}

TEST_F(TextMeshTest, PrintfFormsPlaceTheirText) {
	EXPECT_EQ(textMeshPrintfPS(m, 30, 40, 2, "%s", ""), 0);
	EXPECT_EQ(m->dataCount, 0u);
	EXPECT_EQ(textMeshPrintfPS(m, 30, 40, 2, "%d", 7), 0);
	// The position passed in stays in the mesh as sx and sy, while the size holds for this call
	// alone.
	EXPECT_EQ(m->sx, 30);
	EXPECT_EQ(m->sy, 40);
	EXPECT_EQ(m->size, 1) << "the size is not stored";
	struct Case {
		int (*fn)(textMesh *, const char *, ...);
		int firstX;
	};
	// "abc" is 3 * 8 = 24 pixels wide at size 1, so centring moves the start left by 12 and right
	// alignment by 24.
	const Case cases[] = {{textMeshPrintf, 100}, {textMeshPrintfAlignCenter, 100 - 12}, {textMeshPrintfAlignRight, 100 - 24}};
	for (const Case &c : cases) {
		textMeshEmpty(m);
		// These forms take no position or size and read both from the mesh, so they are set before
		// each call.
		m->sx = 100, m->sy = 5, m->size = 1;
		c.fn(m, "%s", "abc");
		ASSERT_EQ(m->dataCount, 18u);
		EXPECT_EQ(m->dataBuffer[0].x, c.firstX);
		EXPECT_EQ(m->dataBuffer[0].y, 5);
	}
}

TEST_F(TextMeshTest, DrawUploadsOnlyWhatChanged) {
	textMeshSolidBox(m, 0, 0, 4, 4, 0xffffffff);
	textMeshDraw(m);
	auto data = fakeGLCallsOf("BufferData");
	ASSERT_EQ(data.size(), 1u);
	// The recorded arguments keep GL's parameter order: 1 is the size in bytes, here 6 vertices of
	// 12 bytes, and 3 is the usage.
	EXPECT_EQ(data[0].args[1], 6 * 12);
	EXPECT_EQ(data[0].args[3], GL_DYNAMIC_DRAW);
	// Drawing marks the mesh finished. Until it is emptied, later draws reuse the buffer already
	// uploaded.
	EXPECT_EQ(m->finished, 1u);
	auto draws = fakeGLCallsOf("DrawArrays");
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].args[2], 6);

	fakeGLCalls.clear();
	textMeshSolidBox(m, 0, 0, 4, 4, 0xffffffff);   // appended after a draw without emptying: not re-uploaded
	textMeshDraw(m);
	EXPECT_TRUE(fakeGLCallsOf("BufferData").empty());
	// The vertex array is made on the first draw and kept for the ones after it.
	EXPECT_TRUE(fakeGLCallsOf("GenVertexArrays").empty());

	fakeGLCalls.clear();
	gfxUseSubData = true;
	// Emptying is what makes the next draw upload again, this time through BufferSubData because
	// of the switch above.
	textMeshEmpty(m);
	textMeshSolidBox(m, 0, 0, 4, 4, 0xffffffff);
	textMeshDraw(m);
	ASSERT_EQ(fakeGLCallsOf("BufferSubData").size(), 1u);
	auto ptr = fakeGLCallsOf("VertexAttribPointer");
	ASSERT_EQ(ptr.size(), 3u);
	EXPECT_EQ(ptr[2].args[2], GL_UNSIGNED_BYTE);
	// Normalising turns a byte of 255 into 1.0 for the shader.
	EXPECT_EQ(ptr[2].args[3], GL_TRUE);   // colours normalised
	EXPECT_EQ(ptr[0].args[2], GL_SHORT);
}

}   // namespace
