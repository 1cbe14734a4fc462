// The server natives: their table in registration order, the calling player, argument conversion, and the
// embedded server script.
#include "server/app/servernatives.h"

#include "common/game/animal.h"
#include "common/game/being.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/item.h"
#include "common/game/itemdrop.h"
#include "common/game/messages.h"
#include "common/game/projectile.h"
#include "common/game/rain.h"
#include "common/game/weather.h"
#include "common/script/eval.h"
#include "common/script/natives.h"
#include "common/script/reader.h"
#include "common/script/root.h"
#include "embedded/srvscript.h"
#include "server/app/mainloop.h"
#include "server/net/chat.h"
#include "server/net/client.h"
#include "server/net/sendbuf.h"
#include "server/sim/animal.h"
#include "server/sim/mining.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

// Arguments ----------------------------------------------------------------------------------------------

// Evaluates up to max arguments in c, in order; absent ones are nil.
static void nativeArgs(lClosure *c, lVal *args, lVal **out, int max) {
	// Every slot is filled first, so a caller can read all max entries and test each against null,
	// whatever the length of the list.
	for (int i = 0; i < max; i++) out[i] = nullptr;
	int k = 0;
	lCycle cyc;
	// Arguments past max are not evaluated, so their side effects do not happen either. An
	// argument that evaluates to nil looks the same as an absent one.
	for (lVal *n = args; lIsPair(n) && k < max && !cyc.seen(n); n = n->vList.cdr) out[k++] = lEval(c, n->vList.car);
}

// Evaluates arguments while they give integers, at most max; returns how many did. The first argument of
// another type ends the list: it and everything after it count as missing (and are not evaluated).
static int nativeInts(lClosure *c, lVal *args, i32 *out, int max) {
	int k = 0;
	lCycle cyc;
	for (lVal *n = args; lIsPair(n) && k < max && !cyc.seen(n); n = n->vList.cdr) {
		const lVal *v = lEval(c, n->vList.car);
		// Only a true integer goes on: a float ends the list too. With the values 3, 1.5 and 7 the
		// result is 1, and the 7 is not moved up into the place of the 1.5.
		if (v == nullptr || v->type != LV_INT) break;
		out[k++] = v->vInt;
	}
	// Entries of out from k on are left unwritten, so callers must test this count before they
	// read an entry.
	return k;
}

// Null counts as not a number, so absent arguments can be tested without a check of their own.
// Callers convert with lCastToInt, so natives using this test accept floats where those built on
// nativeInts do not.
static bool nativeIsNumber(const lVal *v) { return v && (v->type == LV_INT || v->type == LV_FLOAT); }
static bool nativeIsVec(const lVal *v) { return v && v->type == LV_VEC; }
// The value must already have passed nativeIsVec: the record is read without a check.
static vec nativeVec(const lVal *v) {
	const lVec *p = lVecOf(v);
	return {p->x, p->y, p->z};
}

// The block a position vector names: its truncated components (NaN as 0).
struct blockPos {
	int x, y, z;
};
// Truncation goes toward zero, so -0.5 names block 0 just as 0.5 does. A native that must refuse
// negative positions therefore tests the float component, not the result of this.
static blockPos nativeBlockPos(const lVal *v) {
	const vec p = nativeVec(v);
	return {lFloatToInt(p.x), lFloatToInt(p.y), lFloatToInt(p.z)};
}

// A size or radius from a script, held to what one call may edit.
static int nativeEditExtent(i32 v, i32 max) { return std::min(v, max); }

// Copies the bytes into out and returns the value itself, so a native can hand its argument back
// as its result. Null means not a string. A record without a buffer leaves out as it was, which is
// why callers pass a fresh, empty string.
static lVal *nativeString(const lVal *v, std::string *out) {
	if (v == nullptr || v->type != LV_STRING) return nullptr;
	const lString *s = lStringOf(v);
	// The record may point into text it does not own, so the bytes are bounded by bufEnd, not by a NUL.
	if (s->buf) out->assign(s->buf, static_cast<size_t>(s->bufEnd - s->buf));
	return const_cast<lVal *>(v);
}

// Players ------------------------------------------------------------------------------------------------

// pid as the calling closure sees it, or -1.
static i32 nativePid(lClosure *c) {
	// The lookup symbol is built on the stack, so asking for pid takes no value from the script
	// pool. In a connection's closure the name was bound to the slot by serverClosureNew.
	lVal sym{};
	sym.type = LV_SYM;
	lSymName(sym.vSym, "pid");
	const lVal *v = lResolveSym(lClosureIndex(c), &sym);
	return v && v->type == LV_INT ? v->vInt : -1;
}

// A player argument counts when it is a number whose integer value is at least 0; otherwise pid does.
static i32 nativePlayerArg(lClosure *c, const lVal *v) {
	// A negative number is treated like a missing argument: -1 as the player means the caller, not
	// an error.
	if (nativeIsNumber(v) && lCastToInt(v) >= 0) return lCastToInt(v);
	return nativePid(c);
}

// The character of a slot below the client count that is playing, or null.
static character *nativePlayer(i32 p) {
	// The sign is tested before the casts, since -1 as an unsigned number would be huge. The -1
	// that nativePid gives when there is no pid ends here as null, so natives called outside a
	// connection do nothing to any player.
	if (p < 0 || static_cast<u32>(p) >= clientCount || static_cast<u32>(p) >= CLIENT_MAX) return nullptr;
	const client &cl = clients[p];
	// The slot may be in use by a connection that is not playing yet, and a playing one may still
	// have no character; both give null, so callers need only this one test.
	return cl.state == CS_PLAYING ? cl.character : nullptr;
}

// The most of one item a command hands out: the stack size for item types, 99 for anything else.
static i16 nativeItemAmount(i32 id, i32 amount) {
	// Only the upper side is limited by the item; negative amounts pass down to INT16_MIN, so the
	// narrowing to i16 cannot wrap. An amount of 500 for an id outside the item types becomes 99,
	// while -5 stays -5.
	const i32 cap = id >= ITEM_ID_FIRST && id < ITEM_ID_END ? std::min<i32>(itemGetStackSize((u16)id), INT16_MAX) : 99;
	return static_cast<i16>(std::clamp<i32>(amount, INT16_MIN, cap));
}

// Sends the whole inventory, not a single slot. With null items the zeroed message still carries
// the full slot count, so it describes every slot as ID 0 and amount 0; the clear natives rely on
// that.
static void nativeSendInventory(i32 p, const item *items) {
	msgCharacterSetInventory m{};
	m.count = CHAR_INVENTORY_SLOTS;
	if (items) {
		for (u32 i = 0; i < CHAR_INVENTORY_SLOTS; i++) m.inventory[i] = {items[i].ID, items[i].amount};
	}
	serverSendMsg(p, m);
}

// The equipment counterpart of nativeSendInventory, with the same meaning of null: every slot is
// sent as empty.
static void nativeSendEquipment(i32 p, const item *items) {
	msgCharacterSetEquipment m{};
	m.count = CHAR_EQUIPMENT_SLOTS;
	if (items) {
		for (u32 i = 0; i < CHAR_EQUIPMENT_SLOTS; i++) m.equipment[i] = {items[i].ID, items[i].amount};
	}
	serverSendMsg(p, m);
}

static lVal *svlnfPlayerPos(lClosure *c, lVal *) {
	// There is no player argument here: the position is that of the caller's pid, and nil when
	// that slot is not playing.
	const character *ch = nativePlayer(nativePid(c));
	return ch ? lValVec(ch->pos.x, ch->pos.y, ch->pos.z) : nullptr;
}

static lVal *svlnfGive(lClosure *c, lVal *args) {
	lVal *a[3];
	nativeArgs(c, args, a, 3);
	if (!nativeIsNumber(a[0])) return nullptr;
	const i32 id = lCastToInt(a[0]);
	const i32 p  = nativePlayerArg(c, a[2]);
	if (!nativePlayer(p)) return nullptr;
	// Only a pickup message goes to the player; the inventory the server holds for the character
	// is not changed here.
	msgPlayerPickupItem m{};
	m.itm = {static_cast<u16>(id), nativeItemAmount(id, nativeIsNumber(a[1]) ? lCastToInt(a[1]) : 0)};
	serverSendMsg(p, m);
	return nullptr;
}

// clear-inv! and clear-eq!: the player's copy is emptied, the server's is left as it is.
static lVal *svlnfClearInv(lClosure *c, lVal *args) {
	i32 a[1];
	// Just an integer selects another player here. A float, unlike in give!, counts as missing and
	// the caller's own inventory is cleared.
	const i32 p = nativeInts(c, args, a, 1) == 1 && a[0] >= 0 ? a[0] : nativePid(c);
	if (nativePlayer(p)) nativeSendInventory(p, nullptr);
	return nullptr;
}

static lVal *svlnfClearEq(lClosure *c, lVal *args) {
	i32 a[1];
	const i32 p = nativeInts(c, args, a, 1) == 1 && a[0] >= 0 ? a[0] : nativePid(c);
	if (nativePlayer(p)) nativeSendEquipment(p, nullptr);
	return nullptr;
}

// (slot id &amount &player) over slots 0..count-1 of the list; returns the character changed, or null.
static character *nativeSetSlot(lClosure *c, lVal *args, u32 count, bool equipment, i32 *player) {
	// Missing trailing arguments take their defaults by count. With the values 3 and 20 alone, n
	// is 2: slot 3 gets id 20, amount 1, for the caller. A missing slot becomes -1, which the
	// range test below refuses.
	i32 a[4];
	const int n   = nativeInts(c, args, a, 4);
	const i32 slot = n > 0 ? a[0] : -1;
	const i32 id   = n > 1 ? a[1] : 0xFFFF;
	const i32 amt  = n > 2 ? a[2] : 1;
	*player        = n > 3 && a[3] >= 0 ? a[3] : nativePid(c);
	// The player number is written before any return, so callers may leave their variable
	// uninitialised and use it after a non-null result.
	character *ch  = nativePlayer(*player);
	if (!ch || slot < 0 || static_cast<u32>(slot) >= count) return nullptr;
	item *items = equipment ? ch->equipment : ch->inventory;
	// The server's own record is changed first; the callers then send the complete list from it,
	// so the player receives what the server now holds.
	items[slot] = item{static_cast<u16>(id), nativeItemAmount(id, amt)};
	return ch;
}

static lVal *svlnfSetInv(lClosure *c, lVal *args) {
	i32 p;
	if (const character *ch = nativeSetSlot(c, args, CHAR_INVENTORY_SLOTS, false, &p)) nativeSendInventory(p, ch->inventory);
	return nullptr;
}

static lVal *svlnfSetEq(lClosure *c, lVal *args) {
	i32 p;
	if (const character *ch = nativeSetSlot(c, args, CHAR_EQUIPMENT_SLOTS, true, &p)) nativeSendEquipment(p, ch->equipment);
	return nullptr;
}

static lVal *svlnfPlayerDmg(lClosure *c, lVal *args) {
	lVal *a[2];
	nativeArgs(c, args, a, 2);
	// Any value that is not a number, nil included, means the default of 4, so nil can be passed
	// to name a player without choosing an amount.
	const i32 amount = nativeIsNumber(a[0]) ? lCastToInt(a[0]) : 4;
	const i32 p      = nativePlayerArg(c, a[1]);
	if (!nativePlayer(p)) return nullptr;
	msgBeingDamage m{};
	// Clamped before narrowing: 40000 becomes 32767, where a bare cast would wrap to -25536. The
	// character's health is not changed here; the damage goes out as a message to that player.
	m.damage    = static_cast<i16>(std::clamp<i32>(amount, INT16_MIN, INT16_MAX));
	m.cause     = CAUSE_COMMAND;
	m.knockback = 16;   // a strength of 1.0 in sixteenths
	m.target    = beingNew(BEING_CHARACTER, static_cast<u32>(p));
	m.culprit   = 0xFFFFFFFFu;
	m.pos       = {0.f, 0.f, 0.f};
	serverSendMsg(p, m);
	return nullptr;
}

static lVal *svlnfTp(lClosure *c, lVal *args) {
	lVal *a[2];
	nativeArgs(c, args, a, 2);
	if (!nativeIsVec(a[0])) return nullptr;
	const vec pos = nativeVec(a[0]);
	// Written as a negated range so that NaN is refused too: every comparison with NaN is false,
	// which makes the whole test fail. The upper bounds are exclusive, and y has half the range of
	// x and z.
	if (!(pos.x >= 0.f && pos.x < 65536.f && pos.y >= 0.f && pos.y < 32768.f && pos.z >= 0.f && pos.z < 65536.f)) return nullptr;
	const i32 p          = a[1] && a[1]->type == LV_INT && a[1]->vInt >= 0 ? a[1]->vInt : nativePid(c);
	const character *ch = nativePlayer(p);
	if (!ch) return nullptr;
	msgPlayerPos m{};
	m.pos = netVecOf(pos);
	// The message carries a rotation as well as a position, so the one the server last held is
	// sent along; a zeroed field would describe another view direction.
	m.rot = netVecOf(ch->rot);
	serverSendMsg(p, m);
	return nullptr;
}

// Counters -----------------------------------------------------------------------------------------------

static lVal *svlnfAnimalCount(lClosure *, lVal *) { return lValInt(static_cast<i32>(animalCount)); }
static lVal *svlnfFireCount(lClosure *, lVal *) { return lValInt(static_cast<i32>(fireCount)); }
static lVal *svlnfMiningCount(lClosure *, lVal *) { return lValInt(static_cast<i32>(blockMiningCount)); }
static lVal *svlnfItemDropCount(lClosure *, lVal *) { return lValInt(static_cast<i32>(itemDropCount)); }
static lVal *svlnfEntityCount(lClosure *, lVal *) { return lValInt(static_cast<i32>(entityCount)); }
// chungusCount includes records that are free again, so these are subtracted: 10 records with 3
// free give 7.
static lVal *svlnfChungusCount(lClosure *, lVal *) { return lValInt(static_cast<i32>(chungusCount - chungusFreeCount)); }
static lVal *svlnfRainCount(lClosure *, lVal *) { return lValInt(static_cast<i32>(rainCount)); }

// World --------------------------------------------------------------------------------------------------

static lVal *svlnfSetB(lClosure *c, lVal *args) {
	lVal *a[2];
	nativeArgs(c, args, a, 2);
	const i32 b        = a[1] ? lCastToInt(a[1]) : 0;
	const blockPos pos = nativeIsVec(a[0]) ? nativeBlockPos(a[0]) : blockPos{255, 255, 255};
	// The block is stored as the low byte while the whole number is returned: 257 stores 1 and
	// returns 257.
	bigchungusSetB(pos.x, pos.y, pos.z, static_cast<u8>(b));
	return lValInt(b);
}

// Only what is in memory: the chungus's free timer is refreshed, nothing is made.
static lVal *svlnfTryB(lClosure *c, lVal *args) {
	lVal *a[1];
	nativeArgs(c, args, a, 1);
	if (!nativeIsVec(a[0])) return lValInt(0);
	const blockPos p = nativeBlockPos(a[0]);
	chungus *ch      = bigchungusChungusAt(vec{float(p.x), float(p.y), float(p.z)});
	if (ch == nullptr) return lValInt(0);
	// Stamping the current time makes the chungus count as just used, which puts off its
	// unloading.
	ch->freeTimer    = freeTime;
	// A chungus is 16 chunks along each axis and a chunk 16 blocks. For x = 300, 300 >> 4 is 18
	// and & 15 leaves chunk 2; 300 & 15 leaves block 12 in it. A chunk that is not there reads as
	// 0.
	const chunk *chk = ch->chunks[(p.x >> 4) & 15][(p.y >> 4) & 15][(p.z >> 4) & 15];
	return lValInt(chk ? chk->data[p.x & 15][p.y & 15][p.z & 15] : 0);
}

static lVal *svlnfGetB(lClosure *c, lVal *args) {
	lVal *a[1];
	nativeArgs(c, args, a, 1);
	if (!nativeIsVec(a[0])) return lValInt(0);
	const blockPos p = nativeBlockPos(a[0]);
	// Unlike tryb, this is not limited to what is in memory, so one read can cost a piece of world
	// generation.
	return lValInt(worldGetB(p.x, p.y, p.z));
}

static lVal *svlnfBox(lClosure *c, lVal *args) {
	lVal *a[3];
	nativeArgs(c, args, a, 3);
	if (!nativeIsVec(a[0]) || !nativeIsVec(a[1])) return nullptr;
	const blockPos p  = nativeBlockPos(a[0]);
	const blockPos sz = nativeBlockPos(a[1]);
	// x is tested as a float because -0.5 would already have become block 0 in p. The sizes are
	// tested here because nativeEditExtent limits them from above only.
	if (nativeVec(a[0]).x < 0.f || sz.x <= 0 || sz.y <= 0 || sz.z <= 0) return nullptr;
	const u8 b  = static_cast<u8>(a[2] ? lCastToInt(a[2]) : 0);
	const int w = nativeEditExtent(sz.x, SERVER_NATIVES_EDIT_MAX);
	const int h = nativeEditExtent(sz.y, SERVER_NATIVES_EDIT_MAX);
	const int d = nativeEditExtent(sz.z, SERVER_NATIVES_EDIT_MAX);
	for (int x = 0; x < w; x++) {
		for (int y = 0; y < h; y++) {
			// The position is the lowest corner and the far edge is exclusive: x = 10 with width 3
			// sets 10, 11 and 12. The work grows with the product of the three extents, hence the
			// cap on each.
			for (int z = 0; z < d; z++) bigchungusSetB(p.x + x, p.y + y, p.z + z, b);
		}
	}
	return nullptr;
}

static lVal *svlnfSphere(lClosure *c, lVal *args) {
	lVal *a[3];
	nativeArgs(c, args, a, 3);
	if (!nativeIsVec(a[0])) return nullptr;
	const blockPos p = nativeBlockPos(a[0]);
	// The radius is held to half the box limit because a sphere reaches out to both sides of its
	// centre.
	const int n      = nativeEditExtent(nativeIsNumber(a[1]) ? lCastToInt(a[1]) : 1, SERVER_NATIVES_EDIT_MAX / 2);
	const i32 b      = a[2] ? lCastToInt(a[2]) : 0;
	for (int i = -n; i <= n; i++) {
		for (int j = -n; j <= n; j++) {
			for (int k = -n; k <= n; k++) {
				// The comparison is strict, so the surface at exactly n is left out. Radius 1 sets
				// the centre alone, radius 2 the 27 blocks around and including it (the corners
				// have 3 < 4), and radius 0 or less sets nothing.
				if (i * i + j * j + k * k < n * n) bigchungusSetB(p.x + i, p.y + j, p.z + k, static_cast<u8>(b));
			}
		}
	}
	return lValInt(b);
}

static lVal *svlnfMBox(lClosure *c, lVal *args) {
	lVal *a[2];
	nativeArgs(c, args, a, 2);
	if (!nativeIsVec(a[0]) || !nativeIsVec(a[1])) return nullptr;
	const blockPos p  = nativeBlockPos(a[0]);
	const blockPos sz = nativeBlockPos(a[1]);
	// The same cap per axis as in box, applied before the call, so that one script call cannot ask
	// for an unlimited amount of mining.
	worldBoxMine(p.x, p.y, p.z, nativeEditExtent(sz.x, SERVER_NATIVES_EDIT_MAX), nativeEditExtent(sz.y, SERVER_NATIVES_EDIT_MAX),
	             nativeEditExtent(sz.z, SERVER_NATIVES_EDIT_MAX));
	return lValBool(1);
}

static lVal *svlnfMSphere(lClosure *c, lVal *args) {
	lVal *a[2];
	nativeArgs(c, args, a, 2);
	const blockPos p = nativeIsVec(a[0]) ? nativeBlockPos(a[0]) : blockPos{-1, -1, -1};
	const int r      = nativeEditExtent(nativeIsNumber(a[1]) ? lCastToInt(a[1]) : 4, SERVER_NATIVES_EDIT_MAX / 2);
	bigchungusBoxMineSphere(p.x, p.y, p.z, r);
	return lValBool(1);
}

static lVal *svlnfLoadShed(lClosure *, lVal *) {
	chungusFreeOldChungi(100);
	// Half is taken once, before the loop, so deletions cannot move the end of the loop. With 101
	// animals the slots 0 to 49 are visited; type 0 marks a free slot and is passed over, so fewer
	// may go.
	const u32 half = animalCount / 2;
	for (u32 i = 0; i < half; i++) {
		if (animalList[i].type != 0) animalDel(i);
	}
	return nullptr;
}

static lVal *svlnfChunkInfo(lClosure *c, lVal *args) {
	lVal *a[1];
	nativeArgs(c, args, a, 1);
	if (!nativeIsVec(a[0]) || nativeVec(a[0]).x < 0.f) return nullptr;
	const blockPos p = nativeBlockPos(a[0]);
	// A position without a chunk gives nil rather than a description.
	const chunk *chk = bigchungusChunkAt(p.x, p.y, p.z);
	if (chk == nullptr) return nullptr;
	// The longest line is 59 characters: 21 of fixed text, three numbers of up to 10 digits and 8
	// hex digits. A field added to the format needs this sum done again.
	char buf[96];
	snprintf(buf, sizeof buf, "[%u:%u:%u] clientsUpdated: %x", chk->x, chk->y, chk->z, chk->clientsUpdated);
	return lValString(buf);
}

static lVal *svlnfChungusInfo(lClosure *c, lVal *args) {
	lVal *a[1];
	nativeArgs(c, args, a, 1);
	if (!nativeIsVec(a[0]) || nativeVec(a[0]).x < 0.f) return nullptr;
	const blockPos p    = nativeBlockPos(a[0]);
	const chungus *chg = bigchungusChungusAt(vec{float(p.x), float(p.y), float(p.z)});
	if (chg == nullptr) return nullptr;
	char buf[160];
	// The casts match the %ll formats whatever type the 64-bit fields have on the platform. The
	// longest line is 139 characters, which fits the buffer with its NUL.
	snprintf(buf, sizeof buf, "[%u:%u:%u] clientsUpdated: %llx | clientsSubscribed: %llx | freeTimer: %llu", chg->x, chg->y,
	         chg->z, (unsigned long long)chg->clientsUpdated, (unsigned long long)chg->clientsSubscribed,
	         (unsigned long long)chg->freeTimer);
	return lValString(buf);
}

// Animals ------------------------------------------------------------------------------------------------

static lVal *svlnfAnimalNew(lClosure *c, lVal *args) {
	lVal *a[3];
	nativeArgs(c, args, a, 3);
	if (!nativeIsVec(a[0])) return nullptr;
	const vec pos = nativeVec(a[0]);
	// The negated form refuses NaN as well as negative values.
	if (!(pos.x >= 0.f)) return nullptr;
	// The cap bounds what one call can create; zero or a negative amount makes the loop below run
	// not at all.
	const i32 amount = std::min(nativeIsNumber(a[1]) ? lCastToInt(a[1]) : 1, SERVER_NATIVES_ANIMAL_MAX);
	const i32 type   = nativeIsNumber(a[2]) ? lCastToInt(a[2]) : 1;
	// The record keeps its type in a byte where 0 marks a free slot: anything else would take a slot
	// that then reads as free.
	if (type < 1 || type > 255) return nullptr;
	for (i32 i = 0; i < amount; i++) animalNew(pos, static_cast<u32>(type), -1);
	return nullptr;
}

// Limits the upper side only: 200 becomes 127. The callers have already refused anything below -1,
// so the cast cannot wrap.
static i8 nativeI8(i32 v) { return static_cast<i8>(std::min(v, 127)); }

static lVal *svlnfAnimalSet(lClosure *c, lVal *args) {
	lVal *a[6];
	nativeArgs(c, args, a, 6);
	if (!a[0] || a[0]->type != LV_INT || a[0]->vInt < 0) return nullptr;
	const u32 i = static_cast<u32>(a[0]->vInt);
	// The index must lie within both the count and the table, and the record must be in use: type
	// 0 marks a free slot, which is not to be written to.
	if (i >= animalCount || i >= ANIMAL_MAX || animalList[i].type == 0) return nullptr;
	animal *an  = &animalList[i];
	// A field is written only when its argument is an integer of at least the given minimum;
	// others keep their value. So nil skips a field: with the arguments 5, nil and 10, only the
	// sleepy field of animal 5 changes.
	auto given  = [&](int k, i32 min) { return a[k] && a[k]->type == LV_INT && a[k]->vInt >= min; };
	if (given(1, 0)) an->hunger = nativeI8(a[1]->vInt);
	if (given(2, 0)) an->sleepy = nativeI8(a[2]->vInt);
	// The only field that takes -1; the minimum of the others is 0.
	if (given(3, -1)) an->pregnancy = nativeI8(a[3]->vInt);
	if (given(4, 0)) an->state = static_cast<u8>(std::min(a[4]->vInt, 255));
	if (given(5, 0)) an->health = nativeI8(a[5]->vInt);
	return nullptr;
}

// Time, messages and control -----------------------------------------------------------------------------

// The time of day a text such as "8:00" names: hours from the first digit on, minutes after the first colon
// (spaces skipped), within the first 32 characters. False without a colon.
static bool nativeParseTime(const std::string &s, u32 *tod) {
	const size_t len = std::min<size_t>(s.size(), 32);
	// Stops at the first character that is not a digit, and gives 0 when there is none at i or i
	// is already at the end, so "8:" means 8:00.
	auto number      = [&](size_t i) {
        u32 v = 0;
        for (; i < len && s[i] >= '0' && s[i] <= '9'; i++) v = v * 10 + u32(s[i] - '0');
        return v;
	};
	size_t first = 0;
	while (first < len && !(s[first] >= '0' && s[first] <= '9')) first++;
	size_t colon = 0;
	while (colon < len && s[colon] != ':') colon++;
	// tod is left unwritten in this case, so the caller may use it only after a true result.
	if (colon >= len) return false;
	size_t m = colon + 1;
	while (m < len && s[m] == ' ') m++;
	// Wrapping products keep the low 20 bits right, as 2^32 is a multiple of a day.
	*tod = (number(first) * 43690u + (number(m) % 60u) * 728u) & 0xFFFFFu;
	return true;
}

static lVal *svlnfTime(lClosure *c, lVal *args) {
	lVal *a[1];
	nativeArgs(c, args, a, 1);
	// Without an argument, or with nil, the native only reads the clock and sends nothing.
	if (a[0]) {
		std::string text;
		u32 tod;
		if (nativeString(a[0], &text)) {
			// A time of day replaces the low 20 bits only; the higher bits, which count whole
			// days, are kept. A text without a colon changes nothing, yet the current time is
			// still sent below.
			if (nativeParseTime(text, &tod)) gameTime = (gameTime & ~0xFFFFFu) | tod;
		} else {
			// Any value that is not a string replaces the whole of gameTime, days included.
			gameTime = static_cast<u32>(lCastToInt(a[0]));
		}
		msgSetTime m{};
		m.gameTime = gameTime;
		serverSendMsg(-1, m);
	}
	const u32 t = gameTime & 0xFFFFF;
	char buf[16];
	// The inverse of nativeParseTime. "8:30" was stored as 8 * 43690 + 30 * 728 = 371360; dividing
	// by 43690 gives hour 8, and 371360 / 728 = 510 minutes, which % 60 gives 30. The units of
	// both functions must change together.
	snprintf(buf, sizeof buf, "%2u:%02u", t / 43690, (t / 728) % 60);
	return lValString(buf);
}

static lVal *svlnfSendMessage(lClosure *c, lVal *args) {
	lVal *a[1];
	nativeArgs(c, args, a, 1);
	std::string text;
	// The argument is returned on success, so calls can be nested; anything but a string sends
	// nothing and gives nil.
	lVal *s = nativeString(a[0], &text);
	if (s) serverSendChatMsg(text.c_str());
	return s;
}

// Escaped like every line from outside: the text may come from any player's console.
static lVal *svlnfConsolePrint(lClosure *c, lVal *args) {
	lVal *a[1];
	nativeArgs(c, args, a, 1);
	std::string text;
	lVal *s = nativeString(a[0], &text);
	if (!s) return nullptr;
	// Room for each byte to grow to four characters, plus the closing NUL. The text is passed as a
	// C string, so a NUL inside it ends what is printed.
	std::string out(text.size() * 4 + 1, '\0');
	printf("%s\n", serverConsoleEscape(out.data(), out.size(), text.c_str()));
	return s;
}

static lVal *svlnfQuit(lClosure *, lVal *) {
	// Only sets the flag: the rest of the current pass still runs, and mainLoopRun leaves its loop
	// once that pass has returned.
	quit = 1;
	return nullptr;
}

// Registration -------------------------------------------------------------------------------------------

// The order of this table is the order scripts and the console list the names.
static const lNativeSpec serverNativeTable[] = {
	{"animal-count", "()", "Returns animal count", svlnfAnimalCount},
	{"fire-count", "()", "Returns fire count", svlnfFireCount},
	{"mining-count", "()", "Returns block mining count", svlnfMiningCount},
	{"item-drop-count", "()", "Returns item drop count", svlnfItemDropCount},
	{"entity-count", "()", "Returns entity count", svlnfEntityCount},
	{"chungus-count", "()", "Returns chungus count", svlnfChungusCount},
	{"rain-count", "()", "Returns amount of rain drops", svlnfRainCount},
	{"setb!", "(pos b)", "Sets block at pos to b", svlnfSetB},
	{"tryb", "(pos)", "Tries and gets block type at pos", svlnfTryB},
	{"getb!", "(pos)", "Gets block type at pos, might trigger worldgen", svlnfGetB},
	{"box", "(pos size &b)", "Sets every block in the box at pos with size to &b=1", svlnfBox},
	{"sphere", "(pos r &b)", "Sets every block in the sphere at pos with radius r to &b=1", svlnfSphere},
	{"mbox", "(pos size)", "Mines every block in the box at pos with size", svlnfMBox},
	{"msphere", "(pos r)", "Mines every block in the sphere at pos with radius r", svlnfMSphere},
	{"load-shed!", "()", "Load shedding, mostly unloading chungi", svlnfLoadShed},
	{"chunk-info", "(pos)", "Returns a description of the chunk at pos", svlnfChunkInfo},
	{"chungus-info", "(pos)", "Returns a description of the chungus at pos", svlnfChungusInfo},
	{"player-pos", "()", "Returns player pos vector", svlnfPlayerPos},
	{"give!", "(id &amount &player)", "Gives &player=pid &amount=1 of item id", svlnfGive},
	{"clear-inv!", "(&player)", "Clears the inventory of &player=pid", svlnfClearInv},
	{"set-inv!", "(slot id &amount &player)", "Sets inventory slot of &player=pid to &amount=1 id items", svlnfSetInv},
	{"clear-eq!", "(&player)", "Clears the equipment of &player=pid", svlnfClearEq},
	{"set-eq!", "(slot id &amount &player)", "Sets inventory slot of &player=pid to &amount=1 id items", svlnfSetEq},
	{"player-dmg", "(&amount &player)", "Damages &player=pid by &amount=4 points", svlnfPlayerDmg},
	{"tp", "(pos)", "Teleports to pos", svlnfTp},
	{"animal-new", "(pos &type &amount)", "Creates &amount=1 new animals of &type=1 at pos", svlnfAnimalNew},
	{"animal-set", "(i &hunger &sleepy &pregnancy &state &health)", "Sets the fields for animal i", svlnfAnimalSet},
	{"time", "(s)", "Sets the time to the time string s", svlnfTime},
	{"send-message", "(s)", "Send a chat message to everyone", svlnfSendMessage},
	{"console-print", "(s)", "Prints something to stdout", svlnfConsolePrint},
	{"quit!", "()", "Cleanly shuts down the server", svlnfQuit},
};
// A native added to or removed from the table must change this number too, so an accidental loss
// of an entry stops the build.
static_assert(std::size(serverNativeTable) == 31);

void serverNativesAdd(lClosure *root) {
	// Registers in table order. The table is static, so its name, argument and doc strings last as
	// long as the program.
	for (const lNativeSpec &s : serverNativeTable) lAddNativeFunc(root, s.name, s.args, s.doc, s.fn);
}

// Only a pointer goes on to the evaluator, with no length, so the embedded data must carry its own
// terminating NUL.
const char *serverNativesScriptText() { return reinterpret_cast<const char *>(srvscript_server_lum_data); }

// The text is static: the reader's string records may point into it.
void serverNativesEvalScript(lClosure *root) { lispEvalScript(root, serverNativesScriptText()); }
