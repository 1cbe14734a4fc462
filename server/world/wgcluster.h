// Floating islands: clusters of rocks and geo islands for the layers below and just above the surface.
#pragma once

struct worldgen;

// One optional main island and a number of small ones, then the chungus spawn column. The four numbers
// are the layer's size, island size and island count range.
void worldgenCluster(worldgen *ctx, int size, int islandSize, int islandMin, int islandMax);
