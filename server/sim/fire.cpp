// Server fire slots and their life. Fires have no free list: deleting moves the last fire into the hole,
// so both fires' being-list entries are redone. Strengths are worked out in 32 bits and clamped to the
// 16-bit field, so no addition from a client or the pass ever wraps.
#include "server/sim/fire.h"

#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/messages.h"
#include "common/game/rng.h"
#include "common/game/weather.h"
#include "server/net/sendbuf.h"
#include "server/sim/being.h"
#include "server/sim/explode.h"
#include "server/world/bigchungus.h"

#include <algorithm>
#include <cstring>

i32 windFireOffX = 0, windFireOffY = 0, windFireOffZ = 0;
u32 fireUpdateCounter = 0;

static i16 fireClamp(i32 v) { return static_cast<i16>(std::clamp<i32>(v, INT16_MIN, INT16_MAX)); }

u32 fireNewSlot() {
	if (fireCount < FIRE_MAX) return fireCount++;
	const u32 i = rngNext() & (FIRE_MAX - 1);
	// The overwritten fire's entry would otherwise point a being list at the new fire's cell.
	if (fireList[i].bl != nullptr) beingListDel(fireList[i].bl, beingNew(BEING_FIRE, i));
	fireList[i].bl = nullptr;
	return i;
}

void fireDel(u32 i) {
	if (i >= fireCount) return;
	const u32 last = fireCount - 1;
	if (fireList[i].bl != nullptr) beingListDel(fireList[i].bl, beingNew(BEING_FIRE, i));
	if (i != last && fireList[last].bl != nullptr) beingListDel(fireList[last].bl, beingNew(BEING_FIRE, last));
	fireList[i] = fireList[last];
	memset(&fireList[last], 0, sizeof(fire));
	fireCount--;
	fireList[i].bl = nullptr;
	if (i != last) fireList[i].bl = beingListUpdate(nullptr, beingNew(BEING_FIRE, i));
}

// Slot i with the current count, whatever it holds: past the count it tells clients the slot is gone.
static void fireSendSlot(u32 i) {
	if (i >= FIRE_MAX) return;
	const fire &f = fireList[i];
	const msgFireUpdate m{static_cast<u16>(i), static_cast<u16>(fireCount), f.x, f.y, f.z, f.strength};
	serverSendMsg(-1, m);
}

void fireSendUpdateTo(int c, u32 i) {
	if (i >= fireCount || i >= FIRE_MAX) return;
	const fire &f = fireList[i];
	const msgFireUpdate m{static_cast<u16>(i), static_cast<u16>(fireCount), f.x, f.y, f.z, f.strength};
	serverSendMsg(c < 0 ? -1 : c, m);
}

void fireSendUpdate(u32 i) { fireSendUpdateTo(-1, i); }

i32 fireBurnRate(u8 b) {
	if (b == 0) return 1;
	if (b == BLOCK_GRASS || b == BLOCK_COAL) return 4;
	const i32 cat = blocks[b].category;
	if (cat == BLOCK_CAT_WOOD) return 4;
	if (cat == BLOCK_CAT_LEAVES) return 6;
	return 1;
}

i32 fireAt(int x, int y, int z) {
	if (x < 0 || x > 65535 || y < 0 || y > 32767 || z < 0 || z > 65535) return -1;
	const beingList *l = beingListGet(static_cast<u16>(x), static_cast<u16>(y), static_cast<u16>(z));
	if (l == nullptr) return -1;
	for (const beingListEntry *e = l->first; e != nullptr; e = e->next) {
		for (u32 k = 0; k < BEING_LIST_ENTRY_IDS; k++) {
			const being b = e->ID[k];
			if (beingType(b) != BEING_FIRE || beingID(b) >= fireCount) continue;
			const fire &f = fireList[beingID(b)];
			if (f.x == x && f.y == y && f.z == z) return static_cast<i32>(beingID(b));
		}
	}
	return -1;
}

void fireNew(u16 x, u16 y, u16 z, i32 s) {
	if (y >= 32768) return;
	i32 i = fireAt(x, y, z);
	if (i < 0) {
		i       = static_cast<i32>(fireNewSlot());
		fire &f = fireList[i];
		f.x = x, f.y = y, f.z = z;
		f.strength = 0;
		f.blockDmg = 0;
		f.oxygen   = 8;
		f.bl       = beingListUpdate(nullptr, beingNew(BEING_FIRE, static_cast<u32>(i)));
	}
	fire &f       = fireList[i];
	const i32 old = f.strength;
	f.strength    = fireClamp(std::max(old, std::min(old + s, FIRE_ADD_CAP)));
	fireSendUpdate(static_cast<u32>(i));
}

static i32 windOffset(float v) { return v > 0.0001f ? 1 : v < -0.0001f ? -1 : 0; }

// One spread target around fire f: offsets in -o..r-1-o per axis (x, y, z drawn in that order) plus the
// wind; half of the targets below the fire are pulled up to its level. False when y' is above the world.
static bool fireTarget(const fire &f, u32 r, i32 o, u16 *tx, u16 *ty, u16 *tz) {
	const i32 ox = static_cast<i32>(rngNext() % r) - o;
	const i32 oy = static_cast<i32>(rngNext() % r) - o;
	const i32 oz = static_cast<i32>(rngNext() % r) - o;
	u16 y        = static_cast<u16>(f.y + windFireOffY + oy);
	if (y < f.y && (rngNext() & 1) == 1) y = f.y;
	if (y >= 32768) return false;
	*tx = static_cast<u16>(f.x + windFireOffX + ox);
	*ty = y;
	*tz = static_cast<u16>(f.z + windFireOffZ + oz);
	return true;
}

void fireSpread(u32 i) {
	if (i >= fireCount) return;
	fire &f = fireList[i];
	u16 x, y, z;
	const i32 tries = f.strength >> 7;
	for (i32 t = 0; t < tries; t++) {
		if ((rngNext() & 31) != 0) continue;
		u32 r = 3;
		i32 o = 1;
		if (f.strength >= 256 && (rngNext() & 7) == 0) r = 5, o = 2;
		if (!fireTarget(f, r, o, &x, &y, &z)) continue;
		if (worldGetB(x, y, z) == 0) continue;
		fireNew(x, y, z, 8);
		f.strength = fireClamp(f.strength - 8);
	}
	if (f.strength < 0) return;
	const i32 leafTries = (f.strength >> 6) + 1;
	for (i32 t = 0; t < leafTries; t++) {
		if ((rngNext() & 31) != 0) continue;
		const u32 draw = rngNext();
		u32 r          = 3;
		i32 o          = 1;
		if (f.strength >= 32) {
			if ((draw & 7) != 0) r = 5, o = 2;
			else if (f.strength > 255) r = 7, o = 3;
		}
		if (!fireTarget(f, r, o, &x, &y, &z)) continue;
		if (blocks[worldGetB(x, y, z)].category != BLOCK_CAT_LEAVES) continue;
		fireNew(x, y, z, 8);
		f.strength = fireClamp(f.strength - 8);
	}
}

// Cells of the 3 x 3 x 3 cube around the fire that give it air: air blocks, missing chunks and the
// outside of the world.
static i32 fireAirAround(const fire &f) {
	i32 air = 0;
	for (int dx = -1; dx <= 1; dx++)
		for (int dy = -1; dy <= 1; dy++)
			for (int dz = -1; dz <= 1; dz++) air += worldGetB(f.x + dx, f.y + dy, f.z + dz) == 0;
	return air;
}

// The block in the fire's cell is consumed: grass and its kin burn down to dirt, everything else to air.
static void fireBurnBlock(const fire &f, u8 b) {
	const msgMineBlock m{f.x, f.y, f.z, b, 1};
	serverSendMsg(-1, m);
	const bool toDirt = b == BLOCK_GRASS || b == BLOCK_ROOTS || b == BLOCK_DRY_GRASS;
	bigchungusSetB(f.x, f.y, f.z, toDirt ? BLOCK_DIRT : 0);
}

static vec fireExplosionAt(const fire &f, float spread) {
	const float ux = rngFloat() - 0.5f;
	const float uy = rngFloat() - 0.5f;
	const float uz = rngFloat() - 0.5f;
	return vecAdd(vec{float(f.x), float(f.y), float(f.z)}, vecMulS(vec{ux, uy, uz}, spread));
}

// Updates fire i; false when it burnt out and was deleted.
static bool fireUpdate(u32 i) {
	fire &f    = fireList[i];
	i32 s      = f.strength - 2;
	if (s >= 1) {
		const i32 air  = fireAirAround(f);
		const u8 b     = f.y >= 32768 ? 0 : worldGetB(f.x, f.y, f.z);
		const i32 burn = std::min<i32>(f.oxygen, fireBurnRate(b));
		s              = std::min(s + burn, FIRE_STRENGTH_CAP + 1) - 1;
		f.oxygen       = fireClamp(std::min(64, f.oxygen - burn + air));
		f.strength     = fireClamp(s);
		if (s >= 1) {
			if (b == 0) {
				f.blockDmg = 0;
				fireSpread(i);
			} else {
				const i32 health = blocks[b].fireHealth;
				f.blockDmg       = fireClamp(std::min(f.blockDmg + burn, health));
				if (f.blockDmg >= health) {
					fireBurnBlock(f, b);
					f.blockDmg = 0;
				}
			}
			if (f.strength > 8192) {
				f.strength = fireClamp(f.strength - 1024);
				explode(fireExplosionAt(f, 8.f), 0.5f, 0);
			} else if (f.strength > 2048) {
				f.strength = fireClamp(f.strength - 512);
				explode(fireExplosionAt(f, 6.f), 0.3f, 0);
			}
			fireSpread(i);
			return true;
		}
	}
	fireDel(i);
	fireSendSlot(fireCount);   // the emptied last slot
	fireSendUpdate(i);         // the fire moved into slot i
	return false;
}

void fireUpdateAll() {
	windFireOffX = windOffset(windVel.x);
	windFireOffY = windOffset(windVel.y);
	windFireOffZ = windOffset(windVel.z);
	for (u32 i = fireUpdateCounter & 31; i < fireCount; i += 32) fireUpdate(i);
	fireUpdateCounter++;
}
