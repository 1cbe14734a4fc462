// Floating islands: clusters of rocks and geo islands for the layers below and just above the surface.
#pragma once

#include <cstdint>

struct worldgen;

// One optional main island and a number of small ones, then the chungus spawn column, in steps for
// generation in slices: wgClusterBegin makes the cluster's draws and the main island's shape (the four
// numbers are the layer's size, island size and island count range); when that is a rock (mainRock) its
// top is made and the caller makes the rest with wgClusterRockStep until it returns true, then runs the
// vegetation pass over the context's box. Then wgClusterCount draws n, and each wgClusterIsland begins
// island i and moves on while i < n: a geo island is made whole, a rock only begun (true), the rest of it
// and its vegetation being the caller's as for the main island. wgClusterEnd searches the spawn. The state
// is the caller's, so it lasts between steps.
constexpr int WG_ROCK_DEPTH             = 32;    // rocks deeper than this are made at once
constexpr int WG_ROCK_WORK_PER_STEP     = 64;     // a step's work: a child is 1, and so are this many cells
constexpr int WG_ROCK_CELLS_PER_WORK    = 1024;
struct wgRockFrame {
	int r[6];    // centre and half-extents
	int child;   // children made so far, of 12
};
struct wgClusterPass {
	worldgen *ctx;
	int cx, cz;        // the cluster's centre, where the spawn search begins
	int iSize;         // the size of every further island
	int iMin, iMax;    // the range of their count
	uint32_t w;        // the draw that decides the count without a main island
	bool main;         // there is a main island
	bool mainRock;     // it is a rock, still to be made and dressed
	int rock[6];       // the rock being made (the main island's, then each further one's): centre, half-extents
	wgRockFrame stack[WG_ROCK_DEPTH];   // its rocks still making children, depth of them in use
	int depth;
	int n, i;          // further islands: how many, and the next one
	bool counted;      // n is drawn: the main island is done
};
void wgClusterBegin(wgClusterPass *p, worldgen *ctx, int size, int islandSize, int islandMin, int islandMax);
// Some children of the rock begun; true when the rock is complete.
bool wgClusterRockStep(wgClusterPass *p);
void wgClusterCount(wgClusterPass *p);
bool wgClusterIsland(wgClusterPass *p);
void wgClusterEnd(const wgClusterPass *p);
