// Explosions on the server.
#include "server/sim/explode.h"

#include "common/game/entity.h"
#include "common/game/messages.h"
#include "common/game/rng.h"
#include "server/net/sendbuf.h"
#include "server/sim/projectile.h"
#include "server/world/bigchungus.h"

#include <algorithm>
#include <cmath>

// Applies a blast in order: it mines the sphere, pushes entities, throws shrapnel and then tells
// every client.
void explode(vec pos, float strength, int style) {
	if (!std::isfinite(strength) || !std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z)) return;
	const float s = std::min(strength, EXPLODE_STRENGTH_MAX);
	// Below -1 an explosion mines and throws nothing either way; the floor keeps the conversion defined.
	const int n = static_cast<int>(std::max(s, -1.f));
	// Keeps the casts to int in range, while a centre somewhat outside the world may still mine.
	if (pos.x > -65536.f && pos.x < 131072.f && pos.y > -65536.f && pos.y < 65536.f && pos.z > -65536.f &&
	    pos.z < 131072.f)
		bigchungusBoxMineSphere(static_cast<int>(pos.x), static_cast<int>(pos.y), static_cast<int>(pos.z), n);

	for (u32 i = 0; i < entityCount && i < ENTITY_MAX; i++) {
		entity *e   = &entityList[i];
		const vec d = vecSub(e->pos, pos);
		const float dist = vecMag(d);
		// Excluding distance 0 avoids a division by zero. With s = 8 and dist = 4 the factor is
		// 0.05 * 2, adding a speed of 0.4.
		if (dist <= 2.f * s && dist > 0.f) e->vel = vecAdd(e->vel, vecMulS(d, 0.05f * sqrtf(2.f * s / dist)));
	}

	// Strength 0.5 truncates to n = 0 and still throws one projectile.
	for (int k = 0; k < n + 1; k++) {
		const float yaw   = (rngFloat() - 0.5f) * 360.f;
		const float pitch = (rngFloat() - 0.5f) * 180.f;
		rngNext();
		if (!projectileNew(pos, yaw, pitch)) break;
	}

	msgExplode m{};
	m.pos      = netVecOf(pos);
	// Sent in 1/256 units: 0.5 becomes 128 and 64 becomes 16384.
	m.strength = static_cast<u16>(static_cast<i32>(std::max(s, -128.f) * 256.f));
	m.style    = static_cast<u16>(style);
	serverSendMsg(-1, m);
}
