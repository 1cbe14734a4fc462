// Animal drawing: one matrix and one draw call per animal near the player.
#include "client/render/animaldraw.h"

#include <cmath>

#include "client/game/player.h"
#include "client/render/frame.h"
#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/meshobj.h"
#include "client/render/shader.h"
#include "client/render/shadow.h"
#include "common/game/animal.h"
#include "common/game/character.h"
#include "common/game/weather.h"

// 256 blocks, squared, with the small margin that keeps an animal at exactly 256 in.
static constexpr float ANIMAL_DRAW_DIST_SQ = 65536.0078125f;

float animalDrawScale(const animal *a, u32 time) {
	float s = a->age <= 20 ? 0.5f + 0.025f * (float)a->age : 1.f;
	if (a->type == ANIMAL_WEREBUNNY) {
		// The world's light at this time of day: 0.3 through the night, 1 by day.
		const float c = skyAt(time, 0).worldBrightness;
		s *= 1.f + fmaxf(0.f, (0.5f - c) * 5.f);
	}
	return s;
}

static mesh *animalMesh(u8 type) {
	if (type == ANIMAL_GUARDIAN) return meshBeamguardian;
	if (type == ANIMAL_WEREBUNNY) return meshWerebunny;
	return meshBunny;
}

void animalDrawAll() {
	if (!player) return;
	shaderBind(sMesh);
	shaderBrightness(sMesh, worldBrightness);
	shaderAlpha(sMesh, 1.f);
	const vec eye = player->pos;
	for (u32 i = 0; i < animalCount && i < ANIMAL_MAX; i++) {
		animal *a   = &animalList[i];
		const vec d = vecSub(a->pos, eye);
		if (vecDot(d, d) > ANIMAL_DRAW_DIST_SQ) {
			a->drawPoint = vecNew(-1.f, -1.f, -1.f);
			continue;
		}
		if (a->type == 0) continue;
		const float w = a->state == ANIMAL_S_CHILL ? 4.f * cosf((float)a->breathing / 512.f)
		                                           : 6.f * cosf((float)a->breathing / 256.f);
		const float s = animalDrawScale(a, gameTime);
		matMul(matMVP, matView, matProjection);
		matMulTrans(a->pos.x, a->pos.y, a->pos.z);
		matMulRotYX(matMVP, a->rot.x, a->rot.y - w);
		matMulScale(s);
		// The overlay's anchor: the model point (0, s / 2, 0), in clip space before the division.
		const float h = 0.5f * s;
		a->drawPoint  = vecNew(matMVP[4] * h + matMVP[12], matMVP[5] * h + matMVP[13], matMVP[6] * h + matMVP[14]);
		shaderMatrix(sMesh);
		meshDraw(animalMesh(a->type));
		shadowAdd(&a->pos, 1.5f * s);
	}
}
