// The beam blaster on the client and its native.
#include "client/game/beam.h"

#include "client/game/action.h"
#include "client/game/effect.h"
#include "client/game/player.h"
#include "client/game/world.h"
#include "common/game/rng.h"
#include "common/script/eval.h"
#include "common/script/natives.h"
#include "common/script/root.h"
#include "common/script/value.h"

#include <algorithm>
#include <cmath>

// Fires the own player's beam in one call, stepping a point along a slightly randomised direction
// until its hits or its range run out. Solid cells on the way are carved out of the local world
// and reported chunk by chunk, and characters and animals near the point are tested for damage.
// The finished line then goes to the local effect and to the server. The script native only
// prepares arguments for the same function, and service entries that are null are skipped.
beamServicesT beamServices;

static u16 beamMark = 0;   // each beam takes the next lower value; a being is hit once per beam

static constexpr float DEG = 0.017453292f;

void beamReset() {
	beamServices = {};
	beamMark     = 0;
}

static bool inWorld(int x, int y, int z) {
	return x >= 0 && x <= 65535 && y >= 0 && y <= 32767 && z >= 0 && z <= 65535;
}

// Every cell closer than r to the centre becomes air in the local store.
static void carve(int x, int y, int z, int r) {
	// The comparison is strict, so r = 1 removes just the centre, r = 2 removes a 3 by 3 by 3 cube
	// and r = 0 removes nothing.
	for (int dx = -r; dx <= r; dx++)
		for (int dy = -r; dy <= r; dy++)
			for (int dz = -r; dz <= r; dz++)
				if (dx * dx + dy * dy + dz * dz < r * r && inWorld(x + dx, y + dy, z + dz)) worldSetB(x + dx, y + dy, z + dz, 0);
}

// The chunks around a carved sphere go back to the server to be resent; a sphere inside one chunk also
// names the next one on each axis.
static void sendDirty(int x, int y, int z, int r) {
	if (!beamServices.sendDirtyChunk) return;
	// With x = 20 and r = 2 both ends fall in chunk 1, so the upper end is raised and chunk 2 is
	// sent as well.
	int lo[3] = {(x - r) >> 4, (y - r) >> 4, (z - r) >> 4};
	int hi[3] = {(x + r) >> 4, (y + r) >> 4, (z + r) >> 4};
	for (int a = 0; a < 3; a++)
		if (lo[a] == hi[a]) hi[a]++;
	// The limits are the last chunk indices inside the world: 65535 >> 4 is 4095 and 32767 >> 4 is
	// 2047.
	for (int cx = std::max(lo[0], 0); cx <= std::min(hi[0], 4095); cx++)
		for (int cy = std::max(lo[1], 0); cy <= std::min(hi[1], 2047); cy++)
			for (int cz = std::max(lo[2], 0); cz <= std::min(hi[2], 4095); cz++)
				beamServices.sendDirtyChunk({(u16)(cx * 16), (u16)(cy * 16), (u16)(cz * 16)});
}

void beamblast(float size, float damage, int hitsLeft) {
	character *c = player;
	if (!c) return;
	const float s   = size >= 0.f ? std::min(size, BEAM_SIZE_MAX) : 0.f;   // NaN counts as 0
	const int r     = (int)(2.f * s);
	const float h   = std::max(s * s, 1.f);
	// Clamping comes before the cast because converting a float beyond the range of int is
	// undefined.
	const int value = (int)std::clamp(damage, -32768.f, 32767.f) + 1;
	int n           = std::clamp(hitsLeft, 1, BEAM_HITS_MAX);

	const float yaw = c->rot.x * DEG;
	// The horizontal offset has length 1 - aimFade, so it vanishes at full aim.
	const vec start = vecAdd(vecAdd(c->pos, vecDegToVec(c->rot.x, c->rot.y)),
	                         vecMulS({cosf(yaw), 0.f, sinf(yaw)}, 1.f - c->aimFade));
	// An inaccuracy of 48 at full aim with zoom 1 gives a spread width of 24 degrees.
	const float w   = std::min(c->inaccuracy, 96.f) / (1.f + c->aimFade * c->zoom);
	// Named draws fix their order; as arguments of one call, yaw and pitch could take them either
	// way round.
	const float ry  = rngFloat();
	const float rp  = rngFloat();
	const vec step  = vecMulS(vecDegToVec(c->rot.x + (ry - 0.5f) * w, c->rot.y + (rp - 0.5f) * w), 1.f / 8.f);
	// The u16 wraps, so the first beam after a reset gets 65535.
	const u16 mark  = --beamMark;
	const being self = playerBeingOf(c);

	vec p = start, end = start;
	for (int i = 0; i < 8191 * 8 && n > 0; i++) {
		p = vecAdd(p, step);
		if (!(fabsf(p.x) < 1e7f && fabsf(p.y) < 1e7f && fabsf(p.z) < 1e7f)) break;   // no int holds it
		const vec at = {truncf(p.x), truncf(p.y), truncf(p.z)};
		end          = at;
		const int x = (int)at.x, y = (int)at.y, z = (int)at.z;
		if (inWorld(x, y, z) && worldGetB(x, y, z)) {
			carve(x, y, z, r);
			sendDirty(x, y, z, r);
			if (effectServices.explosionBlaster) effectServices.explosionBlaster(at, 0.5f * s);
			// The last hit ends the beam before this step's character and animal checks.
			if (--n == 0) break;
		}
		characterHitCheck(at, h, value, CAUSE_BEAMBLAST, mark, self);
		animalHitCheck(at, h, value, CAUSE_BEAMBLAST, mark, self);
	}
	if (effectServices.beamBlaster) effectServices.beamBlaster(start, end, s, damage);
	if (beamServices.sendBeam) {
		msgFxBeamBlaster m{};
		m.start  = netVecOf(start);
		m.end    = netVecOf(end);
		m.size   = s;
		m.damage = damage;
		beamServices.sendBeam(m);
	}
}

static float argFloat(lVal *v, float fallback) {
	return v && (v->type == LV_INT || v->type == LV_FLOAT) ? lCastToFloat(v) : fallback;
}

static lVal *svlnfBeamblast(lClosure *c, lVal *args) {
	lVal *a[3] = {nullptr, nullptr, nullptr};
	lVal *node = args;
	// Arguments are evaluated left to right, and missing ones stay null so that argFloat supplies
	// the fallback.
	for (int i = 0; i < 3 && lIsPair(node); i++, node = lCdr(node)) a[i] = lEval(c, lCar(node));
	const float hits = argFloat(a[2], 3.f);
	beamblast(argFloat(a[0], 1.f), argFloat(a[1], 8.f), hits >= 1.f ? (int)std::min(hits, 64.f) : 1);
	return nullptr;
}

void beamNativesAdd(lClosure *root) {
	lAddNativeFunc(root, "beamblast", "(size damage hits-left)", "Calls cFunc beamblast", svlnfBeamblast);
}
