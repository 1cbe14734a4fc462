// The vegetation pass that dresses island material and the surface, and the trees it plants.
#pragma once
#include <cstdint>

struct chungus;
struct worldgen;

// Two passes over the context's bounding box (clamped to the chungus): trees, monoliths and ore pockets,
// then grass or dry grass on exposed tops, bushes, boulders and animals, by the column's biome.
void worldgenRemoveDirt(worldgen *ctx);
