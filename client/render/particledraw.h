// The particle pass: both particle pools uploaded as they lie in memory (positions and sizes, then colours
// in a second buffer) and drawn as points over the scene without writing depth.
#pragma once

#include "client/render/gl.h"
#include "common/game/util.h"

extern u32 particleVAO, particleVBO[2], particleVBOSize;   // buffers: positions, colours
extern u32 sparticleVAO, sparticleVBO[2], sparticleVBOSize;

// The two buffer pairs and their vertex arrays; start-up, once the GL state exists.
void particleInit();
// Draws both pools (nothing when both are empty). The buffers grow on demand and never shrink.
void particleDraw();
// Binds vbo as the array buffer and uploads bytes of data: in place when replace (the caller knows the
// buffer is large enough), else into a buffer allocated anew for dynamic drawing. The rain pass shares it.
void particleUpload(u32 vbo, GLsizeiptr bytes, const void *data, bool replace);
