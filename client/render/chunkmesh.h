// Chunk meshing: the 16^3 block ids of one chunk become quads of equal exposed faces, merged into
// rectangles per slice, in the 7-byte vertex format of the block program, and uploaded.
#pragma once

#include "common/game/util.h"

struct chunk;

#pragma pack(push, 1)
struct blockMeshVertex {
	i8 x, y, z;    // inside the chunk, 0..16
	u8 u, v;       // tiles, repeating
	u8 layer;      // block array texture layer
	u8 side;       // 0 +z, 1 -z, 2 +y, 3 -y, 4 -x, 5 +x: picks the side tint
};
#pragma pack(pop)
static_assert(sizeof(blockMeshVertex) == 7);

// The most quads a chunk can need: a 3-D checkerboard, where each of the 2048 solid blocks shows six faces.
constexpr u32 BLOCK_MESH_QUAD_MAX = 16 * 16 * 16 / 2 * 6;
extern blockMeshVertex blockMeshBuffer[BLOCK_MESH_QUAD_MAX * 6];
// Chunks meshed in the current frame; the frame start clears it, the world pass reads it for its budget.
extern u32 chunksGeneratedThisFrame;

// Merges the cells of one slice in place. A cell is 0 or id | row extent << 8 | column extent << 16,
// indexed [row][column].
void chunkOptimizePlane(u32 plane[16][16]);
// Builds c's quads into blockMeshBuffer and its sideEnd (no GL, no counting); returns the quad count.
u32 chunkMeshBuild(chunk *c);
// Rebuilds c's mesh, uploads it and clears its dirty bit; counts it in chunksGeneratedThisFrame.
void chunkGenMesh(chunk *c);
// Deletes a chunk's GL objects; the client world store calls it through its chunkFreeGLBuffers hook.
void chunkMeshFreeGL(u32 vao, u32 vbo);
