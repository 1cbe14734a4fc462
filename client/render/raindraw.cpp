// The rain pass of the frame.
#include "client/render/raindraw.h"

#include "client/game/player.h"
#include "client/render/gfx.h"
#include "client/render/gl.h"
#include "client/render/matrix.h"
#include "client/render/particledraw.h"
#include "client/render/shader.h"
#include "common/game/character.h"
#include "common/game/noise.h"
#include "common/game/rain.h"
#include "common/game/rng.h"
#include "common/game/weather.h"

// Adds drops to the rain store beneath the clouds, then uploads that store and draws it as GL
// points. rainInitGfx has to run first, since rainDrawAll binds the objects it creates. Its
// rainVBOSize of 0 makes the first upload allocate storage.
u32 rainVAO = 0, rainVBO = 0, rainVBOSize = 0;

void rainInitGfx() {
	gl.GenVertexArrays(1, &rainVAO);
	gl.GenBuffers(1, &rainVBO);
	rainVBOSize = 0;
	gl.BindVertexArray(rainVAO);
	gl.EnableVertexAttribArray(0);
}

void rainFakeDrops(vec p) {
	if (rainCount == 0 || rainIntensity == 0) return;
	// 32 blocks above the even chungus layer below, where the cloud layers float.
	const int y0 = ((int)p.y & 0xFE00) - 480;
	// Half-widths of squares that share one centre, so drops are densest near p. One call makes at
	// most 8 * 4 * 32 = 1024 tries.
	static constexpr float radii[4] = {48.f, 96.f, 192.f, 384.f};
	for (int level = 0; level < 8; level++) {
		const float y = (float)(y0 + level * 256);
		for (const float R : radii)
			for (int i = 0; i < 32; i++) {
				if ((rngNext() & 0xFF) > rainIntensity) continue;
				const float x = p.x + (rngFloat() - 0.5f) * 2.f * R;
				const float z = p.z + (rngFloat() - 0.5f) * 2.f * R;
				// The mask wraps the position into the 256-cell cloud texture, negative values
				// included.
				const int a   = (int)(x - cloudOff.x) & 255;
				const int b   = (int)(z - cloudOff.z) & 255;
				if (cloudTex[a][b] >= cloudDensityMin) rainNew(vecNew(x, y, z));
			}
	}
}

void rainDrawAll() {
	if (rainCount == 0) return;
	shaderBind(sRain);
	matMul(matMVP, matView, matProjection);
	shaderMatrix(sRain);
	// Drops grow on screen while zoomed in, as the view narrows.
	shaderSizeMul(sRain, player ? player->aimFade * player->zoom + 1.f : 1.f);
	// Drops are still tested against the scene's depth but leave none of their own.
	gl.DepthMask(GL_FALSE);
	gl.BindVertexArray(rainVAO);
	const bool replace = gfxUseSubData && rainVBOSize >= rainCount;
	particleUpload(rainVBO, (GLsizeiptr)rainCount * (GLsizeiptr)sizeof(rainDrop), glRainDrops, replace);
	if (!replace) rainVBOSize = rainCount;
	// Takes its source from the buffer bound at this moment, so it must follow the upload. Stride
	// 0 means four packed floats per drop.
	gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
	gl.DrawArrays(GL_POINTS, 0, (GLsizei)rainCount);
	gl.DepthMask(GL_TRUE);
}
