// projectileUpdate messages.
#include "server/sim/projectilesync.h"

#include "common/game/messages.h"
#include "common/game/projectile.h"
#include "server/net/sendbuf.h"

// Fills one message from the slot's current fields and sends it; a slot whose style is already 0
// goes out too, which tells clients it is free.
void projectileSendUpdate(int c, u32 i) {
	if (i >= PROJECTILE_MAX) return;
	const projectile &p = projectileList[i];
	msgProjectileUpdate m{};
	m.index  = static_cast<u16>(i);
	m.style  = static_cast<u16>(p.style);
	m.ttl    = p.ttl;
	m.source = p.source;
	m.target = p.target;
	m.pos    = netVecOf(p.pos);
	m.vel    = netVecOf(p.vel);
	serverSendMsg(c < 0 ? -1 : c, m);
}
