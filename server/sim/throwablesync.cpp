// throwableRecvUpdate messages.
#include "server/sim/throwablesync.h"

#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/messages.h"
#include "server/net/sendbuf.h"
#include "server/sim/throwable.h"

void throwableSendUpdate(int c, u32 i) {
	if (i >= throwableCount || i >= THROWABLE_MAX) return;
	const throwable &t = throwableList[i];
	if (t.ent == nullptr) return;
	msgThrowableUpdate m{};
	m.index   = static_cast<u16>(i);
	m.count   = static_cast<u16>(throwableCount);
	m.counter = static_cast<u16>(t.counter);
	m.damage  = t.damage;
	m.flags   = t.flags;
	m.itm     = {t.itm.ID, t.itm.amount};
	m.thrower = t.thrower;
	if (t.itm.amount != 0) {
		m.pos   = netVecOf(t.ent->pos);
		m.vel   = netVecOf(t.ent->vel);
		m.yaw   = t.ent->rot.x;
		m.pitch = t.ent->rot.y;
	} else {
		throwableFree(i);
	}
	serverSendMsg(c < 0 ? -1 : c, m);
}
