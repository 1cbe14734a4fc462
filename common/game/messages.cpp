// Builders and readers of every message: payload fields at their offsets, little-endian, unused bytes 0;
// readers refuse short payloads and out-of-pool indices before a handler can act on them.
#include "common/game/messages.h"

#include "common/game/packetWire.h"

#include <cstdio>
#include <cstring>

namespace {

// Header and a zeroed payload of len bytes; null when out cannot hold them.
uint8_t *begin(std::span<uint8_t> out, uint8_t type, uint32_t len) {
	// The sum is done in size_t so that a large len cannot wrap around and pass the test. Nothing
	// is written when the buffer is too small.
	if (out.size() < 4 + static_cast<size_t>(len)) return nullptr;
	wirePutU32(out.data(), packetHeader(type, len));
	// Builders write only their fields and rely on this for the rest: gaps between fields, padding
	// at the end and the bytes after a text all go out as 0 and never carry old buffer contents.
	memset(out.data() + 4, 0, len);
	return out.data() + 4;
}

// Names the receiving side, not the sender: a packet on its way to the client is logged as [CLI].
const char *side(const packet &p) { return p.dir == PACKET_TO_CLIENT ? "[CLI]" : "[SRV]"; }

// Readers with a fixed layout call this before touching p.data, since their offsets are valid only
// up to len. A longer payload is accepted and its extra bytes are ignored. A refusal is counted
// per message type and logged.
bool need(const packet &p, uint32_t len) {
	if (p.len >= len) return true;
	networkShortCount[p.type]++;
	fprintf(stderr, "%s %s[%u] too short: %u of %u bytes, skipped\n", side(p), networkGetMessageName(p.type), p.type,
	        p.len, len);
	return false;
}

// The caller works out ok from fields it has already stored, so on false the message struct is
// filled in but must not be used. what names the offending field in the log.
bool inRange(const packet &p, bool ok, const char *what) {
	if (ok) return true;
	networkRangeCount[p.type]++;
	fprintf(stderr, "%s %s[%u] %s out of range, ignored\n", side(p), networkGetMessageName(p.type), p.type, what);
	return false;
}

// Both beings have to pass. Messages that carry a single being give 0 as the second.
bool beingsInRange(const packet &p, uint32_t a, uint32_t b) {
	return inRange(p, networkBeingInRange(a) && networkBeingInRange(b), "being");
}

void putVec(uint8_t *d, netVec v) {
	wirePutF32(d, v.x);
	wirePutF32(d + 4, v.y);
	wirePutF32(d + 8, v.z);
}
netVec getVec(const uint8_t *s) { return {wireGetF32(s), wireGetF32(s + 4), wireGetF32(s + 8)}; }

// An item takes 4 bytes: the id, then the amount as its two's complement bits, so an amount of -1
// travels as 0xFFFF and getItem casts it back to -1.
void putItem(uint8_t *d, netItem i) {
	wirePutU16(d, i.ID);
	wirePutU16(d + 2, static_cast<uint16_t>(i.amount));
}
netItem getItem(const uint8_t *s) { return {wireGetU16(s), static_cast<int16_t>(wireGetU16(s + 2))}; }

int16_t getI16(const uint8_t *s) { return static_cast<int16_t>(wireGetU16(s)); }
void putI16(uint8_t *d, int16_t v) { wirePutU16(d, static_cast<uint16_t>(v)); }

// Copies at most cap - 1 bytes of src up to its first NUL and zero-fills the rest of dst.
void textIn(char *dst, size_t cap, const uint8_t *src, size_t srcLen) {
	// cap has to be at least 1, otherwise cap - 1 wraps around. Leaving one byte out is what
	// guarantees the final NUL.
	const size_t limit = srcLen < cap - 1 ? srcLen : cap - 1;
	// The search is skipped for an empty source, so src is not touched when there is nothing to
	// read.
	const void *nul    = limit ? memchr(src, 0, limit) : nullptr;
	const size_t n     = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - src) : limit;
	if (n) memcpy(dst, src, n);
	// With cap 8 and the six bytes "hi", NUL, "xyz", limit is 6 and n is 2, so "hi" is copied and
	// the other six bytes become 0; the "xyz" after the NUL is dropped.
	memset(dst + n, 0, cap - n);
}

// Stops at max even when the text has no NUL before it, so a completely filled array is not read
// past its end.
size_t textLen(const char *s, size_t max) { return strnlen(s, max); }

// A value-initialised message. Readers of variable-length messages assign it first, so that
// whatever the payload does not cover is zero and not left from an earlier use of the struct.
template <class T> T fresh() { return T{}; }

} // namespace

// ---- no payload ----

size_t msgBuildEmpty(std::span<uint8_t> out, uint8_t type) { return begin(out, type, 0) ? 4 : 0; }

// The message argument has no content to send; its type alone selects the overload and with it the
// message number. The result is 4, the bare header, or 0 when out is too small.
size_t msgBuild(std::span<uint8_t> out, const msgKeepalive &) { return msgBuildEmpty(out, MSG_KEEPALIVE); }
// There is nothing to check or store, so the read succeeds whatever the length, and the struct
// stays untouched.
bool msgRead(const packet &, msgKeepalive *) { return true; }
size_t msgBuild(std::span<uint8_t> out, const msgPingPong &) { return msgBuildEmpty(out, MSG_PING_PONG); }
bool msgRead(const packet &, msgPingPong *) { return true; }
size_t msgBuild(std::span<uint8_t> out, const msgRequestSpawnPos &) {
	return msgBuildEmpty(out, MSG_REQUEST_SPAWN_POS);
}
bool msgRead(const packet &, msgRequestSpawnPos *) { return true; }

// ---- connection, players, world and chat ----

size_t msgBuild(std::span<uint8_t> out, const msgGoodbye &m) {
	const size_t n     = textLen(m.reason, NET_GOODBYE_TEXT_MAX);
	// Room for the text and its NUL, rounded up to a multiple of 4: "bye" gives (3 + 4) & ~3 = 4
	// and "full" gives (4 + 4) & ~3 = 8. An empty reason sends no payload at all.
	const uint32_t len = n ? static_cast<uint32_t>((n + 1 + 3) & ~size_t(3)) : 0;
	uint8_t *d         = begin(out, MSG_GOODBYE, len);
	// Here as in the other builders, 0 means that out was too small and nothing was built;
	// otherwise the result counts the 4 header bytes too.
	if (!d) return 0;
	memcpy(d, m.reason, n);
	return 4 + len;
}
bool msgRead(const packet &p, msgGoodbye *m) {
	*m = fresh<msgGoodbye>();
	// No minimum length is asked for, because a missing payload is the valid form of an empty
	// reason.
	textIn(m->reason, sizeof(m->reason), p.data, p.len);
	return true;
}

// Three vectors of 12 bytes make the payload of 36; with the header the message is 40 bytes long.
size_t msgBuild(std::span<uint8_t> out, const msgPlayerPos &m) {
	uint8_t *d = begin(out, MSG_PLAYER_POS, 36);
	if (!d) return 0;
	putVec(d, m.pos);
	putVec(d + 12, m.rot);
	putVec(d + 24, m.vel);
	return 40;
}
bool msgRead(const packet &p, msgPlayerPos *m) {
	if (!need(p, 36)) return false;
	m->pos = getVec(p.data);
	m->rot = getVec(p.data + 12);
	m->vel = getVec(p.data + 24);
	return true;
}

// Shared by the three messages that carry only a chungus position. They are separate types derived
// from msgChungusPos, so overloading picks the message number while the layout is written once.
// The fourth payload byte is unused and stays 0.
static size_t buildChungusPos(std::span<uint8_t> out, uint8_t type, const msgChungusPos &m) {
	uint8_t *d = begin(out, type, 4);
	if (!d) return 0;
	d[0] = m.x;
	d[1] = m.y;
	d[2] = m.z;
	return 8;
}
static bool readChungusPos(const packet &p, msgChungusPos *m) {
	// Asks for all 4 bytes although only 3 are read, matching the length the builder sends.
	if (!need(p, 4)) return false;
	m->x = p.data[0];
	m->y = p.data[1];
	m->z = p.data[2];
	return true;
}
size_t msgBuild(std::span<uint8_t> out, const msgRequestChungus &m) {
	return buildChungusPos(out, MSG_REQUEST_CHUNGUS, m);
}
bool msgRead(const packet &p, msgRequestChungus *m) { return readChungusPos(p, m); }
size_t msgBuild(std::span<uint8_t> out, const msgSetChungusLoaded &m) {
	return buildChungusPos(out, MSG_SET_CHUNGUS_LOADED, m);
}
bool msgRead(const packet &p, msgSetChungusLoaded *m) { return readChungusPos(p, m); }
size_t msgBuild(std::span<uint8_t> out, const msgChungusUnsubPlayer &m) {
	return buildChungusPos(out, MSG_CHUNGUS_UNSUB_PLAYER, m);
}
bool msgRead(const packet &p, msgChungusUnsubPlayer *m) { return readChungusPos(p, m); }

// Four u16 fields fill the 8 bytes. The block id has 16 bits here, unlike in msgMineBlock.
size_t msgBuild(std::span<uint8_t> out, const msgPlaceBlock &m) {
	uint8_t *d = begin(out, MSG_PLACE_BLOCK, 8);
	if (!d) return 0;
	wirePutU16(d, m.x);
	wirePutU16(d + 2, m.y);
	wirePutU16(d + 4, m.z);
	wirePutU16(d + 6, m.block);
	return 12;
}
bool msgRead(const packet &p, msgPlaceBlock *m) {
	if (!need(p, 8)) return false;
	m->x     = wireGetU16(p.data);
	m->y     = wireGetU16(p.data + 2);
	m->z     = wireGetU16(p.data + 4);
	m->block = wireGetU16(p.data + 6);
	return true;
}

size_t msgBuild(std::span<uint8_t> out, const msgMineBlock &m) {
	uint8_t *d = begin(out, MSG_MINE_BLOCK, 8);
	if (!d) return 0;
	wirePutU16(d, m.x);
	wirePutU16(d + 2, m.y);
	wirePutU16(d + 4, m.z);
	// Block and cause take one byte each and share the two bytes that hold the block id in
	// msgPlaceBlock, so the two layouts are not interchangeable even though both are 8 bytes long.
	d[6] = m.block;
	d[7] = m.cause;
	return 12;
}
bool msgRead(const packet &p, msgMineBlock *m) {
	// Only the length is checked in this reader; the coordinates, block and cause reach the
	// handler as they were sent.
	if (!need(p, 8)) return false;
	m->x     = wireGetU16(p.data);
	m->y     = wireGetU16(p.data + 2);
	m->z     = wireGetU16(p.data + 4);
	m->block = p.data[6];
	m->cause = p.data[7];
	return true;
}

size_t msgBuild(std::span<uint8_t> out, const msgBlockMiningUpdate &m) {
	uint8_t *d = begin(out, MSG_BLOCK_MINING_UPDATE, 12);
	if (!d) return 0;
	wirePutU16(d, m.x);
	wirePutU16(d + 2, m.y);
	wirePutU16(d + 4, m.z);
	// The damage is signed and goes through putI16 and getI16, so a negative value survives the
	// trip.
	putI16(d + 6, m.damage);
	wirePutU16(d + 8, m.index);
	wirePutU16(d + 10, m.count);
	return 16;
}
bool msgRead(const packet &p, msgBlockMiningUpdate *m) {
	if (!need(p, 12)) return false;
	m->x      = wireGetU16(p.data);
	m->y      = wireGetU16(p.data + 2);
	m->z      = wireGetU16(p.data + 4);
	m->damage = getI16(p.data + 6);
	m->index  = wireGetU16(p.data + 8);
	m->count  = wireGetU16(p.data + 10);
	// index names an entry and has to stay below the pool size, while count is a number of entries
	// and may equal it. The other pool updates follow the same rule.
	return inRange(p, m->index < NET_BLOCK_MINING_MAX && m->count <= NET_BLOCK_MINING_MAX, "index or count");
}

size_t msgBuild(std::span<uint8_t> out, const msgSetTime &m) {
	uint8_t *d = begin(out, MSG_SET_TIME, 4);
	if (!d) return 0;
	wirePutU32(d, m.gameTime);
	return 8;
}
bool msgRead(const packet &p, msgSetTime *m) {
	if (!need(p, 4)) return false;
	m->gameTime = wireGetU32(p.data);
	return true;
}

// Velocity comes first and rotation second, the reverse of their order in msgPlayerPos.
size_t msgBuild(std::span<uint8_t> out, const msgPlayerMoveDelta &m) {
	uint8_t *d = begin(out, MSG_PLAYER_MOVE_DELTA, 24);
	if (!d) return 0;
	putVec(d, m.vel);
	putVec(d + 12, m.rot);
	return 28;
}
bool msgRead(const packet &p, msgPlayerMoveDelta *m) {
	if (!need(p, 24)) return false;
	m->vel = getVec(p.data);
	m->rot = getVec(p.data + 12);
	return true;
}

// The fields both forms of charaterUpdate share, at 0 to 55 (56 to 59 unused).
template <class T> static void putCharacterCommon(uint8_t *d, const T &m, uint16_t at48) {
	// at48 is the one field whose meaning depends on the direction: the active slot on the way to
	// the server, the id of the active item on the way to the client. The caller therefore passes
	// it in separately.
	putVec(d, m.pos);
	wirePutF32(d + 12, m.rot[0]);
	wirePutF32(d + 16, m.rot[1]);
	wirePutF32(d + 20, m.yoff);
	putVec(d + 24, m.vel);
	wirePutU32(d + 36, m.flags);
	wirePutU16(d + 40, m.miningTarget[0]);
	wirePutU16(d + 42, m.miningTarget[1]);
	wirePutU16(d + 44, m.miningTarget[2]);
	putI16(d + 46, m.hp);
	wirePutU16(d + 48, at48);
	wirePutU16(d + 50, m.animationIndex);
	wirePutU16(d + 52, m.animationTicksLeft);
	wirePutU16(d + 54, m.animationTicksMax);
}
// Reads the offsets putCharacterCommon writes and returns the u16 at 48 instead of storing it,
// since the two message types keep it in different members. Callers must have checked for at least
// 56 bytes.
template <class T> static uint16_t getCharacterCommon(const uint8_t *s, T *m) {
	m->pos                = getVec(s);
	m->rot[0]             = wireGetF32(s + 12);
	m->rot[1]             = wireGetF32(s + 16);
	m->yoff               = wireGetF32(s + 20);
	m->vel                = getVec(s + 24);
	m->flags              = wireGetU32(s + 36);
	m->miningTarget[0]    = wireGetU16(s + 40);
	m->miningTarget[1]    = wireGetU16(s + 42);
	m->miningTarget[2]    = wireGetU16(s + 44);
	m->hp                 = getI16(s + 46);
	m->animationIndex     = wireGetU16(s + 50);
	m->animationTicksLeft = wireGetU16(s + 52);
	m->animationTicksMax  = wireGetU16(s + 54);
	return wireGetU16(s + 48);
}

size_t msgBuild(std::span<uint8_t> out, const msgCharacterUpdateToServer &m) {
	// The hook position is sent only while the hook is out: 60 bytes without it, 60 + 12 = 72 with
	// it. No flag for it is written here; the length itself tells the reader.
	const uint32_t len = m.hookOut ? 72 : 60;
	uint8_t *d         = begin(out, MSG_CHARACTER_UPDATE, len);
	if (!d) return 0;
	putCharacterCommon(d, m, m.activeItem);
	if (m.hookOut) putVec(d + 60, m.hookPos);
	return 4 + len;
}
bool msgRead(const packet &p, msgCharacterUpdateToServer *m) {
	if (!need(p, 60)) return false;
	m->activeItem = getCharacterCommon(p.data, m);
	// Inferred from the length, so a payload of 60 to 71 bytes counts as having no hook.
	m->hookOut    = p.len >= 72;
	// Set in both cases, so a struct that is used again does not keep the hook position of an
	// earlier message.
	m->hookPos    = m->hookOut ? getVec(p.data + 60) : netVec{0, 0, 0};
	return inRange(p, m->activeItem < NET_INVENTORY_SLOTS, "active slot");
}

size_t msgBuild(std::span<uint8_t> out, const msgCharacterUpdateToClient &m) {
	// The client also needs to know which character this is, so a 4-byte slot sits at 60 and moves
	// the hook to 64. The lengths are therefore 64 and 76 rather than 60 and 72.
	const uint32_t len = m.hookOut ? 76 : 64;
	uint8_t *d         = begin(out, MSG_CHARACTER_UPDATE, len);
	if (!d) return 0;
	putCharacterCommon(d, m, m.activeItemID);
	wirePutU32(d + 60, m.slot);
	if (m.hookOut) putVec(d + 64, m.hookPos);
	return 4 + len;
}
bool msgRead(const packet &p, msgCharacterUpdateToClient *m) {
	if (!need(p, 64)) return false;
	m->activeItemID = getCharacterCommon(p.data, m);
	m->slot         = wireGetU32(p.data + 60);
	// Uses this direction's limit: 72 bytes mean a hook to the server but would be too short for
	// one here.
	m->hookOut      = p.len >= 76;
	m->hookPos      = m->hookOut ? getVec(p.data + 64) : netVec{0, 0, 0};
	// The slot arrives as a full u32 and is compared at that width, so a large value cannot be cut
	// down to a valid one first.
	return inRange(p, m->slot < NET_CLIENT_SLOTS, "slot");
}

size_t msgBuild(std::span<uint8_t> out, const msgCharacterName &m) {
	uint8_t *d = begin(out, MSG_CHARACTER_NAME, 36);
	if (!d) return 0;
	wirePutU16(d, m.slot);
	// Only the characters are copied. The bytes after them are still 0 from begin, and the payload
	// keeps its size of 36 whatever the length of the name.
	memcpy(d + 2, m.name, textLen(m.name, NET_NAME_MAX));
	return 40;
}
bool msgRead(const packet &p, msgCharacterName *m) {
	if (!need(p, 36)) return false;
	m->slot = wireGetU16(p.data);
	// Hands over the 32 bytes from offset 2; textIn stops at the first NUL and terminates the
	// result even if the sender filled all of them.
	textIn(m->name, sizeof(m->name), p.data + 2, 32);
	return inRange(p, m->slot < NET_CLIENT_SLOTS, "slot");
}

// Builds straight from a string, without a msgChat in between. The payload is 256 bytes for any
// text, and its first two bytes stay 0, so the text starts at the same offset as in msgDying.
size_t msgBuildChat(std::span<uint8_t> out, const char *text) {
	uint8_t *d = begin(out, MSG_CHAT, 256);
	if (!d) return 0;
	memcpy(d + 2, text, textLen(text, NET_CHAT_TEXT_MAX));
	return 260;
}
size_t msgBuild(std::span<uint8_t> out, const msgChat &m) { return msgBuildChat(out, m.text); }
bool msgRead(const packet &p, msgChat *m) {
	if (!need(p, 256)) return false;
	textIn(m->text, sizeof(m->text), p.data + 2, NET_CHAT_TEXT_MAX);
	return true;
}

size_t msgBuild(std::span<uint8_t> out, const msgDying &m) {
	uint8_t *d = begin(out, MSG_DYING, 256);
	if (!d) return 0;
	// The culprit takes the two bytes that chat leaves unused; text handling is otherwise the
	// same.
	wirePutU16(d, m.culprit);
	memcpy(d + 2, m.text, textLen(m.text, NET_CHAT_TEXT_MAX));
	return 260;
}
bool msgRead(const packet &p, msgDying *m) {
	if (!need(p, 256)) return false;
	// The culprit is passed on as read, without the range test that slots and beings get in other
	// messages.
	m->culprit = wireGetU16(p.data);
	textIn(m->text, sizeof(m->text), p.data + 2, NET_CHAT_TEXT_MAX);
	return true;
}

// The blocks come first and the chunk position after them: 4096 + 3 * 2 = 4102 bytes, with two
// unused bytes bringing the payload to 4104.
size_t msgBuild(std::span<uint8_t> out, const msgChunkData &m) {
	uint8_t *d = begin(out, MSG_CHUNK_DATA, 4104);
	if (!d) return 0;
	memcpy(d, m.blocks, 4096);
	wirePutU16(d + 4096, m.x);
	wirePutU16(d + 4098, m.y);
	wirePutU16(d + 4100, m.z);
	return 4108;
}
bool msgRead(const packet &p, msgChunkData *m) {
	// Has to come before the copy below, which reads 4096 bytes from the payload in one go.
	if (!need(p, 4104)) return false;
	memcpy(m->blocks, p.data, 4096);
	m->x = wireGetU16(p.data + 4096);
	m->y = wireGetU16(p.data + 4098);
	m->z = wireGetU16(p.data + 4100);
	return true;
}

size_t msgBuild(std::span<uint8_t> out, const msgSetPlayerCount &m) {
	uint8_t *d = begin(out, MSG_SET_PLAYER_COUNT, 4);
	if (!d) return 0;
	wirePutU16(d, m.count);
	wirePutU16(d + 2, m.leaving);
	return 8;
}
bool msgRead(const packet &p, msgSetPlayerCount *m) {
	if (!need(p, 4)) return false;
	m->count   = wireGetU16(p.data);
	m->leaving = wireGetU16(p.data + 2);
	// count may equal the number of slots when all are taken, but leaving is a slot index and has
	// to be below it.
	return inRange(p, m->count <= NET_CLIENT_SLOTS && m->leaving < NET_CLIENT_SLOTS, "count or slot");
}

size_t msgBuild(std::span<uint8_t> out, const msgCharacterSetData &m) {
	uint8_t *d = begin(out, MSG_CHARACTER_SET_DATA, 16);
	if (!d) return 0;
	putI16(d, m.hp);
	wirePutU16(d + 2, m.activeItem);
	wirePutU16(d + 4, m.slot);
	// Bytes 6 and 7 are skipped so that flags starts at a multiple of 4; the last four bytes of
	// the payload are unused as well.
	wirePutU32(d + 8, m.flags);
	return 20;
}
bool msgRead(const packet &p, msgCharacterSetData *m) {
	if (!need(p, 16)) return false;
	m->hp         = getI16(p.data);
	m->activeItem = wireGetU16(p.data + 2);
	m->slot       = wireGetU16(p.data + 4);
	m->flags      = wireGetU32(p.data + 8);
	// Two limits are checked under one label: slot picks a client, activeItem a place in its
	// inventory.
	return inRange(p, m->slot < NET_CLIENT_SLOTS && m->activeItem < NET_INVENTORY_SLOTS, "slot");
}

static size_t buildItems(std::span<uint8_t> out, uint8_t type, const netItem *items, uint32_t count, uint32_t max) {
	// Clamped before the length is worked out, so neither the header nor the loop goes beyond the
	// max items the arrays are meant for. Ten items give a payload of 40 and a result of 44.
	if (count > max) count = max;
	uint8_t *d = begin(out, type, count * 4);
	if (!d) return 0;
	for (uint32_t i = 0; i < count; i++) putItem(d + i * 4, items[i]);
	return 4 + count * 4;
}
static uint32_t readItems(const packet &p, netItem *items, uint32_t max) {
	// The number of items is not sent but follows from the length: 42 bytes hold 10 items and the
	// two left over are ignored. Items beyond max are dropped without a log entry.
	const uint32_t count = p.len / 4 < max ? p.len / 4 : max;
	for (uint32_t i = 0; i < count; i++) items[i] = getItem(p.data + i * 4);
	return count;
}
size_t msgBuild(std::span<uint8_t> out, const msgCharacterSetInventory &m) {
	return buildItems(out, MSG_CHARACTER_SET_INVENTORY, m.inventory, m.count, NET_INVENTORY_SLOTS);
}
bool msgRead(const packet &p, msgCharacterSetInventory *m) {
	*m       = fresh<msgCharacterSetInventory>();
	// The struct was cleared just before, so the slots after count read as empty items. An empty
	// payload is valid and gives count 0.
	m->count = readItems(p, m->inventory, NET_INVENTORY_SLOTS);
	return true;
}
size_t msgBuild(std::span<uint8_t> out, const msgCharacterSetEquipment &m) {
	return buildItems(out, MSG_CHARACTER_SET_EQUIPMENT, m.equipment, m.count, NET_EQUIPMENT_SLOTS);
}
bool msgRead(const packet &p, msgCharacterSetEquipment *m) {
	*m       = fresh<msgCharacterSetEquipment>();
	// Same scheme as the inventory, with the smaller message's own limit on the number of slots.
	m->count = readItems(p, m->equipment, NET_EQUIPMENT_SLOTS);
	return true;
}

// Three coordinates take 6 bytes; the last two of the 8 are padding but still count towards the
// length the reader demands.
size_t msgBuild(std::span<uint8_t> out, const msgDirtyChunk &m) {
	uint8_t *d = begin(out, MSG_DIRTY_CHUNK, 8);
	if (!d) return 0;
	wirePutU16(d, m.x);
	wirePutU16(d + 2, m.y);
	wirePutU16(d + 4, m.z);
	return 12;
}
bool msgRead(const packet &p, msgDirtyChunk *m) {
	if (!need(p, 8)) return false;
	m->x = wireGetU16(p.data);
	m->y = wireGetU16(p.data + 2);
	m->z = wireGetU16(p.data + 4);
	return true;
}

// The text's length with its id and NUL, rounded up to 4: a 5-character text makes 8 bytes.
size_t msgBuildLisp(std::span<uint8_t> out, uint8_t id, const char *text) {
	const size_t n     = textLen(text, NET_LISP_TEXT_MAX);
	// The + 2 covers the id and the NUL, the + 3 does the rounding: two characters give (2 + 5) &
	// ~3 = 4, three give (3 + 5) & ~3 = 8.
	const uint32_t len = static_cast<uint32_t>((n + 2 + 3) & ~size_t(3));
	uint8_t *d         = begin(out, MSG_LISP_SEXPR, len);
	if (!d) return 0;
	d[0] = id;
	memcpy(d + 1, text, n);
	return 4 + len;
}
size_t msgBuild(std::span<uint8_t> out, const msgLispSExpr &m) { return msgBuildLisp(out, m.id, m.text); }
bool msgRead(const packet &p, msgLispSExpr *m) {
	// The id is the only mandatory byte. This test also keeps p.len - 1 below from wrapping around
	// on an empty payload.
	if (!need(p, 1)) return false;
	m->id = p.data[0];
	textIn(m->text, sizeof(m->text), p.data + 1, p.len - 1);
	return true;
}

// ---- simulated objects and effects ----

static void putHit(uint8_t *d, int16_t damage, uint8_t cause, uint8_t knockback, uint32_t target, uint32_t culprit) {
	// The 12 bytes that msgBeingGotHit and msgBeingDamage have in common. getHit reads the same
	// offsets, so the two must change together.
	putI16(d, damage);
	d[2] = cause;
	d[3] = knockback;
	wirePutU32(d + 4, target);
	wirePutU32(d + 8, culprit);
}
template <class T> static void getHit(const uint8_t *s, T *m) {
	m->damage    = getI16(s);
	m->cause     = s[2];
	m->knockback = s[3];
	m->target    = wireGetU32(s + 4);
	m->culprit   = wireGetU32(s + 8);
}

size_t msgBuild(std::span<uint8_t> out, const msgBeingGotHit &m) {
	uint8_t *d = begin(out, MSG_BEING_GOT_HIT, 12);
	if (!d) return 0;
	putHit(d, m.damage, m.cause, m.knockback, m.target, m.culprit);
	return 16;
}
bool msgRead(const packet &p, msgBeingGotHit *m) {
	if (!need(p, 12)) return false;
	getHit(p.data, m);
	// The fields are filled before this test; the handler may use target and culprit only when it
	// returns true.
	return beingsInRange(p, m->target, m->culprit);
}

size_t msgBuild(std::span<uint8_t> out, const msgBeingDamage &m) {
	uint8_t *d = begin(out, MSG_BEING_DAMAGE, 24);
	if (!d) return 0;
	putHit(d, m.damage, m.cause, m.knockback, m.target, m.culprit);
	// The position follows the shared hit fields directly, which makes the payload 12 + 12 = 24.
	putVec(d + 12, m.pos);
	return 28;
}
bool msgRead(const packet &p, msgBeingDamage *m) {
	if (!need(p, 24)) return false;
	getHit(p.data, m);
	m->pos = getVec(p.data + 12);
	return beingsInRange(p, m->target, m->culprit);
}

size_t msgBuild(std::span<uint8_t> out, const msgItemDropNew &m) {
	uint8_t *d = begin(out, MSG_ITEM_DROP_NEW, 32);
	if (!d) return 0;
	putVec(d, m.pos);
	putVec(d + 12, m.vel);
	// Ends at byte 28; the other 4 of the 32 are unused and stay 0.
	putItem(d + 24, m.itm);
	return 36;
}
bool msgRead(const packet &p, msgItemDropNew *m) {
	if (!need(p, 32)) return false;
	m->pos = getVec(p.data);
	m->vel = getVec(p.data + 12);
	m->itm = getItem(p.data + 24);
	return true;
}

size_t msgBuild(std::span<uint8_t> out, const msgPlayerPickupItem &m) {
	uint8_t *d = begin(out, MSG_PLAYER_PICKUP_ITEM, 4);
	if (!d) return 0;
	putItem(d, m.itm);
	return 8;
}
bool msgRead(const packet &p, msgPlayerPickupItem *m) {
	if (!need(p, 4)) return false;
	m->itm = getItem(p.data);
	return true;
}

size_t msgBuild(std::span<uint8_t> out, const msgItemDropPickup &m) {
	// The payload is only 2 bytes and is not padded to a multiple of 4, so the whole message is 6
	// bytes long.
	uint8_t *d = begin(out, MSG_ITEM_DROP_PICKUP, 2);
	if (!d) return 0;
	wirePutU16(d, m.index);
	return 6;
}
bool msgRead(const packet &p, msgItemDropPickup *m) {
	if (!need(p, 2)) return false;
	m->index = wireGetU16(p.data);
	return inRange(p, m->index < NET_ITEM_DROP_MAX, "index");
}

size_t msgBuild(std::span<uint8_t> out, const msgItemDropUpdate &m) {
	uint8_t *d = begin(out, MSG_ITEM_DROP_UPDATE, 32);
	if (!d) return 0;
	wirePutU16(d, m.index);
	wirePutU16(d + 2, m.count);
	// The item sits between the two u16 fields and the vectors, so those start at 8: 4 + 4 + 12 +
	// 12 = 32.
	putItem(d + 4, m.itm);
	putVec(d + 8, m.pos);
	putVec(d + 20, m.vel);
	return 36;
}
bool msgRead(const packet &p, msgItemDropUpdate *m) {
	if (!need(p, 32)) return false;
	m->index = wireGetU16(p.data);
	m->count = wireGetU16(p.data + 2);
	m->itm   = getItem(p.data + 4);
	m->pos   = getVec(p.data + 8);
	m->vel   = getVec(p.data + 20);
	return inRange(p, m->index < NET_ITEM_DROP_MAX && m->count <= NET_ITEM_DROP_MAX, "index or count");
}

size_t msgBuild(std::span<uint8_t> out, const msgGrenadeNew &m) {
	uint8_t *d = begin(out, MSG_GRENADE_NEW, 36);
	if (!d) return 0;
	putVec(d, m.pos);
	putVec(d + 12, m.rot);
	wirePutF32(d + 24, m.strength);
	// The cluster count goes out as a 32-bit integer between two floats. The cast keeps its bits,
	// and the reader's cast back restores a negative count.
	wirePutU32(d + 28, static_cast<uint32_t>(m.clusterCount));
	wirePutF32(d + 32, m.clusterStrength);
	return 40;
}
bool msgRead(const packet &p, msgGrenadeNew *m) {
	if (!need(p, 36)) return false;
	m->pos             = getVec(p.data);
	m->rot             = getVec(p.data + 12);
	m->strength        = wireGetF32(p.data + 24);
	m->clusterCount    = static_cast<int32_t>(wireGetU32(p.data + 28));
	m->clusterStrength = wireGetF32(p.data + 32);
	return true;
}

size_t msgBuild(std::span<uint8_t> out, const msgGrenadeUpdate &m) {
	uint8_t *d = begin(out, MSG_GRENADE_UPDATE, 28);
	if (!d) return 0;
	wirePutU16(d, m.index);
	wirePutU16(d + 2, m.count);
	putVec(d + 4, m.pos);
	putVec(d + 16, m.vel);
	return 32;
}
bool msgRead(const packet &p, msgGrenadeUpdate *m) {
	if (!need(p, 28)) return false;
	m->index = wireGetU16(p.data);
	m->count = wireGetU16(p.data + 2);
	m->pos   = getVec(p.data + 4);
	m->vel   = getVec(p.data + 16);
	// Checked against the grenade limit, not the item-drop one; each pool message has to use the
	// constant of its own pool.
	return inRange(p, m->index < NET_GRENADE_MAX && m->count <= NET_GRENADE_MAX, "index or count");
}

size_t msgBuild(std::span<uint8_t> out, const msgExplode &m) {
	uint8_t *d = begin(out, MSG_EXPLODE, 16);
	if (!d) return 0;
	putVec(d, m.pos);
	// The strength has 16 bits without a fraction here, while msgGrenadeNew sends its strength as
	// a float.
	wirePutU16(d + 12, m.strength);
	wirePutU16(d + 14, m.style);
	return 20;
}
bool msgRead(const packet &p, msgExplode *m) {
	if (!need(p, 16)) return false;
	m->pos      = getVec(p.data);
	m->strength = wireGetU16(p.data + 12);
	m->style    = wireGetU16(p.data + 14);
	return true;
}

// One layout for two messages, the beam itself and its effect; the caller supplies the type
// number, as with buildChungusPos.
static size_t buildBeam(std::span<uint8_t> out, uint8_t type, const msgBeam &m) {
	uint8_t *d = begin(out, type, 32);
	if (!d) return 0;
	putVec(d, m.start);
	putVec(d + 12, m.end);
	wirePutF32(d + 24, m.size);
	wirePutF32(d + 28, m.damage);
	return 36;
}
static bool readBeam(const packet &p, msgBeam *m) {
	if (!need(p, 32)) return false;
	m->start  = getVec(p.data);
	m->end    = getVec(p.data + 12);
	m->size   = wireGetF32(p.data + 24);
	m->damage = wireGetF32(p.data + 28);
	return true;
}
size_t msgBuild(std::span<uint8_t> out, const msgBeamblast &m) { return buildBeam(out, MSG_BEAMBLAST, m); }
bool msgRead(const packet &p, msgBeamblast *m) { return readBeam(p, m); }
size_t msgBuild(std::span<uint8_t> out, const msgFxBeamBlaster &m) { return buildBeam(out, MSG_FX_BEAM_BLASTER, m); }
bool msgRead(const packet &p, msgFxBeamBlaster *m) { return readBeam(p, m); }

size_t msgBuild(std::span<uint8_t> out, const msgAnimalSync &m) {
	uint8_t *d = begin(out, MSG_ANIMAL_SYNC, 68);
	if (!d) return 0;
	d[0] = m.type;
	d[1] = m.flags;
	d[2] = m.state;
	// The five signed values from here on are stored as raw bytes; the reader casts each back to
	// int8_t, without which -1 would be read as 255.
	d[3] = static_cast<uint8_t>(m.age);
	d[4] = static_cast<uint8_t>(m.health);
	d[5] = static_cast<uint8_t>(m.hunger);
	d[6] = static_cast<uint8_t>(m.pregnancy);
	d[7] = static_cast<uint8_t>(m.sleepy);
	wirePutU16(d + 8, m.index);
	wirePutU16(d + 10, m.count);
	putVec(d + 12, m.pos);
	putVec(d + 24, m.vel);
	putVec(d + 36, m.gvel);
	wirePutF32(d + 48, m.rot[0]);
	wirePutF32(d + 52, m.rot[1]);
	wirePutF32(d + 56, m.grot[0]);
	wirePutF32(d + 60, m.grot[1]);
	// The last field, at 64: 8 single bytes, two u16, three vectors and four floats come before
	// it, 8 + 4 + 36 + 16 = 64.
	wirePutU32(d + 64, m.target);
	return 72;
}
bool msgRead(const packet &p, msgAnimalSync *m) {
	if (!need(p, 68)) return false;
	const uint8_t *s = p.data;
	m->type          = s[0];
	m->flags         = s[1];
	m->state         = s[2];
	m->age           = static_cast<int8_t>(s[3]);
	m->health        = static_cast<int8_t>(s[4]);
	m->hunger        = static_cast<int8_t>(s[5]);
	m->pregnancy     = static_cast<int8_t>(s[6]);
	m->sleepy        = static_cast<int8_t>(s[7]);
	m->index         = wireGetU16(s + 8);
	m->count         = wireGetU16(s + 10);
	m->pos           = getVec(s + 12);
	m->vel           = getVec(s + 24);
	m->gvel          = getVec(s + 36);
	m->rot[0]        = wireGetF32(s + 48);
	m->rot[1]        = wireGetF32(s + 52);
	m->grot[0]       = wireGetF32(s + 56);
	m->grot[1]       = wireGetF32(s + 60);
	m->target        = wireGetU32(s + 64);
	// The second test runs only if the first passes, so a message with both a bad index and a bad
	// target is counted and logged once.
	return inRange(p, m->index < NET_ANIMAL_MAX && m->count <= NET_ANIMAL_MAX, "index or count") &&
	       beingsInRange(p, m->target, 0);
}

size_t msgBuild(std::span<uint8_t> out, const msgFxAnimalDied &m) {
	uint8_t *d = begin(out, MSG_FX_ANIMAL_DIED, 20);
	if (!d) return 0;
	d[0] = m.type;
	d[1] = m.age;
	// Bytes 2 and 3 stay unused so that the position starts at 4.
	putVec(d + 4, m.pos);
	wirePutU32(d + 16, m.being);
	return 24;
}
bool msgRead(const packet &p, msgFxAnimalDied *m) {
	if (!need(p, 20)) return false;
	m->type  = p.data[0];
	m->age   = p.data[1];
	m->pos   = getVec(p.data + 4);
	m->being = wireGetU32(p.data + 16);
	return beingsInRange(p, m->being, 0);
}

size_t msgBuild(std::span<uint8_t> out, const msgRopeUpdate &m) {
	uint8_t *d = begin(out, MSG_ROPE_UPDATE, 16);
	if (!d) return 0;
	wirePutU16(d, m.index);
	wirePutU16(d + 2, m.flags);
	wirePutU32(d + 4, m.a);
	wirePutU32(d + 8, m.b);
	wirePutF32(d + 12, m.length);
	return 20;
}
bool msgRead(const packet &p, msgRopeUpdate *m) {
	if (!need(p, 16)) return false;
	m->index  = wireGetU16(p.data);
	m->flags  = wireGetU16(p.data + 2);
	m->a      = wireGetU32(p.data + 4);
	m->b      = wireGetU32(p.data + 8);
	m->length = wireGetF32(p.data + 12);
	// Both ends of the rope are beings and have to be in range, in addition to the rope's own
	// index.
	return inRange(p, m->index < NET_ROPE_MAX, "index") && beingsInRange(p, m->a, m->b);
}

size_t msgBuild(std::span<uint8_t> out, const msgProjectileUpdate &m) {
	uint8_t *d = begin(out, MSG_PROJECTILE_UPDATE, 40);
	if (!d) return 0;
	wirePutU16(d, m.index);
	wirePutU16(d + 2, m.style);
	putI16(d + 4, m.ttl);
	wirePutU32(d + 8, m.source);
	wirePutU32(d + 12, m.target);
	// Bytes 6 and 7, after ttl, are unused. The two beings end at 16 and the two vectors fill the
	// rest up to 40.
	putVec(d + 16, m.pos);
	putVec(d + 28, m.vel);
	return 44;
}
bool msgRead(const packet &p, msgProjectileUpdate *m) {
	if (!need(p, 40)) return false;
	m->index  = wireGetU16(p.data);
	m->style  = wireGetU16(p.data + 2);
	m->ttl    = getI16(p.data + 4);
	m->source = wireGetU32(p.data + 8);
	m->target = wireGetU32(p.data + 12);
	m->pos    = getVec(p.data + 16);
	m->vel    = getVec(p.data + 28);
	// There is no count in this message, so only the index and the two beings are checked.
	return inRange(p, m->index < NET_PROJECTILE_MAX, "index") && beingsInRange(p, m->source, m->target);
}

size_t msgBuild(std::span<uint8_t> out, const msgFxProjectileHit &m) {
	uint8_t *d = begin(out, MSG_FX_PROJECTILE_HIT, 16);
	if (!d) return 0;
	wirePutU16(d, m.style);
	wirePutU16(d + 2, m.flags);
	putVec(d + 4, m.pos);
	return 20;
}
bool msgRead(const packet &p, msgFxProjectileHit *m) {
	if (!need(p, 16)) return false;
	m->style = wireGetU16(p.data);
	m->flags = wireGetU16(p.data + 2);
	m->pos   = getVec(p.data + 4);
	return true;
}

size_t msgBuild(std::span<uint8_t> out, const msgFireUpdate &m) {
	uint8_t *d = begin(out, MSG_FIRE_UPDATE, 12);
	if (!d) return 0;
	wirePutU16(d, m.index);
	wirePutU16(d + 2, m.count);
	wirePutU16(d + 4, m.x);
	wirePutU16(d + 6, m.y);
	wirePutU16(d + 8, m.z);
	// The strength is signed, so it goes through putI16 although the other five fields are plain
	// u16.
	putI16(d + 10, m.strength);
	return 16;
}
bool msgRead(const packet &p, msgFireUpdate *m) {
	if (!need(p, 12)) return false;
	m->index    = wireGetU16(p.data);
	m->count    = wireGetU16(p.data + 2);
	m->x        = wireGetU16(p.data + 4);
	m->y        = wireGetU16(p.data + 6);
	m->z        = wireGetU16(p.data + 8);
	m->strength = getI16(p.data + 10);
	if (p.dir == PACKET_TO_SERVER) return true; // index and count carry nothing this way
	// Reached only on the way to the client, where index and count refer to the fire pool.
	return inRange(p, m->index < NET_FIRE_MAX && m->count <= NET_FIRE_MAX, "index or count");
}

size_t msgBuild(std::span<uint8_t> out, const msgWeatherUpdate &m) {
	uint8_t *d = begin(out, MSG_WEATHER_UPDATE, 40);
	if (!d) return 0;
	putVec(d, m.cloudOff);
	putVec(d + 12, m.windVel);
	putVec(d + 24, m.windGVel);
	// Three single bytes follow the three vectors; byte 39 is unused and only rounds the payload
	// up to 40.
	d[36] = m.cloudDensityMin;
	d[37] = m.cloudGDensityMin;
	d[38] = m.rainIntensity;
	return 44;
}
bool msgRead(const packet &p, msgWeatherUpdate *m) {
	if (!need(p, 40)) return false;
	m->cloudOff         = getVec(p.data);
	m->windVel          = getVec(p.data + 12);
	m->windGVel         = getVec(p.data + 24);
	m->cloudDensityMin  = p.data[36];
	m->cloudGDensityMin = p.data[37];
	m->rainIntensity    = p.data[38];
	// No field here is an index, so the length is the only condition for accepting the message.
	return true;
}

size_t msgBuild(std::span<uint8_t> out, const msgRainUpdate &m) {
	uint8_t *d = begin(out, MSG_RAIN_UPDATE, 12);
	if (!d) return 0;
	putVec(d, m.pos);
	return 16;
}
bool msgRead(const packet &p, msgRainUpdate *m) {
	if (!need(p, 12)) return false;
	m->pos = getVec(p.data);
	return true;
}

size_t msgBuild(std::span<uint8_t> out, const msgThrowableUpdate &m) {
	uint8_t *d = begin(out, MSG_THROWABLE_UPDATE, 48);
	if (!d) return 0;
	wirePutU16(d, m.index);
	wirePutU16(d + 2, m.count);
	// Counter, damage and flags fill the bytes up to 8, so the item, the thrower and the vectors
	// all start at multiples of 4.
	wirePutU16(d + 4, m.counter);
	d[6] = m.damage;
	d[7] = m.flags;
	putItem(d + 8, m.itm);
	wirePutU32(d + 12, m.thrower);
	putVec(d + 16, m.pos);
	putVec(d + 28, m.vel);
	wirePutF32(d + 40, m.yaw);
	wirePutF32(d + 44, m.pitch);
	return 52;
}
bool msgRead(const packet &p, msgThrowableUpdate *m) {
	if (!need(p, 48)) return false;
	const uint8_t *s = p.data;
	m->index         = wireGetU16(s);
	m->count         = wireGetU16(s + 2);
	m->counter       = wireGetU16(s + 4);
	m->damage        = s[6];
	m->flags         = s[7];
	m->itm           = getItem(s + 8);
	m->thrower       = wireGetU32(s + 12);
	m->pos           = getVec(s + 16);
	m->vel           = getVec(s + 28);
	m->yaw           = wireGetF32(s + 40);
	m->pitch         = wireGetF32(s + 44);
	// To the server the index matters only for a delete (count not 0); to the client always.
	const bool indexUsed = p.dir == PACKET_TO_CLIENT || m->count != 0;
	// On the way to the server count only marks a delete, so its size does not matter; on the way
	// to the client it is a number of entries and may be at most the pool size.
	const bool countOk   = p.dir == PACKET_TO_SERVER || m->count <= NET_THROWABLE_MAX;
	// An index that is not used passes with any value. The thrower is checked in both directions,
	// even for a delete.
	return inRange(p, (!indexUsed || m->index < NET_THROWABLE_MAX) && countOk, "index or count") &&
	       beingsInRange(p, m->thrower, 0);
}
