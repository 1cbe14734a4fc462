// Blob shadows of characters, animals and entities on the first solid block below them, gathered into one
// dynamic mesh during the frame and drawn in one call.
#pragma once

#include "common/game/vec.h"

struct mesh;

// Vertices relative to subBlockViewOffset; lval is the decal's opacity.
extern mesh *meshShadow;

// The mesh and its texture, the embedded shadow image; start-up, after the textures.
void shadowInit();
// The shadow of a being standing at pos, size wide on the ground (grows and fades with height; none higher
// than eight blocks above the ground).
void shadowAdd(const vec *pos, float size);
// The shadow pass: draws what the frame gathered, pulled toward the camera, and empties the mesh.
void shadowDraw();
