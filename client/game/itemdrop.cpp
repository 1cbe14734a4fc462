// The client's item drops: slots written by the server's updates, animated between them, and pick-up
// requests for the drops the player stands beside.
#include "client/game/itemdrop.h"

#include "client/game/entity.h"
#include "client/game/player.h"
#include "client/game/throwable.h"
#include "client/game/world.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/gamenatives.h"
#include "common/game/profiler.h"
#include "common/game/rng.h"

#include <cmath>

// Drops live in slots numbered by the server. An update sets the count and fills or clears one
// slot; the tick's pass then turns and bobs each drop's entity and asks for those near the own
// player. Dropping and picking up only send messages through these hooks, so the list itself
// changes when the server answers.
itemDropServicesT itemDropServices;

void itemDropClientReset() {
	itemDropListReset();
	throwableListReset();
	grenadeListReset();
	throwableClientReset();
	// The hooks go too, so they must be set again after a reset before anything is sent or smokes.
	itemDropServices = {};
}

void itemDropClientInstall() { gameNativeServices.itemDropNewP = itemDropNewP; }

void itemDropNewP(vec pos, item itm) {
	if (itemIsEmpty(itm)) return;
	msgItemDropNew m{};
	m.pos          = netVecOf(pos);
	// Each axis gets 0 to 0.03, never a negative speed.
	const float vx = rngFloat() * 0.03f;
	const float vy = rngFloat() * 0.03f;
	const float vz = rngFloat() * 0.03f;
	m.vel          = {vx, vy, vz};
	m.itm          = {itm.ID, itm.amount};
	if (itemDropServices.sendItemDropNew) itemDropServices.sendItemDropNew(m);
}

// The slot stays in the list, empty and still counted, so the indices of the other drops keep
// matching the server's.
static void itemDropClear(itemDrop *d) {
	entityFree(d->ent);
	d->ent = nullptr;
	d->itm = {0, 0};
}

bool itemDropChungusHolds(const chungus *c, vec p) {
	// The range is tested before the casts, which cut towards zero: -0.5 would otherwise count as
	// cell 0. NaN fails these tests as well.
	return p.x >= 0.f && p.y >= 0.f && p.z >= 0.f && p.x < 65536.f && p.y < 65536.f && p.z < 65536.f &&
	       (int)p.x / 256 == c->x && (int)p.y / 256 == c->y && (int)p.z / 256 == c->z;
}

void itemDropDelChungus(const chungus *c) {
	for (u32 i = itemDropCount; i-- > 0;) {
		itemDrop *d = &itemDropList[i];
		if (!itemIsEmpty(d->itm) && d->ent != nullptr && itemDropChungusHolds(c, d->ent->pos)) itemDropClear(d);
	}
}

static bool finiteVec(netVec v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void itemDropUpdateFromServer(const msgItemDropUpdate &m) {
	for (u32 i = m.count; i < itemDropCount; i++) itemDropClear(&itemDropList[i]);
	itemDropCount = m.count;
	if (m.index >= m.count) return;
	itemDrop *d = &itemDropList[m.index];
	d->itm      = {m.itm.ID, m.itm.amount};
	if (m.itm.ID == 0 || m.itm.amount == 0 || !finiteVec(m.pos) || !finiteVec(m.vel)) {
		itemDropClear(d);
		return;
	}
	if (d->ent == nullptr) {
		d->ent = entityNew(vecOfNet(m.pos), vecZero());
		if (d->ent == nullptr) {
			d->itm = {0, 0};
			return;
		}
		// A random phase keeps drops that appear together from bobbing in step. Later updates
		// leave the phase and the pick-up mark alone, so the motion runs on and no second request
		// goes out.
		d->animTicks = static_cast<u16>(rngNext() & 1023);
		d->player    = -1;
	}
	d->ent->pos  = vecOfNet(m.pos);
	d->ent->vel  = vecOfNet(m.vel);
	d->ent->mesh = itemGetMesh(d->itm);
}

static constexpr float ITEM_DROP_ASK_DIST2    = 2.25f;   // closer than 1.5 blocks: ask for it
static constexpr float ITEM_DROP_FORGET_DIST2 = 4.f;     // beyond 2 blocks: may ask again

void itemDropUpdateAll() {
	static const u32 pi = profGetIndex("itemDropUpdateAll");
	profStart(pi);
	for (u32 i = 0; i < itemDropCount; i++) {
		itemDrop *d = &itemDropList[i];
		d->animTicks++;
		entity *e = d->ent;
		if (e == nullptr) continue;
		const float t = d->animTicks;
		e->rot        = {t * 0.25f, std::cos(t * 0.010416667f) * 24.f, 0.f};
		// The height swings between 0.0375 and 0.1625.
		e->yoff       = std::cos(t * 0.0052083335f) * 0.0625f + 0.1f;
		if (player == nullptr || playerID < 0) continue;
		const vec dp  = vecSub(player->pos, e->pos);
		const float q = vecDot(dp, dp);
		// d->player marks a drop already asked for. The gap between 1.5 and 2 blocks stops a
		// player at the edge from asking every tick; to ask again he must first go beyond 2
		// blocks.
		if (d->player == playerID) {
			if (q > ITEM_DROP_FORGET_DIST2) d->player = -1;
		} else if (q < ITEM_DROP_ASK_DIST2) {
			if (itemDropServices.sendItemDropPickup) itemDropServices.sendItemDropPickup(msgItemDropPickup{static_cast<u16>(i)});
			d->player = static_cast<i16>(playerID);
		}
	}
	profStop(pi);
}
