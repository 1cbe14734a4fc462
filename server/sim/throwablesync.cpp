// throwableRecvUpdate messages, both ways.
#include "server/sim/throwablesync.h"

#include "common/game/being.h"
#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/messages.h"
#include "server/net/sendbuf.h"
#include "server/sim/throwable.h"

#include <cmath>

// Turns a throwable slot into a message for clients, and a client's message into a new or removed
// throwable. The item's amount steers sending: nonzero carries position, velocity and rotation,
// while zero releases the slot. Accepted throws and removals both end in throwableSendUpdate, so
// clients learn of either the same way.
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
		// The item and thrower are copied into the message before this, because freeing clears the
		// slot that t refers to.
		throwableFree(i);
	}
	serverSendMsg(c < 0 ? -1 : c, m);
}

static bool finiteVec(vec v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void throwableRecvUpdate(u32 s, const msgThrowableUpdate &m) {
	if (m.count != 0) {
		if (m.index >= throwableCount || !throwableActive(&throwableList[m.index])) return;
		// Sent as a removal: freeing first would leave no entity to announce, and the other clients
		// would keep the item forever.
		throwableList[m.index].itm.amount = 0;
		throwableSendUpdate(-1, m.index);
		return;
	}
	const vec pos = vecOfNet(m.pos), vel = vecOfNet(m.vel);
	if (m.itm.ID == 0 || m.itm.amount <= 0 || !finiteVec(pos) || !finiteVec(vel)) return;
	// Yaw and pitch go into rot.x and rot.y, the fields throwableSendUpdate reads them back from.
	const i32 i = throwableNew(pos, vec{m.yaw, m.pitch, 0.f});
	if (i < 0) return;
	throwable &t = throwableList[i];
	t.counter    = static_cast<i16>(m.counter);
	t.damage     = m.damage;
	t.flags      = m.flags;
	// Must be set before the send below: a new slot's amount is 0, which would free the throwable
	// at once.
	t.itm        = {m.itm.ID, m.itm.amount};
	t.thrower    = beingNew(BEING_CHARACTER, s);   // the sender, whatever the message names
	t.ent->vel   = vel;
	throwableSendUpdate(-1, static_cast<u32>(i));
}
