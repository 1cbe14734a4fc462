// The labyrinth of the layers between the lower islands and the surface: marble platforms on a grid of
// 16-block cells, joined by bridges and staircases, some with pavilions, wells and guardians.
#pragma once
#include <cstdint>

struct chungus;
struct worldgen;

void worldgenLabyrinth(worldgen *ctx);
// The same in pieces, for generation in slices: the grid, then its planes x = 15 down to 0.
void worldgenLabyrinthBegin(worldgen *ctx);
void worldgenLabyrinthPlane(worldgen *ctx, int x);
