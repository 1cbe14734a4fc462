// Server beams.
#include "server/sim/beamblast.h"

#include "server/net/sendbuf.h"
#include "server/sim/explode.h"
#include "server/world/bigchungus.h"

#include <algorithm>
#include <cmath>

static bool beamSolidAt(vec q) {
	if (!(q.x >= 0.f && q.x < 65536.f && q.y >= 0.f && q.y < 32768.f && q.z >= 0.f && q.z < 65536.f)) return false;
	return worldGetB(static_cast<int>(q.x), static_cast<int>(q.y), static_cast<int>(q.z)) != 0;
}

// The exact unit vector (the fast root would bend a walk of 8191 blocks by a dozen); zero when there is no
// direction, hypot keeping huge offsets from overflowing.
static vec beamDirection(vec v) {
	const float len = std::hypot(v.x, v.y, v.z);
	if (!(len > 0.f) || !std::isfinite(len)) return vecZero();
	return vecDivS(v, len);
}

void beamblastNewP(u32 c, const msgBeam &beam) {
	const vec s    = vecOfNet(beam.start);
	const vec d    = beamDirection(vecSub(vecOfNet(beam.end), s));
	const vec step = vecMulS(d, 1.f / float(BEAMBLAST_SUBSTEPS));
	const float r  = std::min(2.f * beam.size, BEAMBLAST_RADIUS_MAX);
	vec p          = s;
	bool moving    = true;
	for (u32 i = 0; i < BEAMBLAST_STEPS && moving; i++) {
		vec q = p;
		for (u32 k = 0; k < BEAMBLAST_SUBSTEPS; k++) {
			const vec next = vecAdd(q, step);
			// Standing still the walk would explode at one point 65,528 times: it is tested once instead.
			moving = next.x != q.x || next.y != q.y || next.z != q.z;
			q      = next;
			if (beamSolidAt(q)) explode(p, r, 1);
			if (!moving) break;
		}
		if (moving) p = vecAdd(p, d);
	}
	msgFxBeamBlaster m{};
	m.start  = beam.start;
	m.end    = netVecOf(p);
	m.size   = beam.size;
	m.damage = beam.damage;
	const size_t n = msgBuild(packetBuffer, m);
	if (n) sendToAllExcept(c, packetBuffer, static_cast<u32>(n));
}
