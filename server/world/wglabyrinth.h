// The labyrinth of the layers between the lower islands and the surface: marble platforms on a grid of
// 16-block cells, joined by bridges and staircases, some with pavilions, wells and guardians.
#pragma once
#include <cstdint>

struct chungus;
struct worldgen;

void worldgenLabyrinth(worldgen *ctx);

// The cell (x, y, z) of the grid, 0..15 each: its blocks are 16x .. 16x + 15 and so on.
struct labCell {
	int x, y, z;
};
// A roofed pavilion on the platform of the cell; top air leaves the roof an open ring.
void labPavillon(chungus *c, labCell cell, uint8_t roof, uint8_t top);
// A well cut through the platform of the cell, walled two blocks high.
void labWell(chungus *c, labCell cell);
