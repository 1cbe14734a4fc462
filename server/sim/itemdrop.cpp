// The server's item drops. On the server animTicks is the free-list link (0xFFFF ends it). Drops move with
// the server's entity step, merge with neighbouring stacks of the same id, pop out of solid blocks, feed
// and light fires, and tell every client when they go.
#include "server/sim/itemdrop.h"

#include "common/game/entity.h"
#include "common/game/messages.h"
#include "common/game/projectile.h"
#include "common/game/rng.h"
#include "common/script/eval.h"
#include "common/script/root.h"
#include "common/script/value.h"
#include "server/net/client.h"
#include "server/net/sendbuf.h"
#include "server/sim/being.h"
#include "server/sim/fire.h"
#include "server/sim/srventity.h"
#include "server/world/bigchungus.h"

#include <algorithm>
#include <climits>
#include <cmath>

i32 itemDropFirstFree                                    = -1;
static void lightFire(u16 x, u16 y, u16 z, i16 strength) { fireNew(x, y, z, strength); }
void (*itemDropFireNew)(u16 x, u16 y, u16 z, i16 strength) = lightFire;
static u32 itemDropBurnCounter                           = 0;

static constexpr float ITEM_DROP_MERGE_DIST2 = 0.75f;
static constexpr u32 ITEM_DROP_MERGE_TRIES   = 4;
static constexpr u32 ITEM_DROP_PRIORITY_MAX  = 128;

void itemDropServerReset() {
	itemDropListReset();
	itemDropFirstFree   = -1;
	itemDropBurnCounter = 0;
}

void addPriorityItemDrop(u32 i) {
	for (u32 s = 0; s < clientCount && s < CLIENT_MAX; s++) {
		client *c = &clients[s];
		if (c->state != CS_PLAYING || c->itemDropPriorityCount >= ITEM_DROP_PRIORITY_MAX) continue;
		const u16 *q = c->itemDropPriority;
		if (std::find(q, q + c->itemDropPriorityCount, static_cast<u16>(i)) != q + c->itemDropPriorityCount) continue;
		c->itemDropPriority[c->itemDropPriorityCount++] = static_cast<u16>(i);
	}
}

u32 itemDropNew() {
	for (;;) {
		if (itemDropFirstFree >= 0) {
			const u32 i       = (u32)itemDropFirstFree;
			const u16 next    = itemDropList[i].animTicks;
			itemDropFirstFree = next == 0xFFFF ? -1 : (i32)next;
			itemDropList[i].animTicks = 0;
			addPriorityItemDrop(i);
			return i;
		}
		if (itemDropCount < ITEM_DROP_MAX) {
			const u32 i               = itemDropCount++;
			itemDropList[i].animTicks = 0xFFFF;
			addPriorityItemDrop(i);
			return i;
		}
		itemDropDel(rngNext() % ITEM_DROP_MAX);
	}
}

i32 itemDropNewVel(vec pos, vec vel, item itm) {
	entity *e = entityNew(pos, vec{0, 0, 0});
	if (e == nullptr) return -1;
	e->vel        = vel;
	e->curChungus = entityServerProbes.chungusAt(pos);
	const u32 i   = itemDropNew();
	itemDrop *d   = &itemDropList[i];
	d->ent        = e;
	d->itm        = itm;
	d->player     = -1;
	d->fireIndex  = 0;
	d->burnTicks  = 0;
	return static_cast<i32>(i);
}

i32 itemDropNewP(vec pos, item itm) {
	const i32 i = itemDropNewVel(pos, vec{0, 0, 0}, itm);
	if (i >= 0) itemDropUpdateFire(static_cast<u32>(i));
	return i;
}

void itemDropDel(u32 i) {
	if (i >= itemDropCount) return;
	itemDrop *d = &itemDropList[i];
	if (d->ent == nullptr && itemIsEmpty(d->itm)) return;   // already free: pushing it twice would loop the list
	entityFree(d->ent);
	d->ent            = nullptr;
	d->itm            = {0, 0};
	d->animTicks      = itemDropFirstFree < 0 ? 0xFFFF : (u16)itemDropFirstFree;
	itemDropFirstFree = (i32)i;
	msgItemDropUpdate m{};
	m.index = static_cast<u16>(i);
	m.count = static_cast<u16>(itemDropCount);
	m.pos   = {-1.f, -1.f, -1.f};
	serverSendMsg(-1, m);
}

// Deleting a drop inside the pass: the removal is also queued, so a client whose broadcast was lost to a
// full buffer hears of it in its next synchronisation.
static void itemDropDelQueued(u32 i) {
	itemDropDel(i);
	addPriorityItemDrop(i);
}

// (name pos a b) in the root closure: none when there is no root or the form cannot be allocated.
static lVal *lispCallFuncVII(const char *name, vec pos, int a, int b) {
	if (clRoot == nullptr) return nullptr;
	lVal *vb   = lValInt(b);
	lVal *tail = vb ? lCons(vb, nullptr) : nullptr;
	lVal *va   = tail ? lValInt(a) : nullptr;
	tail       = va ? lCons(va, tail) : nullptr;
	lVal *vp   = tail ? lValVec(pos.x, pos.y, pos.z) : nullptr;
	tail       = vp ? lCons(vp, tail) : nullptr;
	lVal *sym  = tail ? lValSym(name) : nullptr;
	lVal *form = sym ? lCons(sym, tail) : nullptr;
	return form ? lEval(clRoot, form) : nullptr;
}

static bool inWorld(vec p) {
	return p.x >= 0.f && p.x < 65536.f && p.y >= 0.f && p.y < 32768.f && p.z >= 0.f && p.z < 65536.f;
}

static i16 clampI16(i64 v) { return static_cast<i16>(std::clamp<i64>(v, SHRT_MIN, SHRT_MAX)); }

i32 itemDropBurnRate(u16 id) {
	if (id >= 1 && id < ITEM_ID_FIRST) return fireBurnRate(static_cast<u8>(id));
	if (id >= ITEM_ID_FIRST && id < ITEM_ID_END) return itemGetFireDamage(id);
	return 1;
}

static i32 itemDropFireHealth(u16 id) {
	if (id >= 1 && id < ITEM_ID_END) return itemGetFireHealth(id);
	return 1;
}

static bool fireInCell(u32 f, u16 x, u16 y, u16 z) {
	return f < fireCount && fireList[f].x == x && fireList[f].y == y && fireList[f].z == z;
}

// The fire burning in the cell: the hinted one when it still sits there, else the first of the cell's
// being list; -1 when none.
static i32 itemDropFindFire(itemDrop *d, u16 x, u16 y, u16 z) {
	if (fireInCell(d->fireIndex, x, y, z)) return d->fireIndex;
	const beingList *bl = beingListGet(x, y, z);
	for (const beingListEntry *e = bl ? bl->first : nullptr; e != nullptr; e = e->next) {
		for (being b : e->ID) {
			if (b == 0) break;
			if (beingType(b) != BEING_FIRE || !fireInCell(beingID(b), x, y, z)) continue;
			d->fireIndex = static_cast<u16>(beingID(b));
			return static_cast<i32>(beingID(b));
		}
	}
	return -1;
}

void itemDropUpdateFire(u32 i) {
	if (i >= itemDropCount) return;
	itemDrop *d = &itemDropList[i];
	if (d->ent == nullptr || !(d->ent->pos.y >= 0.f)) return;
	const vec p    = d->ent->pos;
	const u16 id   = d->itm.ID;
	const i32 amt  = d->itm.amount;
	const i32 rate = itemDropBurnRate(id);
	// Fires burn in cells of the world only: a drop outside it finds none and lights none.
	const bool inside = inWorld(p);
	const u16 x = inside ? static_cast<u16>(p.x) : 0, y = inside ? static_cast<u16>(p.y) : 0,
	          z = inside ? static_cast<u16>(p.z) : 0;
	const i32 f = inside ? itemDropFindFire(d, x, y, z) : -1;
	if (f >= 0) {
		fire *F            = &fireList[f];
		const i32 need     = rate * amt;
		const i32 consume  = std::min<i32>(F->oxygen, need);
		F->oxygen          = clampI16(F->oxygen - consume);
		d->burnTicks       = clampI16(d->burnTicks + consume);
		F->strength        = clampI16(F->strength + consume - amt);
	} else if (inside && d->burnTicks > 0 && itemDropFireNew != nullptr) {
		itemDropFireNew(x, y, z, clampI16(std::min<i32>(d->burnTicks, rate * amt)));
	}
	if (d->burnTicks >= itemDropFireHealth(id) * amt) {
		if (d->ent != nullptr) lispCallFuncVII("item-burn-up", p, id, amt);
		if (i < itemDropCount) itemDropDel(i);
		addPriorityItemDrop(i);
		itemDropList[i].burnTicks = 0;
	}
}

// Up to four random partners; drop i goes into the first of the same id close enough. Stacks whose sum would
// not fit the 16-bit amount stay apart.
static bool itemDropTryMerge(u32 i) {
	itemDrop *d = &itemDropList[i];
	for (u32 t = 0; t < ITEM_DROP_MERGE_TRIES; t++) {
		const u32 j = rngNext() % itemDropCount;
		itemDrop *o = &itemDropList[j];
		if (j == i || o->ent == nullptr || o->itm.ID != d->itm.ID) continue;
		if (!(vecDist2(o->ent->pos, d->ent->pos) < ITEM_DROP_MERGE_DIST2)) continue;
		if (static_cast<i32>(o->itm.amount) + d->itm.amount > SHRT_MAX) continue;
		o->itm.amount     = static_cast<i16>(o->itm.amount + d->itm.amount);
		o->burnTicks      = clampI16(o->burnTicks + d->burnTicks);
		o->ent->vel       = vecAdd(o->ent->vel, d->ent->vel);
		o->ent->pos       = vecMulS(vecAdd(o->ent->pos, d->ent->pos), 0.5f);
		o->ent->curChungus = entityServerProbes.chungusAt(o->ent->pos);
		addPriorityItemDrop(j);   // its amount changed: the clients see the new stack at once
		itemDropDelQueued(i);
		return true;
	}
	return false;
}

// The six faces first, then the eight corners beside and above or below.
static constexpr int unstickMoves[14][3] = {
    {0, 1, 0},   {1, 0, 0},   {-1, 0, 0},  {0, 0, 1},  {0, 0, -1}, {0, -1, 0},  {-1, 1, -1},
    {-1, 1, 1},  {-1, -1, -1}, {-1, -1, 1}, {1, 1, -1}, {1, 1, 1},   {1, -1, -1}, {1, -1, 1},
};

// A cell outside the world (or too far out to name as an int) reads as air, as the world's reads do.
static bool cellSolid(float x, float y, float z) {
	if (!inWorld(vec{x, y, z})) return false;
	return worldGetB(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z)) != 0;
}

// A drop inside a solid block moves one block to the first free neighbour; false when all are solid.
static bool itemDropUnstick(u32 i) {
	entity *e = itemDropList[i].ent;
	if (!cellSolid(e->pos.x, e->pos.y, e->pos.z)) return true;
	for (const auto &m : unstickMoves) {
		const vec np = {e->pos.x + m[0], e->pos.y + m[1], e->pos.z + m[2]};
		if (cellSolid(np.x, np.y, np.z)) continue;
		e->pos        = np;
		e->curChungus = entityServerProbes.chungusAt(np);
		addPriorityItemDrop(i);
		return true;
	}
	return false;
}

static void itemDropUpdate(u32 i) {
	itemDrop *d = &itemDropList[i];
	entityUpdate(d->ent);
	const u16 id = d->itm.ID;
	if (id >= ITEM_ID_FIRST && id < ITEM_ID_END) {
		const i32 mask = itemGetItemDropChance(id);
		if (mask != 0 && (rngNext() & static_cast<u32>(mask)) == 0) {
			lVal *r = lispCallFuncVII("item-drop-cb", d->ent->pos, id, d->itm.amount);
			// The script may have taken or replaced the drop.
			if (d->ent == nullptr || d->itm.ID != id) return;
			if (r != nullptr && r->type == LV_INT) d->itm.amount = clampI16(static_cast<i64>(d->itm.amount) + r->vInt);
		}
	}
	if (d->itm.amount < 0) {
		itemDropDelQueued(i);
		return;
	}
	if (itemDropTryMerge(i)) return;
	if (!itemDropUnstick(i) || d->ent->pos.y < 0.f) itemDropDelQueued(i);
}

void itemDropUpdateAll() {
	for (u32 i = itemDropCount; i-- > 0;) {
		if (i < itemDropCount && itemDropList[i].ent != nullptr) itemDropUpdate(i);
	}
	const u32 c = itemDropBurnCounter++;
	for (i64 i = static_cast<i64>(itemDropCount) - 1 - (c % 32); i >= 0; i -= 32) itemDropUpdateFire(static_cast<u32>(i));
}
