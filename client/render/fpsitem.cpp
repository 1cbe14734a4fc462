// First-person held item and glider: poses in camera space and their draws.
#include "client/render/fpsitem.h"

#include <cmath>

#include "client/game/player.h"
#include "client/render/chardraw.h"
#include "client/render/frame.h"
#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/meshobj.h"
#include "client/render/shader.h"
#include "common/game/character.h"

// Advances only on frames that draw the glider, so the sway keeps its phase while the glider is
// closed.
static u64 gliderFrames = 0;   // the phase of the glider's sway

void fpsItemReset() { gliderFrames = 0; }

fpsItemPose fpsItemPoseOf(const character *c) {
	const float base = (c->flags & CHAR_F_THROW_AIM) ? 1.3f : 1.f;
	// Raising aimFade from 0 to 1 moves the resting item from X 1.5 to 0 and Y from -1.2 to -0.7;
	// with CHAR_F_THROW_AIM, X stops at 0.45.
	const float X0   = (base - c->aimFade) * 1.5f;
	float Y0         = c->aimFade * 0.5f - 1.2f;
	if (!(c->flags & CHAR_F_AIRBORNE)) Y0 += 0.05f * sinf(((float)c->breathing - 96.f) / 512.f);
	Y0 += c->yoff;
	const i32 left = c->animationTicksLeft, max = c->animationTicksMax;
	if (max <= 0 || left <= 0) return {X0, Y0, -1.5f, 0, 0, 1};
	// p falls from 1 to 0 as the ticks run out, so the curves below start at p = 1.
	const float p = (float)left / (float)max;
	switch (c->animationIndex) {
	case 1:
	case 3: {
		const float q = p < 0.5f ? 2 * p : 2 * (1 - p);
		if (c->animationIndex == 1) return {X0, Y0, q - 1.5f, 10 * q, 45 * q, 1};
		return {X0, Y0, 0.1f * q - 1.5f, 3 * q, 9 * q, 1};
	}
	case 2: {
		// Moves out during the first 30 percent (p = 0.85 gives k = 0.5), holds until half time,
		// then returns to rest.
		const float k = p < 0.5f ? 2 * p : p <= 0.7f ? 1.f : (1 - p) / 0.3f;
		return {X0 - 0.5f * k, Y0 - 0.725f * k, -1.5f - 0.4f * k, 15 * k, -55 * k, 1};
	}
	case 4: {
		// s runs from 0 to 3: the item swings aside, turns on while shrinking to nothing, then
		// rises at full size from 2 units below its rest pose. The first two stages meet at the
		// same pose at s = 1.
		const float s = 3 * (1 - p);
		if (s < 1) return {X0 - 1.4f * s, Y0, 0.3f * s - 1.5f, 20 * s, 40 * s, 1};
		if (s < 2) {
			const float u = s - 1;
			return {X0 - 1.4f, Y0 - 0.2f * u, -1.2f, 60 * u + 20, 120 * u + 40, 2 - s};
		}
		return {X0, Y0 + 2 * (s - 3), -1.5f, 3 * (3 - s), 9 * (3 - s), 1};
	}
	// Starts at full displacement and eases straight back to rest.
	case 5: return {X0 - 0.5f * p, Y0 - 1.6f * p, -1.5f - 0.4f * p, 30 * p, -70 * p, 1};
	default: {   // 0, and any index above 5
		const float k = p < 0.7f ? p / 0.7f : (1 - p) / 0.3f;
		return {X0 - 1.2f * k, Y0 + k / 3 - k / 8, -1.5f - 1.1f * k, 10 * k, -35 * k, 1};
	}
	}
}

// matMVP = projection x T(x, y, z) x R(a, b) x S(scale), then uploaded.
static void fpsPlace(float x, float y, float z, float a, float b, float scale) {
	for (int i = 0; i < 16; i++) matMVP[i] = matProjection[i];
	matMulTrans(x, y, z);
	matMulRotYX(matMVP, a, b);
	if (scale != 1.f) matMulScale(scale);
	shaderMatrix(sMesh);
}

static void fpsHeldItemDraw(const character *c) {
	mesh *m = characterHeldMesh(c);
	if (!m) return;
	const fpsItemPose p = fpsItemPoseOf(c);
	fpsPlace(p.tx, p.ty, p.tz, p.a, p.b, p.scale);
	meshDraw(m);
}

static void fpsGliderDraw(const character *c) {
	if (c->gliderFade < 0.01f) return;
	gliderFrames++;
	const float t = 0.4f * (float)gliderFrames;
	// The clamp keeps the shake's part of both angles within 0 to 0.2, whatever the character's
	// shake is.
	const float s = c->shake < 0.f ? 0.f : c->shake > 0.2f ? 0.2f : c->shake;
	const float a = fabsf(s * sinf(1.3f * t));
	const float b = -0.08f * c->rot.y + 0.03f * sinf(((float)c->breathing - 256.f) / 512.f) + fabsf(s * cosf(2.1f * t));
	fpsPlace(0.f, 0.35f * c->yoff + 0.9f, -0.65f, a, b, c->gliderFade);
	meshDraw(meshGlider);
}

void fpsItemDraw() {
	if (optionThirdPerson || !player) return;
	shaderBind(sMesh);
	fpsHeldItemDraw(player);
	fpsGliderDraw(player);
}
