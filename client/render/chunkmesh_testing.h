// The meshing steps below chunkGenMesh, for their tests and the meshing benchmark.
#pragma once
#include "client/render/chunkmesh.h"

// The most quads a chunk can need: a 3-D checkerboard, where each of the 2048 solid blocks shows six faces.
constexpr u32 BLOCK_MESH_QUAD_MAX = 16 * 16 * 16 / 2 * 6;
extern blockMeshVertex blockMeshBuffer[BLOCK_MESH_QUAD_MAX * 6];

// Merges the cells of one slice in place. A cell is 0 or id | row extent << 8 | column extent << 16,
// indexed [row][column].
void chunkOptimizePlane(u32 plane[16][16]);
// Builds c's quads into blockMeshBuffer and its sideEnd (no GL, no counting); returns the quad count.
u32 chunkMeshBuild(chunk *c);
