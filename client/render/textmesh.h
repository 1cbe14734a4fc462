// Text meshes: two-dimensional drawing lists of 12-byte vertices in window pixels (y downward) with a text
// cursor, for glyphs, boxes, gradients, digits, numbers and item pictures, drawn in one call.
#pragma once

#include "common/game/util.h"

struct texture;
struct item;

struct textMeshVertex {
	i16 x, y;   // window pixels
	i16 u, v;   // texture coordinate x 128
	u8 r, g, b, a;
};
static_assert(sizeof(textMeshVertex) == 12);

struct textMesh {
	textMeshVertex *dataBuffer;   // bufferSize entries, allocated with the record
	i32 sx, sy;                   // where a newline returns to, and the line's y
	i32 mx, my;                   // right and bottom layout limits; -1 = the window's size
	i32 wrap;                     // non-zero: text past mx continues on the next line, else it is cut
	i32 size;                     // text scale of the printf forms without a size (n = 8n pixel glyphs)
	i32 font;                     // quarter of the atlas width the glyphs come from (0..3)
	u32 fgc, bgc;                 // text colour; glyph background, drawn when its alpha byte is non-zero
	u32 vao, vbo;
	u32 usage;                    // buffer usage hint
	u32 dataCount, bufferSize, vboSize;
	texture *tex;
	u32 finished;                 // 1 while the GL buffer holds the current vertices
};

// The four meshes of the client, created at start-up.
extern textMesh *guim, *cursorMesh, *crosshairMesh, *logoMesh;
// 16 text colours, index 8 x bright + digit; entry 0 is fully transparent.
extern const u32 colorPalette[16];
constexpr u32 TEXT_MESH_WHITE = 0xfff8fff0;

// nullptr with "Error allocation textMesh" when memory runs out.
textMesh *textMeshNew(u32 capacity);
void textMeshFree(textMesh *m);
void textMeshEmpty(textMesh *m);
// Uploads when needed and draws; the caller has bound sTextMesh and set its matrix.
void textMeshDraw(textMesh *m);
// The interface pass's drawing state: nothing is hidden by depth, alpha blending, and sTextMesh bound with
// matOrthoProj. Face culling stays on, so every interface primitive winds counter-clockwise on the screen.
// textMeshEnd2D gives the depth test back to the scene.
void textMeshBegin2D();
void textMeshEnd2D();
void textMeshAddVert(textMesh *m, int x, int y, int u, int v, u32 rgba);
void textMeshAddGlyph(textMesh *m, int x, int y, int size, int c, u32 fg, u32 bg);
void textMeshAddGlyphHG(textMesh *m, int x, int y, int size, int c, u32 fg, u32 bg1, u32 bg2);
// Lays out a NUL-terminated string (newlines, tabs, colour escapes); returns 1 when it was cut off.
int textMeshAddStrPS(textMesh *m, int x, int y, int size, const char *text);
int textMeshPrintfPS(textMesh *m, int x, int y, int size, const char *format, ...)
	__attribute__((format(printf, 5, 6)));
int textMeshPrintf(textMesh *m, const char *format, ...) __attribute__((format(printf, 2, 3)));
int textMeshPrintfAlignCenter(textMesh *m, const char *format, ...) __attribute__((format(printf, 2, 3)));
int textMeshPrintfAlignRight(textMesh *m, const char *format, ...) __attribute__((format(printf, 2, 3)));
void textMeshVGradient(textMesh *m, int x, int y, int w, int h, u32 c1, u32 c2);
void textMeshHGradient(textMesh *m, int x, int y, int w, int h, u32 c1, u32 c2);
// A rectangle on the 1/32 atlas cell whose corner is (u, v), fractions of the atlas.
void textMeshBox(textMesh *m, int x, int y, int w, int h, float u, float v, u32 rgba);
void textMeshSolidBox(textMesh *m, int x, int y, int w, int h, u32 rgba);
void textMeshDigit(textMesh *m, int x, int y, int size, int d);
// The last digit's cell starts at x, earlier digits 12 x size pixels further left each.
void textMeshNumber(textMesh *m, int x, int y, int size, u32 value);
void textMeshItemSprite(textMesh *m, int x, int y, int size, int id);
// An inventory slot: style 1 highlighted, 2 unavailable, 3 no background, else normal.
void textMeshItem(textMesh *m, int x, int y, int size, int style, const item *itm);
