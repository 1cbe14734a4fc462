// The rope pass: every rope whose two ends can be found, drawn as three crossed ribbons between them,
// gathered into one dynamic mesh and drawn in one call.
#pragma once

#include "common/game/util.h"
#include "common/game/vec.h"

struct mesh;

// Textured with tRope: the left half is the ordinary rope, the right half the steel rope (style 1).
extern mesh *ropeMesh;

// Start-up, after the textures: the mesh, and every rope cleared.
void ropeInit();
// Appends the 36 vertices of one rope from b to a (relative to subBlockViewOffset).
void ropeDrawSegment(u8 style, vec a, vec b);
void ropeDrawAll();
