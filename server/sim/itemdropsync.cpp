// itemDropUpdate messages.
#include "server/sim/itemdropsync.h"

#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/messages.h"
#include "server/net/sendbuf.h"

// Packs drop i's current state with the pool's count into one message. A freed slot sends nothing
// here; itemDropDel announces a removal itself, with position -1.
void itemDropSendUpdate(int c, u32 i) {
	if (i >= itemDropCount || i >= ITEM_DROP_MAX) return;
	const itemDrop &d = itemDropList[i];
	if (d.ent == nullptr) return;
	msgItemDropUpdate m{};
	m.index = static_cast<u16>(i);
	m.count = static_cast<u16>(itemDropCount);
	m.itm   = {d.itm.ID, d.itm.amount};
	m.pos   = netVecOf(d.ent->pos);
	m.vel   = netVecOf(d.ent->vel);
	serverSendMsg(c < 0 ? -1 : c, m);
}
