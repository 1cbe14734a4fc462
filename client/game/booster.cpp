// The jetpack's thrust, sound, exhaust bolts and exhaust effect.
#include "client/game/booster.h"

#include "client/game/character.h"
#include "client/game/effect.h"
#include "client/game/player.h"
#include "client/game/projectile.h"
#include "common/game/rng.h"

#include <algorithm>

// Adds one tick of thrust and shake to a character, then handles the sound and the random exhaust
// bolt for the own player alone.
void characterUpdateBooster(character *c) {
	const float s = vecMag(c->vel);
	float t = 0.002f, u = 1.252f;
	// The two formulas meet at s = 0.1, where both give a thrust of 0.002; at s = 1 it is 0.0002.
	// The branch also avoids dividing by zero at rest.
	if (s >= 0.1f) {
		t = 0.0002f / s;
		u = 1.25f + t;
	}
	const vec dir = vecDegToVec(c->rot.x, c->rot.y);
	c->shake      = std::max(u, c->shake);
	c->vel        = vecAdd(c->vel, vecMulS(dir, t));
	if (c == player) {
		if (characterServices.sfxLoop) characterServices.sfxLoop(CSFX_JET, 1.f);
		if ((rngNext() & 15) == 0) {
			const vec r = vecRng();
			projectileNew(vecSub(c->pos, vecMulS(dir, 2.f)), c->rot.x - 10.f * r.x, c->rot.y - 10.f * r.y, 0,
			              playerBeingOf(c), PROJ_BLASTER, 0.01f);
		}
	}
	if (effectServices.boosterExhaust) effectServices.boosterExhaust(c);
}
