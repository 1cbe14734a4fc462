// Text meshes: vertex appends, glyph and string layout with colour escapes, boxes, digits and item slots.
#include "client/render/textmesh.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/render/gfx.h"
#include "client/render/gl.h"
#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/shader.h"
#include "client/render/texture.h"
#include "common/game/item.h"

// Lays out the 2D interface as textured, coloured triangles in memory and draws them with GL.
// Text, boxes, sprites and numbers all end up in textMeshAddVert. textMeshDraw uploads the buffer
// once and reuses it until textMeshEmpty clears the finished flag, so a mesh must be emptied
// before it is refilled. Drawing belongs between textMeshBegin2D and textMeshEnd2D, which set and
// restore the depth state. Cursor and text colour live in the mesh and carry over from one print
// to the next.
textMesh *guim, *cursorMesh, *crosshairMesh, *logoMesh;

// Indexed by the colour escapes: 0 to 7 are the normal shades, 8 to 15 the bright ones. Red is the
// lowest byte and alpha the highest, so entry 0 is fully transparent.
const u32 colorPalette[16] = {
	0x00000000, 0xff0e117f, 0xff299413, 0xff0c9789, 0xff9b490d, 0xff841399, 0xff9b8815, 0xffa89daf,
	0xff798a8f, 0xff1f41f2, 0xff29f013, 0xff19e7d9, 0xfffb591d, 0xffc423e9, 0xfffbe82a, 0xfff8fff0,
};

// Shared by every printf form; the client draws on one thread.
static char stringBuffer[8192];

// Atlas cells in vertex units (1/128 of the atlas).
static constexpr int WHITE_U = 19 * 4, WHITE_V = 31 * 4;

textMesh *textMeshNew(u32 capacity) {
	textMesh *m = (textMesh *)calloc(1, sizeof(textMesh));
	// Capacity counts vertices. At least one is allocated because calloc of zero may return null,
	// which would look like a failure.
	if (m) m->dataBuffer = (textMeshVertex *)calloc(capacity ? capacity : 1, sizeof(textMeshVertex));
	if (!m || !m->dataBuffer) {
		free(m);
		fprintf(stderr, "Error allocation textMesh\n");
		return nullptr;
	}
	// -1 makes the text limits follow the current screen size.
	m->mx = m->my = -1;
	m->size       = 1;
	m->fgc        = TEXT_MESH_WHITE;
	m->usage      = GL_DYNAMIC_DRAW;
	m->bufferSize = capacity;
	// Copied at creation, so the GUI texture has to be loaded before the mesh is made.
	m->tex        = tGui;
	return m;
}

void textMeshFree(textMesh *m) {
	if (!m) return;
	if (m->vbo) gl.DeleteBuffers(1, &m->vbo);
	if (m->vao) gl.DeleteVertexArrays(1, &m->vao);
	free(m->dataBuffer);
	free(m);
}

void textMeshEmpty(textMesh *m) {
	m->dataCount = 0;
	m->finished  = 0;
}

// A full buffer drops the vertex with a message, so a quad that meets the limit can lose its later
// corners. The colour is split lowest byte first, the order in which the colour attribute reads
// it.
void textMeshAddVert(textMesh *m, int x, int y, int u, int v, u32 rgba) {
	if (m->dataCount >= m->bufferSize) {
		fprintf(stderr, "textMesh dataBuffer OVERFLOW\n");
		return;
	}
	m->dataBuffer[m->dataCount++] = {(i16)x,         (i16)y,          (i16)u,          (i16)v,
	                                 (u8)rgba,       (u8)(rgba >> 8), (u8)(rgba >> 16), (u8)(rgba >> 24)};
}

// Glyph and digit order: top-left, bottom-right, top-right; bottom-right, top-left, bottom-left.
static void addCell(textMesh *m, int x, int y, int w, int h, int u, int v, int uw, int vh, u32 c) {
	const int x1 = x + w, y1 = y + h, u1 = u + uw, v1 = v + vh;
	textMeshAddVert(m, x, y, u, v, c);
	textMeshAddVert(m, x1, y1, u1, v1, c);
	textMeshAddVert(m, x1, y, u1, v, c);
	textMeshAddVert(m, x1, y1, u1, v1, c);
	textMeshAddVert(m, x, y, u, v, c);
	textMeshAddVert(m, x, y1, u, v1, c);
}

// Box order: bottom-left, top-right, top-left; top-right, bottom-left, bottom-right.
static void addBox(textMesh *m, int x, int y, int w, int h, int u, int v, int uw, int vh, u32 c) {
	const int x1 = x + w, y1 = y + h, u1 = u + uw, v1 = v + vh;
	textMeshAddVert(m, x, y1, u, v1, c);
	textMeshAddVert(m, x1, y, u1, v, c);
	textMeshAddVert(m, x, y, u, v, c);
	textMeshAddVert(m, x1, y, u1, v, c);
	textMeshAddVert(m, x, y1, u, v1, c);
	textMeshAddVert(m, x1, y1, u1, v1, c);
}

// u and v are fractions of the atlas and become 1/128 units: 21/32 gives 84. The box shows one
// cell of 4 units, however large it is on screen.
void textMeshBox(textMesh *m, int x, int y, int w, int h, float u, float v, u32 rgba) {
	addBox(m, x, y, w, h, (int)(u * 128.f), (int)(v * 128.f), 4, 4, rgba);
}

void textMeshSolidBox(textMesh *m, int x, int y, int w, int h, u32 rgba) {
	addBox(m, x, y, w, h, WHITE_U, WHITE_V, 4, 4, rgba);
}

// Gradient order: top-left, bottom-left, bottom-right; bottom-right, top-right, top-left.
static void addGradient(textMesh *m, int x, int y, int w, int h, u32 tl, u32 bl, u32 br, u32 tr) {
	const int x1 = x + w, y1 = y + h;
	textMeshAddVert(m, x, y, WHITE_U, WHITE_V, tl);
	textMeshAddVert(m, x, y1, WHITE_U, WHITE_V + 4, bl);
	textMeshAddVert(m, x1, y1, WHITE_U + 4, WHITE_V + 4, br);
	textMeshAddVert(m, x1, y1, WHITE_U + 4, WHITE_V + 4, br);
	textMeshAddVert(m, x1, y, WHITE_U + 4, WHITE_V, tr);
	textMeshAddVert(m, x, y, WHITE_U, WHITE_V, tl);
}

void textMeshVGradient(textMesh *m, int x, int y, int w, int h, u32 c1, u32 c2) {
	addGradient(m, x, y, w, h, c1, c2, c2, c1);
}

void textMeshHGradient(textMesh *m, int x, int y, int w, int h, u32 c1, u32 c2) {
	addGradient(m, x, y, w, h, c1, c1, c2, c2);
}

void textMeshAddGlyph(textMesh *m, int x, int y, int size, int c, u32 fg, u32 bg) {
	const int ch = c & 0xFF;
	if (ch == 0 || (x < y ? x : y) < -size) return;
	// Size 1 reads a separate set of cells one unit wide, larger sizes a set two units wide. Rows
	// count down from the top in v: 'A' (65) is column 1, row 4, so v is 107 at size 1 and 118
	// otherwise. Each font is 32 units further along u.
	const int col = ch & 15, row = ch >> 4, base = m->font * 32;
	const int px  = 8 * size;
	if (size == 1) addCell(m, x, y, px, px, base + col, 96 + 15 - row, 1, 1, fg);
	else addCell(m, x, y, px, px, base + 2 * col, 2 * (63 - row), 2, 2, fg);
	if (bg >> 24) textMeshSolidBox(m, x, y, px, px, bg);
}

void textMeshAddGlyphHG(textMesh *m, int x, int y, int size, int c, u32 fg, u32 bg1, u32 bg2) {
	textMeshAddGlyph(m, x, y, size, c, fg, 0);
	textMeshHGradient(m, x, y, 8 * size, 8 * size, bg1, bg2);
}

// Returns 1 when a limit stopped the text and 0 when it ran to its end. m->sx is the left margin
// for newlines, tabs and wraps. A newline also advances m->sy, so the next print continues below,
// while a wrap moves only the local y.
int textMeshAddStrPS(textMesh *m, int x, int y, int size, const char *text) {
	if (!text || !*text) return 0;
	const int adv = 8 * size, lineH = 10 * size, tab = 32 * size;
	const int R = m->mx == -1 ? screenWidth : m->mx;
	const int B = m->my == -1 ? screenHeight : m->my;
	const u8 *p = (const u8 *)text;
	while (*p) {
		// Loops because a wrap changes y, which then has to pass the bottom limit again before
		// anything is drawn.
		for (;;) {
			if (y > B) return 1;
			if (x <= R) break;
			if (!m->wrap) return 1;
			x = m->sx;
			// Without a positive line height a wrap could never reach the bottom limit.
			if (m->sx + adv > screenWidth || lineH <= 0) return 1;
			y += lineH;
		}
		const u8 c = *p;
		if (c == '\n') {
			m->sy += lineH;
			y += lineH;
			x = m->sx;
			p++;
		} else if (c == '\r') {
			p++;
		} else if (c == '\t') {
			// Moves to the next stop, 4 characters apart and measured from the margin: at size 1
			// an offset of 40 becomes 64, and exactly 32 also becomes 64. The test for tab avoids
			// dividing by zero at size 0.
			x = m->sx + (tab ? ((x - m->sx) / tab + 1) * tab : 0);
			p++;
		} else if (c == 27) {
			// The longest escape has six bytes after ESC, so this keeps the reads below inside the
			// string. A shorter tail ends the layout.
			for (int i = 1; i <= 6; i++)
				if (!p[i]) return 0;
			if (p[1] == '[' && p[2] == '0' && p[3] == 'm') {
				m->fgc = TEXT_MESH_WHITE;
				p += 4;
			} else if (p[1] == '[' && (p[2] == '0' || p[2] == '1') && p[3] == ';' && p[4] == '3' && p[5] >= '0' &&
			           p[5] <= '7' && p[6] == 'm') {
				// ESC[1;34m gives 8 * 1 + 4 = entry 12. The colour stays in the mesh until another
				// escape or the caller changes it.
				m->fgc = colorPalette[8 * (p[2] - '0') + (p[5] - '0')];
				p += 7;
			} else {
				// Skips only the ESC byte of an unknown sequence; the rest is drawn as ordinary
				// text.
				p++;
			}
		} else if (c == 0xCE && p[1] == 0xBB) {
			// The two bytes are the UTF-8 form of the Greek small lambda, which the font keeps at
			// glyph 20. Other bytes above 127 are drawn one glyph each.
			textMeshAddGlyph(m, x, y, size, 20, m->fgc, m->bgc);
			x += adv;
			p += 2;
		} else {
			textMeshAddGlyph(m, x, y, size, c, m->fgc, m->bgc);
			x += adv;
			p++;
		}
	}
	return 0;
}

static int formatInto(const char *format, va_list ap) {
	const int n = vsnprintf(stringBuffer, sizeof stringBuffer, format, ap);
	if (n < 0) {
		stringBuffer[0] = 0;
		return 0;
	}
	// vsnprintf returns the length it wanted, so the result is capped at the 8191 characters that
	// are really in the buffer.
	return n < (int)sizeof stringBuffer ? n : (int)sizeof stringBuffer - 1;
}

int textMeshPrintfPS(textMesh *m, int x, int y, int size, const char *format, ...) {
	va_list ap;
	va_start(ap, format);
	const int n = formatInto(format, ap);
	va_end(ap);
	if (!n) return 0;
	// Moves the mesh's cursor as well, so a later textMeshPrintf starts from here. Empty text
	// returns earlier and leaves the cursor alone.
	m->sx = x;
	m->sy = y;
	return textMeshAddStrPS(m, x, y, size, stringBuffer);
}

int textMeshPrintf(textMesh *m, const char *format, ...) {
	va_list ap;
	va_start(ap, format);
	const int n = formatInto(format, ap);
	va_end(ap);
	if (!n) return 0;
	return textMeshAddStrPS(m, m->sx, m->sy, m->size, stringBuffer);
}

int textMeshPrintfAlignCenter(textMesh *m, const char *format, ...) {
	va_list ap;
	va_start(ap, format);
	const int n = formatInto(format, ap);
	va_end(ap);
	if (!n) return 0;
	// Half the text width: 10 characters at size 2 move the start left by 80. The shifted m->sx
	// stays in the mesh, so set it again before the next aligned print.
	m->sx -= m->size * 8 * n / 2;
	return textMeshAddStrPS(m, m->sx, m->sy, m->size, stringBuffer);
}

int textMeshPrintfAlignRight(textMesh *m, const char *format, ...) {
	va_list ap;
	va_start(ap, format);
	const int n = formatInto(format, ap);
	va_end(ap);
	if (!n) return 0;
	// The old m->sx becomes the right edge of the text, and again the shift stays in the mesh.
	m->sx -= m->size * 8 * n;
	return textMeshAddStrPS(m, m->sx, m->sy, m->size, stringBuffer);
}

void textMeshDigit(textMesh *m, int x, int y, int size, int d) {
	// Eight cells per row, two units each: 0 to 7 lie at v 110, 8 to 15 at v 108. Values past 9
	// select further symbols, such as the 10 that textMeshItem puts between two numbers.
	const int u = m->font * 32 + 16 + 2 * (d & 7);
	const int v = 110 - 2 * ((d >> 3) & 1);
	addCell(m, x, y, 16 * size, 16 * size, u, v, 2, 2, 0xffffffff);
}

void textMeshNumber(textMesh *m, int x, int y, int size, u32 value) {
	// Draws from the last digit leftward, with x as the place of the last one: 305 puts 5 at x, 0
	// at x - 12 and 3 at x - 24 for size 1. The do loop makes zero show one digit.
	do {
		textMeshDigit(m, x, y, size, (int)(value % 10));
		value /= 10;
		x -= 12 * size;
	} while (value);
}

void textMeshItemSprite(textMesh *m, int x, int y, int size, int id) {
	if (id < 0) return;
	if (id < 256) {
		// Ids below 256 map straight to atlas cells, 32 to a row: id 35 is column 3, row 1.
		textMeshBox(m, x, y, size, size, (id % 32) / 32.f, (id / 32) / 32.f, 0xfffffffe);
		return;
	}
	if (id >= ITEM_ID_END) return;
	const itemType &t = itemTypes[id - ITEM_ID_FIRST];
	// Up to four tinted layers, later ones drawn over earlier ones; a negative index marks an
	// unused layer.
	for (int i = 0; i < 4; i++) {
		const int s = t.spriteIndex[i];
		if (s < 0) continue;
		textMeshBox(m, x, y, size, size, (s & 31) / 32.f, (s >> 5) / 32.f, t.spriteColor[i]);
	}
}

void textMeshItem(textMesh *m, int x, int y, int size, int style, const item *itm) {
	if (style != 3) {
		const int col = style == 1 ? 21 : style == 2 ? 22 : 20;
		textMeshBox(m, x, y, size, size, col / 32.f, 31 / 32.f, 0xfffffffe);
	}
	if (!itm || itm->amount == 0 || itm->ID == 0) return;
	// Centres a slightly smaller sprite in the slot: size 32 gives an inset of 2 and a sprite of
	// 27.
	const int inset = (size / 6) / 2;
	textMeshItemSprite(m, x + inset, y + inset, size - size / 6, itm->ID);
	if (itm->ID >= ITEM_ID_FIRST && itm->ID < ITEM_ID_END && itemGetStackSize(itm->ID) <= 1) {
		const u16 magazine = itemGetMagazineSize(itm->ID);
		if (!magazine) return;
		// Amount 0 means an empty slot, so a magazine item holds its count plus one: an amount of
		// 31 shows 30. Unstackable items without a magazine show no number.
		textMeshNumber(m, x + size / 4, y + size / 8, 1, (u32)(itm->amount - 1));
		if (screenWidth > 900) {
			textMeshNumber(m, x + size - size / 4, y + size / 8, 1, magazine);
			textMeshDigit(m, x + size / 2 - size / 16, y + size / 8, 1, 10);
		}
		return;
	}
	textMeshNumber(m, x + size - size / 4, y + size - size / 4 - size / 32, 1, (u32)itm->amount);
}

void textMeshDraw(textMesh *m) {
	if (!m->vao) {
		gl.GenVertexArrays(1, &m->vao);
		gl.BindVertexArray(m->vao);
		gl.EnableVertexAttribArray(0);
		gl.EnableVertexAttribArray(1);
		gl.EnableVertexAttribArray(2);
	} else {
		gl.BindVertexArray(m->vao);
	}
	if (!m->vbo) gl.GenBuffers(1, &m->vbo);
	if (!m->finished) {
		gl.BindBuffer(GL_ARRAY_BUFFER, m->vbo);
		const GLsizeiptr bytes = (GLsizeiptr)m->dataCount * sizeof(textMeshVertex);
		// vboSize counts the vertices of the last allocation, so a mesh that fits can overwrite
		// the storage in place.
		if (gfxUseSubData && m->vboSize >= m->dataCount) {
			gl.BufferSubData(GL_ARRAY_BUFFER, 0, bytes, m->dataBuffer);
		} else {
			gl.BufferData(GL_ARRAY_BUFFER, bytes, m->dataBuffer, m->usage);
			m->vboSize = m->dataCount;
		}
		// The offsets must match textMeshVertex: two shorts of position, two of texture, four
		// colour bytes. Only the colour is normalised to 0..1; the shader receives the shorts as
		// whole numbers.
		gl.VertexAttribPointer(0, 2, GL_SHORT, GL_FALSE, sizeof(textMeshVertex), (void *)0);
		gl.VertexAttribPointer(1, 2, GL_SHORT, GL_FALSE, sizeof(textMeshVertex), (void *)4);
		gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(textMeshVertex), (void *)8);
		m->finished = 1;
	}
	textureBind(m->tex);
	gl.DrawArrays(GL_TRIANGLES, 0, m->dataCount);
	vboTrisCount += m->dataCount / 3;
	drawCallCount += 1;
}

void textMeshBegin2D() {
	// The GL table has no Disable; a test that always passes and writes nothing does the depth test's part.
	gl.DepthFunc(GL_ALWAYS);
	gl.DepthMask(GL_FALSE);
	gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	shaderBind(sTextMesh);
	// Overwrites the global matrix, so a 3D pass that follows has to compute matMVP again.
	memcpy(matMVP, matOrthoProj, sizeof matMVP);
	shaderMatrix(sTextMesh);
}

// Restores depth writes and the usual depth test only; the blend function, the bound program and
// matMVP stay as the 2D pass left them.
void textMeshEnd2D() {
	gl.DepthMask(GL_TRUE);
	gl.DepthFunc(GL_LEQUAL);
}
