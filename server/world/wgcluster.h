// Floating islands: clusters of rocks and geo islands for the layers below and just above the surface.
#pragma once

struct worldgen;

// One optional main island and a number of small ones, then the chungus spawn column. The four numbers
// are the layer's size, island size and island count range.
void worldgenCluster(worldgen *ctx, int size, int islandSize, int islandMin, int islandMax);
// A recursive blob of stone boxes with dirt on top, centred at chungus-local (x, y, z), half-extents w, h, d;
// widens the context's bounding box.
void worldgenRock(worldgen *ctx, int x, int y, int z, int w, int h, int d);
// An ore or crystal body in a shell of obsidian or marble, snapped to the 16-block grid, maybe guarded.
void worldgenGeoIsland(worldgen *ctx, int x, int y, int z, int size);
