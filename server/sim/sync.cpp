// The per-client synchronisation pass over the players and the object pools.
#include "server/sim/sync.h"

#include "common/game/animal.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/messages.h"
#include "common/game/projectile.h"
#include "server/net/client.h"
#include "server/net/sendbuf.h"
#include "server/sim/animalsync.h"
#include "server/sim/fire.h"
#include "server/sim/itemdropsync.h"
#include "server/sim/mining.h"
#include "server/sim/projectilesync.h"
#include "server/sim/throwablesync.h"

#include <algorithm>

// The connection's last pingPong is younger than limit ms (or none has been timed yet).
static bool pingRecent(const client *c, i64 limit) {
	// Zero means no timing yet and counts as recent, so a new connection's budgets grow until its
	// first measured ping.
	if (c->lastPing == 0) return true;
	return static_cast<i64>(serverNowMs()) - c->lastPing < limit;
}

// Sends the full state of every other playing character on each pass, with no budget or cursor.
static void syncOtherPlayers(u32 s) {
	for (u32 i = 0; i < clientCount; i++) {
		const client *o = &clients[i];
		if (i == s || o->state != CS_PLAYING || o->character == nullptr) continue;
		const character *ch = o->character;
		msgCharacterUpdateToClient m{};
		m.pos    = netVecOf(ch->pos);
		m.rot[0] = ch->rot.x;
		m.rot[1] = ch->rot.y;
		m.yoff   = ch->yoff;
		m.vel    = netVecOf(ch->vel);
		m.flags  = ch->flags;
		for (int k = 0; k < 3; k++) m.miningTarget[k] = static_cast<u16>(ch->miningTarget[k]);
		m.hp                 = ch->hp;
		// An activeItem outside the inventory is sent as item 0 rather than read past the array.
		m.activeItemID       = ch->activeItem < CHAR_INVENTORY_SLOTS ? ch->inventory[ch->activeItem].ID : 0;
		m.animationIndex     = static_cast<u16>(ch->animationIndex);
		m.animationTicksLeft = static_cast<u16>(ch->animationTicksLeft);
		m.animationTicksMax  = static_cast<u16>(ch->animationTicksMax);
		m.slot               = i;
		m.hookOut            = ch->hook != nullptr;
		if (m.hookOut) m.hookPos = netVecOf(ch->hookPos);
		serverSendMsg(static_cast<int>(s), m);
	}
}

// Queued drops go first, then a window of itemDropBudget drops from the cursor on, so urgent ones
// do not wait for the round to reach them.
static void itemDropUpdateMsg(u32 s) {
	client *c   = &clients[s];
	const u32 n = std::min(itemDropCount, ITEM_DROP_MAX);
	// No return here: with n at 0 the code below sends nothing more, but still clears the queue
	// and puts the cursor back to 0.
	if (n == 0) serverSendMsg(static_cast<int>(s), msgItemDropUpdate{});
	const u32 queued = std::min<u32>(c->itemDropPriorityCount, 128);
	for (u32 k = 0; k < queued; k++) {
		const u32 i = c->itemDropPriority[k];
		// The pool may have shrunk since the index was queued, so indices at or past n are
		// dropped.
		if (i < n) itemDropSendUpdate(static_cast<int>(s), i);
	}
	c->itemDropPriorityCount = 0;
	const u32 start = c->itemDropCursor;
	// With n 20, cursor 16 and budget 8, drops 16 to 19 are sent and the cursor returns to 0. A
	// cursor already past n sends nothing and wraps the same way.
	const u32 end   = std::min(start + c->itemDropBudget, n);
	for (u32 i = start; i < end; i++) itemDropSendUpdate(static_cast<int>(s), i);
	c->itemDropCursor = start + c->itemDropBudget >= n ? 0 : start + c->itemDropBudget;
	// The budget climbs by 2 per pass while pings are recent and halves otherwise, for example 16,
	// 8, 4, 2, where the clamp holds it.
	const u32 b       = pingRecent(c, SYNC_ITEM_DROP_PING_MS) ? c->itemDropBudget + 2 : c->itemDropBudget / 2;
	c->itemDropBudget = std::clamp<u32>(b, 2, 16);
}

static void grenadeSyncPlayer(u32 s) {
	const client *c = &clients[s];
	const u32 n     = std::min(grenadeCount, GRENADE_MAX);
	if (n == 0) {
		if (c->syncCount % 256 == 22) serverSendMsg(static_cast<int>(s), msgGrenadeUpdate{});
		return;
	}
	for (u32 i = 0; i < n; i++) {
		const entity *e = grenadeList[i].ent;
		if (e == nullptr) continue;
		msgGrenadeUpdate m{};
		m.index = static_cast<u16>(i);
		m.count = static_cast<u16>(n);
		m.pos   = netVecOf(e->pos);
		m.vel   = netVecOf(e->vel);
		serverSendMsg(static_cast<int>(s), m);
	}
}

// Examines at most examine animals from *cursor on (wrapping at animalCount) and sends those whose
// near bit equals near, at most limit of them.
static void animalSyncSlice(u32 s, u32 *cursor, u32 examine, bool near, i32 limit) {
	const u32 n   = std::min(animalCount, ANIMAL_MAX);
	const u64 bit = 1ull << s;
	i32 sent      = 0;
	for (u32 k = 0; k < examine && sent < limit; k++) {
		// Tested before each read because the pool can shrink between passes. The caller must rule
		// out an empty pool, since with n at 0 entry 0 would still be read.
		if (*cursor >= n) *cursor = 0;
		// Advances past skipped animals too, so the next pass resumes after the last one examined.
		const u32 i = (*cursor)++;
		if (((animalList[i].clientsNear & bit) != 0) != near) continue;
		animalServerSync(s, i);
		sent++;
	}
}

static void animalSyncPlayer(u32 s) {
	client *c = &clients[s];
	if (std::min(animalCount, ANIMAL_MAX) == 0) {
		serverSendMsg(static_cast<int>(s), msgAnimalSync{});   // the empty pool; the budget stays
		return;
	}
	const i32 b = c->animalBudget;
	// Far and near animals have separate cursors and limits, so a crowd of one kind cannot use up
	// the other's share. At budget 12 a pass sends at most 13 of each.
	animalSyncSlice(s, &c->animalFarCursor, 255, false, b + 1);
	animalSyncSlice(s, &c->animalNearCursor, 2047, true, b + 1);
	c->animalBudget = std::clamp<i32>(pingRecent(c, SYNC_ANIMAL_PING_MS) ? b + 1 : b / 2, 4, 12);
}

static void projectileSyncPlayer(u32 s) {
	client *c = &clients[s];
	for (u32 k = 0; k < 256; k++) {
		// Stepping before the read keeps the index in range. Free slots use up the 256 steps as
		// well, so the 8192 slots take 32 passes.
		c->projectileCursor = (c->projectileCursor + 1) % PROJECTILE_MAX;
		if (projectileList[c->projectileCursor].style != 0) projectileSendUpdate(static_cast<int>(s), c->projectileCursor);
	}
}

static void fireSyncPlayer(u32 s) {
	client *c   = &clients[s];
	const u32 n = std::min(fireCount, FIRE_MAX);
	if (n == 0) {
		serverSendMsg(static_cast<int>(s), msgFireUpdate{});
		return;
	}
	// With 40 fires the passes send 0 to 15, 16 to 31, then 32 to 39 and start over. If fires
	// ended and left the cursor past n, the loop is skipped and the cursor resets.
	const u32 end = std::min(c->fireCursor + 16, n);
	for (; c->fireCursor < end; c->fireCursor++) fireSendUpdateTo(static_cast<int>(s), c->fireCursor);
	if (c->fireCursor >= n) c->fireCursor = 0;
}

static void throwableSyncPlayer(u32 s) {
	client *c   = &clients[s];
	const u32 n = std::min(throwableCount, THROWABLE_MAX);
	if (n == 0) {
		serverSendMsg(static_cast<int>(s), msgThrowableUpdate{});
		return;
	}
	// Each pass takes every 16th throwable: phase 3 sends 3, 19, 35 and so on, so an index comes
	// round once in 16 passes. With few throwables some phases send nothing.
	for (u32 i = c->throwablePhase % 16; i < n; i += 16) throwableSendUpdate(static_cast<int>(s), i);
	c->throwablePhase++;
}

void syncObjects(u32 s) {
	if (s >= CLIENT_MAX || clients[s].state != CS_PLAYING) return;
	syncOtherPlayers(s);
	itemDropUpdateMsg(s);
	grenadeSyncPlayer(s);
	blockMiningSyncPlayer(s);
	animalSyncPlayer(s);
	projectileSyncPlayer(s);
	fireSyncPlayer(s);
	throwableSyncPlayer(s);
}
