// Explosions on the client.
#include "client/game/explode.h"

#include "client/game/action.h"
#include "client/game/effect.h"
#include "client/game/player.h"
#include "client/game/sfx.h"
#include "client/game/tick.h"
#include "common/game/entity.h"
#include "common/game/gamenatives.h"

#include <algorithm>
#include <cmath>

// Pushes come first and damage last: explode moves the own player, then the entity pool, then
// picks sound, particles and damage by style. A style other than 0 or 1 only pushes. The player's
// steps run only after this test, since pushPlayer and hurtPlayer use player without checking it
// for null.
static bool spawned(const character *c) { return c && !(c->flags & CHAR_F_UNSPAWNED); }

static void pushPlayer(vec pos, float strength) {
	const vec d   = vecSub(pos, player->pos);
	const float c = vecMag(d);
	const float o = strength < 0.25f ? 1.f : 4.f * strength;
	if (c >= o) return;
	// d points at the centre and is not normalised, so the negative factor pushes away: strength 1
	// at 3 blocks adds sqrt(4 - 3) / 4 × 0.1 × 3 = 0.075.
	const float r = sqrtf(o - c) / o * -0.1f;
	player->vel   = vecAdd(player->vel, vecMulS(d, r));
}

// An entity at the very centre has no direction to fly and stays.
static void pushEntities(vec pos, float strength) {
	for (u32 i = 0; i < entityCount; i++) {
		entity *e = &entityList[i];
		if (!entityInUse(e)) continue;
		const vec d   = vecSub(pos, e->pos);
		const float f = vecMag(d);
		if (f > 0.f && f <= 2.f * strength) e->vel = vecAdd(e->vel, vecMulS(d, sqrtf(2.f * strength / f) * -0.05f));
	}
}

// Health lost falls off linearly to nothing at 8 × strength blocks.
static void hurtPlayer(vec pos, float strength) {
	const float e     = vecMag(vecSub(pos, player->pos));
	const float reach = 8.f * strength;
	// The negated test also turns away a NaN distance and a strength of 0, so the division below
	// has a positive reach.
	if (!(e < reach)) return;
	const float loss = (reach - e) / reach * strength;
	// Strength 10 at 40 blocks costs (80 - 40) / 80 × 10 = 5 health; a loss below 1 truncates to
	// nothing.
	player->hp       = (i16)std::clamp((float)player->hp - truncf(loss), -32768.f, 32767.f);
	if (player->hp < 1) {
		if (characterDieReport(player, 0xFFFF, "got bombed")) {
			nextOverlayColorAnimNew = 0;
			nextOverlayColorAnimDur = 1;
		}
		return;
	}
	player->hp              = std::min(player->hp, player->maxHp);
	nextOverlayColorAnimNew = 0xA03020F0;
	nextOverlayColorAnimDur = 1;
}

void explode(vec pos, float strength, int style) {
	if (spawned(player)) pushPlayer(pos, strength);
	pushEntities(pos, strength);
	if (style == 1) {
		if (effectServices.explosionBlaster) effectServices.explosionBlaster(pos, strength);
		return;
	}
	if (style != 0) return;
	sfxPlayPos(sfxBomb, 1.f, pos);
	if (effectServices.explosion) effectServices.explosion(pos, strength);
	if (spawned(player)) hurtPlayer(pos, strength);
}

void explodeInstall() { gameNativeServices.explode = explode; }
