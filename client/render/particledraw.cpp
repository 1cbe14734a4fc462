// The particle pass of the frame.
#include "client/render/particledraw.h"

#include "client/game/particle.h"
#include "client/game/player.h"
#include "client/render/gfx.h"
#include "client/render/gl.h"
#include "client/render/matrix.h"
#include "client/render/shader.h"
#include "common/game/character.h"

// Sends the two particle pools to GL each frame and draws them as points with one shader setup.
// Each pool has its own vertex array, buffer pair and recorded size, so one can grow without
// touching the other. particleInit must run before the first particleDraw.
u32 particleVAO = 0, particleVBO[2] = {0, 0}, particleVBOSize = 0;
u32 sparticleVAO = 0, sparticleVBO[2] = {0, 0}, sparticleVBOSize = 0;

static void poolInit(u32 *vao, u32 vbo[2], u32 *size) {
	gl.GenBuffers(2, vbo);
	*size = 0;
	gl.GenVertexArrays(1, vao);
	gl.BindVertexArray(*vao);
	gl.EnableVertexAttribArray(0);
	gl.EnableVertexAttribArray(2);
}

void particleInit() {
	poolInit(&particleVAO, particleVBO, &particleVBOSize);
	poolInit(&sparticleVAO, sparticleVBO, &sparticleVBOSize);
}

void particleUpload(u32 vbo, GLsizeiptr bytes, const void *data, bool replace) {
	gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
	if (replace) gl.BufferSubData(GL_ARRAY_BUFFER, 0, bytes, data);
	else gl.BufferData(GL_ARRAY_BUFFER, bytes, data, GL_DYNAMIC_DRAW);
}

static void poolDraw(u32 vao, const u32 vbo[2], u32 *size, const particleVec4 *pos, const u32 *rgba, u32 count) {
	if (count == 0) return;
	gl.BindVertexArray(vao);
	// The size counts particles and covers both buffers, since they are always reallocated
	// together: with 500 recorded, 300 are written in place, while 800 reallocate both.
	const bool replace = gfxUseSubData && *size >= count;
	particleUpload(vbo[0], (GLsizeiptr)count * (GLsizeiptr)sizeof(particleVec4), pos, replace);
	// Records the buffer bound just now, so it must come before the colour upload binds the other
	// one.
	gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
	particleUpload(vbo[1], (GLsizeiptr)count * (GLsizeiptr)sizeof(u32), rgba, replace);
	// GL_TRUE maps each colour byte to 0..1, so 255 arrives as 1.0.
	gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, nullptr);
	if (!replace) *size = count;
	gl.DrawArrays(GL_POINTS, 0, (GLsizei)count);
}

void particleDraw() {
	if (particleCount == 0 && sparticleCount == 0) return;
	shaderBind(sParticle);
	matMul(matMVP, matView, matProjection);
	shaderMatrix(sParticle);
	// Particles grow on screen while zoomed in, as the view narrows.
	shaderSizeMul(sParticle, player ? player->aimFade * player->zoom + 1.f : 1.f);
	gl.DepthMask(GL_FALSE);
	poolDraw(particleVAO, particleVBO, &particleVBOSize, glParticles, particleRGBA, particleCount);
	poolDraw(sparticleVAO, sparticleVBO, &sparticleVBOSize, glSparticles, sparticleRGBA, sparticleCount);
	// Restored because later passes, and glClear on the depth buffer, obey this mask.
	gl.DepthMask(GL_TRUE);
}
