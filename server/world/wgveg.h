// The vegetation pass that dresses island material and the surface, and the trees it plants.
#pragma once
#include <cstdint>

struct chungus;
struct worldgen;

// Two passes over the context's bounding box (clamped to the chungus): trees, monoliths and ore pockets,
// then grass or dry grass on exposed tops, bushes, boulders and animals, by the column's biome.
void worldgenRemoveDirt(worldgen *ctx);

// The same two passes one x row at a time, for generation in slices: wgVegBegin makes the pass's draw and
// sets up its state (false when the box is empty), then each row minX..maxX of the tree pass, then each
// row of the surface pass. The state is the caller's, so it lasts between two rows.
struct wgVegPass {
	worldgen *ctx;
	uint8_t biome;          // the column's biome, 0..7
	uint8_t kind;           // its tree kind (an oak forest may grow birches or sakuras instead)
	bool monolith;          // placed already, or the biome has none
	uint32_t treeMask;
	uint32_t pocketMasks[3]; // hematite, coal, dirt: rarer in the deep layers
	int minX, minY, minZ, maxX, maxY, maxZ; // the bounding box clamped to 0..255
};
bool wgVegBegin(wgVegPass *p, worldgen *ctx);
void wgVegTreesRow(wgVegPass *p, int x);
void wgVegSurfaceRow(const wgVegPass *p, int x);
