// The client's grenades: the server's updates, and between them the grenades fly, spin and smoke.
#include "client/game/grenade.h"

#include "client/game/entity.h"
#include "client/game/itemdrop.h"
#include "common/game/entity.h"
#include "common/game/rng.h"

#include <cmath>

// The server decides how many grenades there are and where; grenadeUpdateAll carries them on
// between its messages. Slots at or above the new count lose their entity, and a slot gets one
// when its first usable update arrives. Until then the tick's pass skips it.
void grenadeUpdateFromServer(const msgGrenadeUpdate &msg, mesh *m) {
	for (u32 i = msg.count; i < grenadeCount; i++) {
		entityFree(grenadeList[i].ent);
		grenadeList[i].ent = nullptr;
	}
	grenadeCount = msg.count;
	if (msg.index >= msg.count) return;
	// The count has already been applied, so a position or velocity that is not finite costs only
	// this grenade's move.
	if (!std::isfinite(msg.pos.x) || !std::isfinite(msg.pos.y) || !std::isfinite(msg.pos.z) ||
	    !std::isfinite(msg.vel.x) || !std::isfinite(msg.vel.y) || !std::isfinite(msg.vel.z))
		return;
	grenade *g = &grenadeList[msg.index];
	if (g->ent == nullptr) {
		g->ent = entityNew(vecOfNet(msg.pos), vecZero());
		if (g->ent == nullptr) return;
		g->ent->mesh = m;
	}
	g->ent->pos = vecOfNet(msg.pos);
	g->ent->vel = vecOfNet(msg.vel);
}

void grenadeUpdateAll() {
	for (u32 i = 0; i < grenadeCount; i++) {
		entity *e = grenadeList[i].ent;
		if (e == nullptr) continue;
		entityUpdate(e);
		e->rot = vecAdd(e->rot, vec{1.6f, 1.2f, 2.f});
		// About one grenade in four smokes on a given pass, drifting at most 0.008 per axis.
		if ((rngNext() & 3) != 0 || itemDropServices.smoke == nullptr) continue;
		const float vx = (rngFloat() - 0.5f) * 0.016f;
		const float vy = (rngFloat() - 0.5f) * 0.016f;
		const float vz = (rngFloat() - 0.5f) * 0.016f;
		itemDropServices.smoke(e->pos, vec{vx, vy, vz}, 16.f, 2.f, 0xFF44AAFF, 64);
	}
}
