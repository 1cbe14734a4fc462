// The island generator's pieces, for their tests: rocks and geo islands.
#pragma once
#include "server/world/wgcluster.h"

// A recursive blob of stone boxes with dirt on top, centred at chungus-local (x, y, z), half-extents w, h, d;
// widens the context's bounding box.
void worldgenRock(worldgen *ctx, int x, int y, int z, int w, int h, int d);
// An ore or crystal body in a shell of obsidian or marble, snapped to the 16-block grid, maybe guarded.
void worldgenGeoIsland(worldgen *ctx, int x, int y, int z, int size);
