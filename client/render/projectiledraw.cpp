// Projectile drawing: the emitters of the six styles and the bolts' loop sound.
#include "client/render/projectiledraw.h"

#include "client/game/player.h"
#include "client/game/sfx.h"
#include "client/render/particlesink.h"
#include "common/game/character.h"
#include "common/game/projectile.h"
#include "common/game/rng.h"

// Turns each live projectile into particles on every call and works out how loud the bolt loop
// should be. projectileDrawAll picks the emitter by style, and the particles leave through emit
// and smoke to the sink's function pointers. The same walk keeps the distance of the nearest
// guardian bolt, which becomes the volume once all slots are done. Emitters draw random numbers as
// they go, so reordering their statements changes what a given seed produces.
static void hum(float volume) { sfxLoop(sfxProjectile, volume); }
void (*projectileDrawHum)(float volume) = hum;

// Callers draw their jitter before this check, so a null entry still uses up the same random
// numbers.
static void emit(vec pos, vec vel, float size, float sizeChange, u32 rgba, i32 ttl) {
	if (particleSink.particleV) particleSink.particleV(pos, vel, size, sizeChange, rgba, ttl);
}

static void smoke(vec pos, vec vel, float size, float sizeChange, u32 rgba, i32 ttl) {
	if (particleSink.sparticleV) particleSink.sparticleV(pos, vel, size, sizeChange, rgba, ttl);
}

// n particles behind the projectile, the k-th at pos - k * t * vel; jitter 0 leaves them still.
static void trail(const projectile &p, int n, float t, float jitter, float size, float sizeChange, u32 rgba, i32 ttl) {
	// Starts at 1 because the glow already covers p.pos itself. With n = 10 and t = 0.2 the
	// particles lie 0.2 to 2 velocities back.
	for (int k = 1; k <= n; k++) {
		const vec at = vecSub(p.pos, vecMulS(p.vel, (float)k * t));
		emit(at, jitter != 0.f ? particleJitter(jitter) : vecZero(), size, sizeChange, rgba, ttl);
	}
}

static void projectileDrawBlaster(const projectile &p, u32 slot) {
	static constexpr u32 tint[4] = {0x010713, 0x031F39, 0x0F0B1B, 0x0C1D38};
	// The slot picks the tint, so a bolt keeps its shade from frame to frame. OR can only raise
	// bits: slot 0 turns 0xFF50A0F0 into 0xFF51A7F3.
	const u32 c = tint[slot % 4];
	trail(p, 10, 0.2f, 0.002f, 156, -6, c | 0xFF50A0F0, 78);
	trail(p, 80, 0.075f, 0.f, 64, -0.4f, c | 0xFF2060C0, 96);
	for (int i = 0; i < 2; i++) emit(p.pos, particleJitter(0.02f), 192, -6, c | 0xFF50A0F0, 96);
	emit(p.pos, particleJitter(0.02f), 256, -8, c | 0xFF70B8FF, 64);
}

static void projectileDrawPellet(const projectile &p) {
	// One draw colours the whole trail, between 0xFF2060C0 and 0xFF276FFF, and it changes with
	// each call.
	const u32 tint = (rngNext() & 0x070F3F) | 0xFF2060C0;
	trail(p, 40, 0.1f, 0.f, 64, -0.4f, tint, 128);
	for (int i = 0; i < 2; i++) emit(p.pos, particleJitter(0.02f), 256, -6, 0xFF50D0F0, 78);
	emit(p.pos, particleJitter(0.02f), 384, -8, 0xFF90E8FF, 48);
}

static void projectileDrawFlame(const projectile &p) {
	emit(p.pos, particleJitter(0.024f), 178, -2, 0xFF60C8FF, 78);
	emit(p.pos, particleJitter(0.012f), 128, -1, 0xFF5098FF, 64);
	emit(p.pos, particleJitter(0.004f), 192, -3, 0xFF1F38EF, 96);
	// A spark that mostly rises.
	const float rx = (rngFloat() - 0.5f) * 0.02f;
	// With r from 0 to 1 this gives 0 to 0.02, so the spark never starts downward.
	const float ry = ((rngFloat() - 0.5f) * 2.f + 1.f) * 0.01f;
	const float rz = (rngFloat() - 0.5f) * 0.02f;
	emit(p.pos, vecNew(rx, ry, rz), 1, 2.5f, 0xFF1F38EF, 156);
	// Separate statements fix the order of the draws; as arguments of one call they could be
	// evaluated in either order.
	const vec at  = particleInCell(p.pos);
	vec drift     = particleJitter(0.0002f);
	drift.y      += 0.001f;
	smoke(at, drift, 0.1f, 2, (rngNext() & 0x03070F) | 0x101820, 384);
}

void projectileDrawAll() {
	if (!player) return;
	float nearest = 4096.f;   // blocks from the player to the nearest guardian bolt
	for (u32 i = 0; i < PROJECTILE_MAX; i++) {
		const projectile &p = projectileList[i];
		switch (p.style) {
		case PROJ_BLASTER: projectileDrawBlaster(p, i); break;
		case PROJ_GUARDIAN:
			emit(p.pos, vecZero(), 192, -0.1f, 0xFF3070E0, 1024);
			emit(p.pos, particleJitter(0.02f), 256, -4, 0xFF50A0F0, 256);
			break;
		case PROJ_GUARDIAN_HOMING:
			emit(p.pos, vecZero(), 384, -0.1f, 0xFF205FE9, 2048);
			emit(p.pos, particleJitter(0.03f), 512, -4, 0xFF4670FF, 256);
			break;
		case PROJ_PELLET: projectileDrawPellet(p); break;
		case PROJ_FLAME: projectileDrawFlame(p); break;
		case PROJ_WATER:
			emit(p.pos, particleJitter(0.02f), 128, -1, 0xFFB05020, 192);
			emit(p.pos, particleJitter(0.02f), 178, -2, 0xFF9F7830, 128);
			break;
		default: continue;   // a free slot, or a style this client does not know
		}
		if (p.style == PROJ_GUARDIAN || p.style == PROJ_GUARDIAN_HOMING) {
			const float d = vecMag(vecSub(p.pos, player->pos));
			if (d < nearest) nearest = d;
		}
	}
	// Half volume at distance 0, 0.25 at 64 blocks, silence from 128 on. The 4096 start value
	// therefore means silence when no bolt was found.
	if (projectileDrawHum) projectileDrawHum(nearest < 128.f ? (128.f - nearest) / 256.f : 0.f);
}
