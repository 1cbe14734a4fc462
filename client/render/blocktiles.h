// What the renderer needs of one block type: whether it exists (it has a name) and its tile per face, in the
// cube-mesh face order 0 +z, 1 -z, 2 top, 3 bottom, 4 +x, 5 -x. Tile t is column t % 16, row t / 16 of the sheet.
#pragma once

#include <cstdint>

struct blockTiles {
	const char *name;  // nullptr for an unused block id
	uint8_t tex[6];
};
