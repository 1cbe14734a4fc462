// Server grenades.
#include "server/sim/grenade.h"

#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/rng.h"
#include "server/sim/explode.h"
#include "server/sim/srventity.h"

#include <algorithm>

i32 grenadeNew(vec pos, vec rot, float strength, float clusterCount, float clusterStrength) {
	if (grenadeCount >= GRENADE_MAX) return 0;   // a full pool drops the new grenade
	entity *e = entityNew(pos, rot);
	if (e == nullptr) return 0;
	grenade &g        = grenadeList[grenadeCount++];
	const float speed = strength < 1.5f ? 0.15f : 0.12f;
	e->vel            = vecMulS(vecDegToVec(rot.x, rot.y), speed);
	g.ent             = e;
	g.fuse            = 300 + static_cast<i32>(rngNext() & 511);
	g.strength        = strength;
	g.clusterCount    = clusterCount;
	g.clusterStrength = clusterStrength;
	return g.fuse;
}

// Grenade i goes off: its explosion, its bomblets, and the last grenade moves into its slot.
static void grenadeExplode(u32 i) {
	grenade &g    = grenadeList[i];
	const vec pos = g.ent->pos;
	explode(pos, g.strength, 0);
	// A count of 2.5 throws three bomblets; NaN throws none.
	const float n = std::min(g.clusterCount, float(GRENADE_CLUSTER_MAX));
	for (u32 k = 0; float(k) < n; k++) {
		const float yaw   = rngFloat() * 360.f;
		const float pitch = -rngFloat() * 45.f;
		grenadeNew(pos, vec{yaw, pitch, 0.f}, grenadeList[i].clusterStrength, 0.f, 0.f);
	}
	entityFree(grenadeList[i].ent);
	grenadeList[i] = grenadeList[grenadeCount - 1];
	grenadeList[grenadeCount - 1] = grenade{};
	grenadeCount--;
}

void grenadeUpdateAll() {
	for (u32 i = std::min(grenadeCount, GRENADE_MAX); i-- > 0;) {
		grenade &g = grenadeList[i];
		if (g.ent == nullptr) continue;
		entityUpdate(g.ent);
		g.fuse--;
		if (g.fuse <= 0 || g.ent->pos.y < -256.f) grenadeExplode(i);
	}
}
