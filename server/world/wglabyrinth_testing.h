// The labyrinth's pieces, for their tests: its grid cells, pavilions and wells.
#pragma once
#include "server/world/wglabyrinth.h"

// The cell (x, y, z) of the grid, 0..15 each: its blocks are 16x .. 16x + 15 and so on.
struct labCell {
	int x, y, z;
};
// A roofed pavilion on the platform of the cell; top air leaves the roof an open ring.
void labPavillon(chungus *c, labCell cell, uint8_t roof, uint8_t top);
// A well cut through the platform of the cell, walled two blocks high.
void labWell(chungus *c, labCell cell);
