// The vegetation pass that dresses island material and the surface, and the trees it plants.
#pragma once
#include <cstdint>

struct chungus;
struct worldgen;

// Two passes over the context's bounding box (clamped to the chungus): trees, monoliths and ore pockets,
// then grass or dry grass on exposed tops, bushes, boulders and animals, by the column's biome.
void worldgenRemoveDirt(worldgen *ctx);

// Chungus-local positions; writes outside 0..255 are skipped and reads there give air.
void wgTree(chungus *c, int x, int y, int z, uint8_t log, uint8_t leaves);
void wgBigTree(chungus *c, int x, int y, int z, uint8_t log, uint8_t leaves);
void wgRoots(chungus *c, int x, int y, int z);
