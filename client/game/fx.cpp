// The effect recipes, built on the particle pools' insertions and the positional sounds.
#include "client/game/fx.h"

#include <cmath>

#include "client/game/effect.h"
#include "client/game/itemdrop.h"
#include "client/game/particle.h"
#include "client/game/sfx.h"
#include "client/game/weather.h"
#include "common/game/block.h"
#include "common/game/character.h"
#include "common/game/rng.h"

// (r - 0.5) * k with a fresh r per axis.
static vec spread(float k) {
	// Each axis lies within k / 2 of zero, so a caller that wants at most s per axis passes 2 * s,
	// as fxExplosionBomb does.
	vec v;
	v.x = (rngFloat() - 0.5f) * k;
	v.y = (rngFloat() - 0.5f) * k;
	v.z = (rngFloat() - 0.5f) * k;
	return v;
}

// pos + (r, r, r): a random point of the block whose corner pos is.
static vec inBlock(vec pos) {
	vec p;
	p.x = pos.x + rngFloat();
	p.y = pos.y + rngFloat();
	p.z = pos.z + rngFloat();
	return p;
}

// A count of particles scaled by a float from a message: never more than a full pool's turnover, none for
// NaN or less than one.
static u32 burstCount(float n) {
	if (!(n >= 1.f)) return 0;
	// The cap is tested before the cast, because converting a float too large for u32 is
	// undefined.
	return n >= (float)PARTICLE_MAX ? PARTICLE_MAX : (u32)n;
}

u32 blockTypeGetParticleColor(u8 block) {
	if (block == 0) return 0xFFFF00FF;
	// Drawn anew on each call, so a burst that asks once per particle mixes both colours.
	return blocks[block].colour[rngNext() & 1];
}

void fxBlockBreak(vec pos, u8 block, u8 cause) {
	if (cause == 1) {
		fxBlockBreakFire(pos, block);
		return;
	}
	// Cause 1 has already left, so any cause but 0 takes the quieter, smaller cloud from here on.
	const bool mined = cause == 0;
	sfxPlayPos(sfxTock, mined ? 1.f : 0.2f, pos);
	const u32 n = mined ? 1024 : 256;
	for (u32 i = 0; i < n; i++) {
		const vec p = inBlock(pos);
		newParticleS(p.x, p.y, p.z, blockTypeGetParticleColor(block), mined ? 96 : 256);
	}
}

void fxBlockBreakFire(vec pos, u8 block) {
	sfxPlayPos(sfxTock, 0.2f, pos);
	for (u32 i = 0; i < 128; i++) {
		const vec p = inBlock(pos);
		newParticleS(p.x, p.y, p.z, blockTypeGetParticleColor(block), 96);
	}
	struct flame {
		float size, sizeChange;
		u32 rgba;
		i32 ttl;
	};
	static constexpr flame flames[4] = {
		{1.f, 0.5f, 0xFF60C8FF, 96}, {0.7f, 0.65f, 0xFF5098FF, 128},
		{0.6f, 0.75f, 0xFF1F38EF, 156}, {0.5f, 0.75f, 0xFF1F38EF, 172}};
	for (u32 i = 0; i < 96; i++)
		for (const flame &f : flames) {
			const vec p = inBlock(pos);
			vec v       = spread(0.01f);
			// The spread alone gives -0.005 to 0.005; with this lift every flame rises, at 0.002
			// to 0.012.
			v.y += 0.007f;
			newParticleV(p, v, f.size, f.sizeChange, f.rgba, f.ttl);
		}
	for (u32 i = 0; i < 16; i++) {
		// The random bits do not overlap the base's, so red runs from 0x20 to 0x2F, green from
		// 0x18 to 0x1F and blue from 0x10 to 0x13.
		const u32 rgba = (rngNext() & 0x03070F) | 0x101820;
		vec v;
		v.x = (rngFloat() - 0.5f) * 0.0002f;
		v.y = (rngFloat() + 1.f) * 0.001f;
		// Shifts the 0.001 to 0.002 from above by at most 0.0001 either way, so the smoke still
		// climbs.
		v.y += (rngFloat() - 0.5f) * 0.0002f;
		v.z = (rngFloat() - 0.5f) * 0.0002f;
		newSparticleV(inBlock(pos), v, 0.01f, 0.2f, rgba, 768);
	}
}

void fxBleeding(vec pos, i16 damage) {
	sfxPlayPos(sfxImpact, 1.f, pos);
	sfxPlayPos(sfxUngh, 1.f, pos);
	// The bound is worked out in i32, where even 64 × 32767 = 2,097,088 fits. Damage of 0 or less
	// skips the loop, but both sounds have played by then.
	for (i32 i = 0; i < 64 * (i32)damage; i++) newParticleV(pos, spread(0.12f), 64.f, 1.f, 0xFF44AAFF, 64);
}

void fxExplosionBlaster(vec pos, float s) {
	// Speeds reach s / 8 per axis here and s / 12 in the second burst, so the longer-lived
	// particles also spread wider.
	for (u32 i = 0; i < 512; i++) newParticleV(pos, spread(s / 4.f), 32.f, 2.f, 0xFF964AC0, 156);
	for (u32 i = 0; i < 512; i++) newParticleV(pos, spread(s / 6.f), 16.f, 4.f, 0xFF7730A0, 128);
}

void fxBeamBlaster(vec start, vec end, float size, float damage) {
	const u32 v1 = rngNext(), v2 = rngNext(), v3 = rngNext();
	// Green ends at 158 and blue at 143, so the 32 added for c2 stays within each byte and never
	// carries into the next colour.
	const u32 red = 224 + v3 % 31, green = 95 + (v2 & 63), blue = 80 + (v1 & 63);
	const u32 c1 = red | green << 8 | blue << 16 | 208u << 24;
	const u32 c2 = red | (green + 32) << 8 | (blue + 32) << 16 | 208u << 24;

	// A damage that is not a number lives as briefly as a weak beam.
	i32 u = 64;
	// The thresholds sit where 12 × damage meets 1024 and 64, so the lifetime has no jump between
	// the cases; damage 20 gives 240.
	if (damage > 85.333336f) u = 1024;
	else if (damage >= 5.3333335f) u = (i32)(12.f * damage);
	const float volume = damage > 0.5f ? 0.5f : damage > 0.2f ? damage : 0.2f;
	sfxPlayPos(sfxPhaser, volume, start);

	// Each step of K is filled with 512 pairs, size / 8 apart. At size 0.5 a step is 32 blocks,
	// the pairs are 1/16 block apart and vk is 0.25; a thinner beam scatters faster.
	const float K  = 64.f * size;
	const float vk = 2.f * (0.0625f / size);
	vec p          = end;
	// Holds the distance to the start before the latest step; a growing distance ends the walk.
	// With 40 blocks to cover in steps of 32, the points 40 and 8 away are drawn from, and the
	// next, 24 beyond the start, stops it.
	float D        = 999999.f;
	for (u32 step = 0; step < 4096; step++) {
		const vec d   = vecSub(start, p);
		const float l = vecMag(d);
		vec n         = vecZero();
		if (l > 0.f) {
			if (D < l) break;   // the walk has passed the start
			n = vecDivS(d, l);
		}
		const vec stepV = vecMulS(n, K);
		for (u32 m = 0; m < 512; m++) {
			const vec at = vecAdd(p, vecMulS(stepV, (float)m / 512.f));
			const vec r  = vecSubS(vecNew(rngFloat(), rngFloat(), rngFloat()), 0.5f);
			// Both particles of a pair share one point and one random direction; the second is
			// slower, keeps half the size change and lives twice as long.
			newParticleV(at, vecDivS(vecMulS(r, vk), 12.f), 12.f * size, size, c1, u);
			newParticleV(at, vecDivS(vecMulS(r, vk), 16.f), 12.f * size, 0.5f * size, c2, 2 * u);
		}
		// Without a step the walk would stand still: the same pairs at the same point 4,096 times over.
		if (!(l > 0.f) || !(fabsf(K) > 0.f)) break;
		p = vecAdd(p, stepV);
		D = l;
	}
}

void fxExplosionBomb(vec pos, float strength) {
	struct burst {
		float count, speed;
		u32 rgba;
		i32 ttl;
	};
	static constexpr burst bursts[4] = {{1024.f, 0.03f, 0xFF44AAFF, 64}, {768.f, 0.02f, 0xFF0099FF, 78},
	                                    {512.f, 0.01f, 0xFF0066CC, 96}, {256.f, 0.005f, 0xFF082299, 128}};
	for (const burst &b : bursts) {
		// Each burst is cut to a whole number by itself: strength 0.002 gives 2, 1, 1 and 0
		// particles.
		const u32 n       = burstCount(b.count * strength);
		const float speed = b.speed * strength;
		for (u32 i = 0; i < n; i++) newParticleV(pos, spread(2.f * speed), 64.f, 1.f, b.rgba, b.ttl);
	}
}

void fxProjectileHit(u16 style, vec pos) {
	static constexpr u32 tints[4] = {0x010713, 0x031F39, 0x0F0B1B, 0x0C1D38};
	for (u32 i = 0; i < 256; i++) {
		u32 rgba;
		// Combining with OR only adds bits, so a tint can brighten a channel of the base colour
		// but never darken it.
		if (style == 3) rgba = 0xFF50A0F0 | tints[rngNext() & 3];
		else if (style == 2) rgba = (rngNext() & 1) ? 0xFFB05020 : 0xFF9F7830;
		else rgba = (rngNext() & 1) ? 0xFF60C8FF : 0xFF1F38EF;
		newParticleV(pos, spread(0.06f), 48.f, 4.f, rgba, style == 3 ? 96 : 64);
	}
}

void fxRainDrop(vec pos) {
	for (u32 i = 0; i < 16; i++) newParticleV(pos, spread(0.02f), 16.f, 6.f, 0xFFB05020, 64);
}

void fxBlockMine(int x, int y, int z, u8 block) {
	const vec corner = vecNew((float)x, (float)y, (float)z);
	for (u32 i = 0; i < 4; i++)
		newParticleSV(inBlock(corner), spread(0.0140625f), 64.f, -0.8f, blockTypeGetParticleColor(block), 64);
}

void fxBoosterExhaust(const character *c) {
	if (!c) return;
	struct burst {
		float size;
		u32 rgba;
		i32 ttl;
		float turn, speed;   // degrees off straight back, blocks per tick at most
	};
	// Runs from 0x20 to 0x3F; multiplying by 0x010101 below copies it into all three colour bytes
	// without a carry.
	const u32 grey = 0x20 + (rngNext() & 0x1F);
	const burst bursts[4] = {
		{96.f, 0xE643B0F8, 192, 10.f, 0.07f},
		{48.f, 0xC42370FA, 386, 10.f, 0.03f},
		{24.f + rngFloat() * 24.f, 0xFF000000 | grey * 0x010101u, 1536 + (i32)(rngNext() & 511), 4.f, 0.01f},
		{16.f, 0xE643B0F8, 96, 10.f, 0.07f},   // the occasional spark
	};
	// The spark must stay last in bursts: a count of 3 leaves it out, and about one call in three
	// includes it.
	const u32 n = rngNext() % 3 == 0 ? 4 : 3;
	for (u32 i = 0; i < n; i++) {
		const burst &b = bursts[i];
		const float yaw = c->rot.x + (rngFloat() - 0.5f) * 2.f * b.turn;
		const float pitch = c->rot.y + (rngFloat() - 0.5f) * 2.f * b.turn;
		// The negative factor turns the view direction round, so the exhaust leaves backwards at
		// anything from rest to b.speed.
		const vec vel = vecMulS(vecDegToVec(yaw, pitch), -rngFloat() * b.speed);
		newParticleV(vecAdd(c->pos, spread(0.2f)), vel, b.size, 0.f, b.rgba, b.ttl);
	}
}

// The hook's block hits show the small puff of a block broken by something other than mining or fire.
static void fxBlockBreakAt(int x, int y, int z, u8 block) { fxBlockBreak(vecNew((float)x, (float)y, (float)z), block, 2); }

static void fxSmoke(vec pos, vec vel, float size, float growth, u32 colour, u32 ttl) {
	newSparticleV(pos, vel, size, growth, colour, (i32)ttl);
}

// itemDropClientReset empties itemDropServices, so a reset after this call leaves the grenades
// without smoke until it runs again.
void fxInstall() {
	itemDropServices.smoke          = fxSmoke;
	effectServices.explosion        = fxExplosionBomb;
	effectServices.explosionBlaster = fxExplosionBlaster;
	effectServices.beamBlaster      = fxBeamBlaster;
	effectServices.projectileHit    = fxProjectileHit;
	effectServices.blockBreak       = fxBlockBreakAt;
	effectServices.boosterExhaust   = fxBoosterExhaust;
	rainSplashFx                    = fxRainDrop;
}
