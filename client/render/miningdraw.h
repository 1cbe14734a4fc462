// The mining overlay: the crack frames on every block being mined, from the list the server's
// "blockMiningUpdate" messages keep, and a puff of dust each time a block's damage grows.
#pragma once

#include "common/game/util.h"

struct mesh;

constexpr u32 BLOCK_MINING_MAX = 4096;

struct blockMining {
	u16 x, y, z;
	i32 damage;       // accumulated mining damage, from the server
	i32 lastDamage;   // the damage the overlay saw last; written only by the overlay
	u8 block;         // the block at x, y, z when the entry arrived
};

// Written by the "blockMiningUpdate" handler. The count comes from the server: the overlay reads at
// most BLOCK_MINING_MAX entries whatever it says.
extern blockMining blockMiningList[BLOCK_MINING_MAX];
extern u32 blockMiningCount;

// Textured with tBlockMining, a strip of 8 crack frames side by side.
extern mesh *blockMiningProgressMesh;

// The dust of a block whose mining damage grew: fxBlockMine (4 particles of the block's colours at random
// points of the cell) by default; tests record in its place, and null shows no dust.
extern void (*blockMiningDust)(int x, int y, int z, u8 block);

// Start-up, after the textures.
void blockMiningInit();
// The u range of the crack frame of `damage` on `block`: frame f spans f / 8 .. (f + 1) / 8, not clamped,
// so damage past the health shows frame 8 and on; an unknown block or one without health shows frame 0.
void blockMiningFrame(u8 block, i32 damage, float *u0, float *u1);
void blockMiningDraw();
