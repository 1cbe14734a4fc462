// Floating islands: clusters of rocks and geo islands for the layers below and just above the surface.
#pragma once

struct worldgen;

// One optional main island and a number of small ones, then the chungus spawn column, in steps for
// generation in slices: wgClusterBegin makes the cluster's draws and the main island (the four numbers are
// the layer's size, island size and island count range), each wgClusterIsland makes island i and moves on
// while i < n, and wgClusterEnd searches the spawn. The state is the caller's, so it lasts between steps.
struct wgClusterPass {
	worldgen *ctx;
	int cx, cz;   // the cluster's centre, where the spawn search begins
	int iSize;    // the size of every further island
	int n, i;     // further islands: how many, and the next one
};
void wgClusterBegin(wgClusterPass *p, worldgen *ctx, int size, int islandSize, int islandMin, int islandMax);
void wgClusterIsland(wgClusterPass *p);
void wgClusterEnd(const wgClusterPass *p);
