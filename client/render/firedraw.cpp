// Fire drawing: the emission steps since the last drawn frame, by the renderer's clock.
#include "client/render/firedraw.h"

#include <cstdlib>

#include "client/game/player.h"
#include "client/render/distance.h"
#include "client/render/particlesink.h"
#include "client/render/worlddraw.h"
#include "common/game/character.h"
#include "common/game/projectile.h"
#include "common/game/rng.h"
#include "common/game/weather.h"

static bool started  = false;   // the first frame was drawn
static u64 lastTick  = 0;       // ms of the renderer's clock up to which steps were taken
static u32 calls     = 0;       // emission steps since start

void fireDrawReset() {
	started  = false;
	lastTick = 0;
	calls    = 0;
}

static bool fireInRange(const fire &f, const int eye[3]) {
	const int cell[3] = {f.x, f.y, f.z};
	for (int a = 0; a < 3; a++)
		if ((float)abs(cell[a] - eye[a]) > renderDistance) return false;
	return true;
}

// Slowly drifting, rising: (r - 0.5) * 0.0002 per axis plus rise upward.
static vec fireDrift(float rise) {
	vec v = particleJitter(0.0002f);
	v.y += rise;
	return v;
}

static void fireFlame(vec cell, float size, float sizeChange, u32 rgba, i32 ttl) {
	if (!particleSink.particleV) return;
	const vec at = particleInCell(cell);
	particleSink.particleV(at, fireDrift(0.01f), size, sizeChange, rgba, ttl);
}

static void fireEmitStep(const int eye[3]) {
	for (u32 i = calls % 16; i < fireCount && i < FIRE_MAX; i += 16) {
		const fire &f = fireList[i];
		if (!fireInRange(f, eye)) continue;
		const vec cell = vecNew(f.x, f.y, f.z);
		const float s  = (float)f.strength * 0.01f;
		fireFlame(cell, s, 0.5f * s, 0xFF60C8FF, 96);
		if (f.strength >= 64) fireFlame(cell, 0.7f * s, 0.65f * s, 0xFF5098FF, 128);
		if (f.strength >= 128) fireFlame(cell, 0.6f * s, 0.75f * s, 0xFF1F38EF, 156);
		if (f.strength >= 256) fireFlame(cell, 0.5f * s, 0.75f * s, 0xFF1F38EF, 178);
	}
	for (u32 j = calls % 64; j < fireCount && j < FIRE_MAX; j += 64) {
		const fire &f = fireList[j];
		if (f.strength < 256 || !fireInRange(f, eye) || !particleSink.sparticleV) continue;
		const vec at  = particleInCell(vecNew(f.x, f.y, f.z));
		const vec vel = fireDrift(0.001f);
		particleSink.sparticleV(at, vel, (float)f.strength * 0.0001f, (float)f.strength * 0.002f,
		                        (rngNext() & 0x03070F) | 0x101820, 2048);
	}
	calls++;
}

void fireDrawAll() {
	const u64 now = renderClockMs();
	if (!started) started = true, lastTick = now;
	if (lastTick >= now) return;
	const u64 step = msPerTick > 0 ? (u64)msPerTick : 1;
	if (!player) {
		lastTick = now;   // nothing to show without a player; no backlog for later either
		return;
	}
	const int eye[3] = {(int)player->pos.x, (int)player->pos.y, (int)player->pos.z};
	while (lastTick < now) {
		fireEmitStep(eye);
		lastTick += step;
	}
}
