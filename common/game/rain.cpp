// The shared rain store, its position loops and the pass that removes drops that left the air.
#include "common/game/rain.h"

#include "common/game/rng.h"
#include "common/game/weather.h"
#include "common/platform/cpu.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RAIN_X86 1
#endif

alignas(32) rainDrop glRainDrops[RAIN_SLOTS];
alignas(32) rainDropVel rainDrops[RAIN_SLOTS];
// The packed cell in which each drop was last found to be in air, so rainCellPass asks the world
// only when a drop enters another cell.
u64 rainCoords[65536];
u32 rainCount = 0;
// The same four floats twice, so that one 256-bit register serves two drops.
alignas(32) float rainVel[8];

void rainReset() {
	rainCount = 0;
	memset(glRainDrops, 0, sizeof glRainDrops);
	memset(rainDrops, 0, sizeof rainDrops);
	memset(rainCoords, 0, sizeof rainCoords);
	memset(rainVel, 0, sizeof rainVel);
}

void rainNew(vec pos) {
	// With the store full, a random live drop is replaced and the count stays.
	u32 i = rainCount;
	// Bits 16..31 alone could name slot 65,535, which is never live: the drop would vanish unseen.
	if (rainCount >= RAIN_MAX) i = (rngNext() >> 16) % RAIN_MAX;
	else rainCount++;
	// The fourth velocity component is added to size, which starts at 256 and loses 0.1 per step,
	// so it falls below zero after about 2,560 steps.
	glRainDrops[i] = {pos, 256.f};
	rainDrops[i]   = {{windVel.x, -0.1f, windVel.z}, -0.1f};
	rainCoords[i]  = 0;
}

void rainDel(u32 i) {
	if (i >= rainCount) return;
	// The last drop fills the gap, so order is not kept and index i names another drop afterwards.
	const u32 last = --rainCount;
	glRainDrops[i] = glRainDrops[last];
	rainDrops[i]   = rainDrops[last];
	rainCoords[i]  = rainCoords[last];
}

void rainVelRefresh() {
	const float v[4] = {windVel.x * 0.025f, -0.0005f, windVel.z * 0.025f, 0.f};
	memcpy(rainVel, v, sizeof v);
	memcpy(rainVel + 4, v, sizeof v);
}

void rainPosUpdatePlain() {
	for (u32 i = 0; i < rainCount; i++) {
		// Position and size are stepped together as four consecutive floats, the velocity
		// likewise.
		float *p       = &glRainDrops[i].pos.x;
		float *v       = &rainDrops[i].vel.x;
		for (int k = 0; k < 4; k++) p[k] += v[k];
		for (int k = 0; k < 4; k++) v[k] += rainVel[k];
	}
}

#ifdef RAIN_X86
// Two drops per step, one 128-bit add each.
__attribute__((target("sse"))) static void rainPosLoopSSE() {
	float *p       = &glRainDrops[0].pos.x;
	float *v       = &rainDrops[0].vel.x;
	const __m128 g = _mm_load_ps(rainVel);
	// Rounds up past the live drops: 4 drops take 3 steps and touch slots 4 and 5. RAIN_SLOTS must
	// leave room for this beyond RAIN_MAX; rainNew overwrites a slot when it takes it.
	for (u32 s = 0, n = rainCount / 2 + 1; s < n; s++, p += 8, v += 8) {
		const __m128 v0 = _mm_load_ps(v), v1 = _mm_load_ps(v + 4);
		_mm_store_ps(p, _mm_add_ps(_mm_load_ps(p), v0));
		_mm_store_ps(p + 4, _mm_add_ps(_mm_load_ps(p + 4), v1));
		_mm_store_ps(v, _mm_add_ps(v0, g));
		_mm_store_ps(v + 4, _mm_add_ps(v1, g));
	}
}

// Four drops per step, two per 256-bit add.
__attribute__((target("avx"))) static void rainPosLoopAVX() {
	float *p       = &glRainDrops[0].pos.x;
	float *v       = &rainDrops[0].vel.x;
	const __m256 g = _mm256_load_ps(rainVel);
	// The same rounding by fours: 4 drops take 2 steps and touch slots 4 to 7. The aligned loads
	// need the 32-byte alignment of the arrays.
	for (u32 s = 0, n = rainCount / 4 + 1; s < n; s++, p += 16, v += 16) {
		const __m256 v0 = _mm256_load_ps(v), v1 = _mm256_load_ps(v + 8);
		_mm256_store_ps(p, _mm256_add_ps(_mm256_load_ps(p), v0));
		_mm256_store_ps(p + 8, _mm256_add_ps(_mm256_load_ps(p + 8), v1));
		_mm256_store_ps(v, _mm256_add_ps(v0, g));
		_mm256_store_ps(v + 8, _mm256_add_ps(v1, g));
	}
}
#endif

void rainPosUpdateSSE() {
#ifdef RAIN_X86
	if (platformCpuHasSSE()) return rainPosLoopSSE();
#endif
	rainPosUpdatePlain();
}

void rainPosUpdateAVX() {
#ifdef RAIN_X86
	if (platformCpuHasAVX()) return rainPosLoopAVX();
#endif
	rainPosUpdatePlain();
}

void rainPosStep() {
	// Must precede the loops, which read the wind only through rainVel.
	rainVelRefresh();
	switch (asmRoutineSelect()) {
	case 3: rainPosUpdateAVX(); break;
	case 2: rainPosUpdateSSE(); break;
	default: rainPosUpdatePlain(); break;
	}
}

static bool rainInRange(float f) { return f >= 0.f && f < 65536.f; }   // NaN fails

void rainCellPass(const rainWorld &w) {
	// Runs downwards because rainDel moves the last drop into slot i, and that drop has already
	// been visited.
	for (u32 i = rainCount; i-- > 0;) {
		const rainDrop &d = glRainDrops[i];
		if (w.expires && (d.pos.y < 0.f || d.size < 0.f)) {
			rainDel(i);
			continue;
		}
		// Must come before the casts, as converting an out-of-range float to int is undefined; it
		// also keeps each coordinate within 16 bits.
		if (!rainInRange(d.pos.x) || !rainInRange(d.pos.y) || !rainInRange(d.pos.z)) {
			rainDel(i);
			continue;
		}
		const int x = (int)d.pos.x, y = (int)d.pos.y, z = (int)d.pos.z;
		// Cell (3, 2, 1) packs to 0x000100020003.
		const u64 key = (u64)x | (u64)y << 16 | (u64)z << 32;
		if (key == rainCoords[i]) continue;
		if (!w.loaded(x, y, z)) {
			rainDel(i);
		} else if (w.solid(x, y, z)) {
			// Called before rainDel, since d refers to the slot that rainDel overwrites.
			if (w.splash) w.splash(d.pos, x, y, z);
			rainDel(i);
		} else {
			rainCoords[i] = key;
		}
	}
}
