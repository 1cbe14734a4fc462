// Textures decoded from embedded PNG images, the block tile sheet as a 256-layer array texture, the texture
// bind cache, and the isometric block icons painted into the interface atlas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "client/render/blocktiles.h"

struct texture {
	uint32_t id;       // GL name, 0 = none yet
	uint32_t w, h;     // pixels; for the array texture the size of one tile
	uint32_t d;        // layers: 0 or 1 for a 2-D texture, above 1 for an array texture
	const char *name;  // the image's name, for messages
};

constexpr int TEXTURE_MAX = 256;
extern texture textureList[TEXTURE_MAX];
extern int textureCount;
// The GL name last bound through textureBind; 0 after any direct unbind.
extern uint32_t boundTexture;

extern texture *tBlocks, *tCursor, *tGui, *tCrosshair, *tRope, *tBlockMining, *tSkyvara, *tBlocksArr;

// Decodes a PNG and uploads it as a 2-D texture with nearest filtering. An image that does not decode prints
// "Error decoding PNG" and ends the program with exit code 4. nullptr only when the pool is full.
texture *textureNew(const uint8_t *png, size_t size, const char *name);
// The interface and block textures, from the embedded files (assetSetFiles).
void textureInit();
// Paints the icon of every named block (rows indexed by block id, at most 256) into tGui and uploads it again.
void textureBuildBlockIcons(std::span<const blockTiles> rows);
void textureFree(texture *t);
// Frees every texture and empties the pool.
void textureFreeAll();

// Binds t (as an array texture when it has layers) unless it is the one bound last.
void textureBind(const texture *t);
// Unbinds the texture of `target` (GL_TEXTURE_2D or GL_TEXTURE_2D_ARRAY) and forgets the cached name.
void textureUnbind(uint32_t target);

// The 2x2 box filter of the icon painter: the mean of red, green and blue (pixels as little-endian RGBA
// words), alpha 255.
uint32_t interpol(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// Reorders a 16 x 16 tile sheet (RGBA, w x h) into 256 layers of (w / 16) x (h / 16), layer = row * 16 + column.
// out holds w * h * 4 bytes.
void textureBlockLayers(const uint8_t *sheet, uint32_t w, uint32_t h, uint8_t *out);
// Paints the icons of the named rows into an RGBA atlas (at least 1024 x 256) from a sheet of 32-pixel tiles
// (at least 512 x 512). Returns false, painting nothing, when an image is too small.
bool textureBlockIconsPaint(uint8_t *atlas, uint32_t atlasW, uint32_t atlasH, const uint8_t *sheet, uint32_t sheetW,
                            uint32_t sheetH, std::span<const blockTiles> rows);
