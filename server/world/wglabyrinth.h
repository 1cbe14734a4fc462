// The labyrinth of the layers between the lower islands and the surface: marble platforms on a grid of
// 16-block cells, joined by bridges and staircases, some with pavilions, wells and guardians.
#pragma once
#include <cstdint>

struct chungus;
struct worldgen;

void worldgenLabyrinth(worldgen *ctx);
