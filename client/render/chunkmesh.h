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

// Chunks meshed in the current frame; the frame start clears it, the world pass reads it for its budget.
extern u32 chunksGeneratedThisFrame;

// Rebuilds c's mesh, uploads it and clears its dirty bit; counts it in chunksGeneratedThisFrame.
void chunkGenMesh(chunk *c);
// Deletes a chunk's GL objects; the client world store calls it through its chunkFreeGLBuffers hook.
void chunkMeshFreeGL(u32 vao, u32 vbo);
