// Client message dispatch. Every handler reads its message through the catalogue's reader, which checks
// the length and the indices first; a message it refuses is counted and skipped. Relayed messages are
// rebuilt from what was read, so they leave at exactly their specified length.
#include "server/app/dispatch.h"

#include "common/game/entity.h"
#include "common/game/messages.h"
#include "common/game/projectile.h"
#include "common/game/itemdrop.h"
#include "common/game/rope.h"
#include "server/sim/character.h"
#include "server/app/session.h"
#include "server/net/chat.h"
#include "server/net/client.h"
#include "server/net/sendbuf.h"
#include "server/app/serverlisp.h"
#include "server/sim/beingdamage.h"
#include "server/sim/itemdrop.h"
#include "server/sim/mining.h"
#include "server/sim/beamblast.h"
#include "server/sim/fire.h"
#include "server/sim/grenade.h"
#include "server/sim/projectilesync.h"
#include "server/sim/stream.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"

#include <cmath>
#include <cstdio>
#include <cstring>

static bool finite3(const netVec &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

static void handleRequestChungus(client *c, const msgRequestChungus &m) {
	if (c->chungusRequestCount >= CLIENT_CHUNGUS_REQUESTS) return;
	for (u32 i = 0; i < c->chungusRequestCount; i++) {
		const chungusRequest &q = c->chungusRequests[i];
		if (q.x == m.x && q.y == m.y && q.z == m.z) return;
	}
	c->chungusRequests[c->chungusRequestCount++] = {m.x, m.y, m.z, 0};
}

static void handleCharacterUpdate(client *c, const msgCharacterUpdateToServer &m) {
	character *ch = c->character;
	if (ch == nullptr) return;
	if (!finite3(m.pos) || (m.hookOut && !finite3(m.hookPos))) return;
	ch->pos             = vecOfNet(m.pos);
	ch->rot             = vec{m.rot[0], m.rot[1], 0.f};
	ch->yoff            = m.yoff;
	ch->vel             = vecOfNet(m.vel);
	ch->flags           = m.flags;
	for (int i = 0; i < 3; i++) ch->miningTarget[i] = m.miningTarget[i];
	ch->hp                 = m.hp;
	ch->activeItem         = m.activeItem;
	ch->animationIndex     = m.animationIndex;
	ch->animationTicksLeft = m.animationTicksLeft;
	ch->animationTicksMax  = m.animationTicksMax;
	if (m.hookOut) {
		ch->hookPos = vecOfNet(m.hookPos);
		ch->hook    = characterHookOut;
	} else {
		ch->hook = nullptr;
	}
	c->flags |= CLIENT_F_UPDATED;
}

static void handleDying(u32 slot, const msgDying &m) {
	char line[256];
	if (m.culprit == 0xFFFF || m.culprit >= clientCount) {
		snprintf(line, sizeof line, "%.32s %.128s", clients[slot].name, m.text);
	} else {
		snprintf(line, sizeof line, "%.32s %.128s %.32s", clients[m.culprit].name, m.text, clients[slot].name);
	}
	serverSendChatMsg(line);
}

static void handleChungusUnsub(u32 slot, const msgChungusUnsubPlayer &m) {
	chungus *g = world.chungi ? world.chungi[m.x][m.y & 127][m.z] : nullptr;
	if (g != nullptr) chungusForgetClient(g, slot);
}

u64 dispatchRefusedEdits = 0;

// An edit counts only near the server's copy of the sender's character: a player reaches a few blocks,
// and the margin covers a position that lags behind. Anything farther would load far chunguses for nobody.
static bool editInReach(const client *c, int x, int y, int z) {
	if (c->character == nullptr) return false;
	const vec p    = c->character->pos;
	const float dx = static_cast<float>(x) + 0.5f - p.x;
	const float dy = static_cast<float>(y) + 0.5f - p.y;
	const float dz = static_cast<float>(z) + 0.5f - p.z;
	return dx * dx + dy * dy + dz * dz <= DISPATCH_EDIT_REACH * DISPATCH_EDIT_REACH;
}

// Sets the client's copy of the edited chunk back to what the server holds, never loading or generating
// anything for it: a chunk that has no record is all air here too.
static void refuseEdit(u32 slot, int x, int y, int z) {
	dispatchRefusedEdits++;
	if (y < 0 || y >= 32768) return;
	msgChunkData m{};
	m.x = static_cast<u16>(x & ~15);
	m.y = static_cast<u16>(y & ~15);
	m.z = static_cast<u16>(z & ~15);
	const chungus *g = world.chungi ? world.chungi[x >> 8][y >> 8][z >> 8] : nullptr;
	const chunk *ch  = g ? g->chunks[(x >> 4) & 15][(y >> 4) & 15][(z >> 4) & 15] : nullptr;
	if (ch) memcpy(m.blocks, &ch->data[0][0][0], sizeof m.blocks);
	serverSendMsg(static_cast<int>(slot), m);
}

// An edit in reach the world could not store (the chunk pool stays full): refused like one out of reach, and
// said on the console, at most once a second as a full pool refuses every edit.
static void refuseUnstoredEdit(u32 slot, int x, int y, int z) {
	static chungusLogLimit limit;
	uint32_t times = 0;
	if (chungusLogDue(&limit, &times)) {
		fprintf(stderr, "[SRV] edit at %i,%i,%i from client %u refused: no chunk record could be had", x, y, z, slot);
		chungusLogEnd(times);
	}
	refuseEdit(slot, x, y, z);
}

static void handleDirtyChunk(u32 slot, const msgDirtyChunk &m) {
	if (m.y >= 32768 || world.chungi == nullptr) return;
	chungus *g = world.chungi[m.x >> 8][m.y >> 8][m.z >> 8];
	if (g == nullptr) return;
	chunk *ch = g->chunks[(m.x >> 4) & 15][(m.y >> 4) & 15][(m.z >> 4) & 15];
	if (ch == nullptr) return;
	ch->clientsUpdated &= ~(1u << slot);
	g->clientsUpdated &= ~(1ull << slot);
	chungusUpdateClient(g, static_cast<int>(slot));
}

static void handleRequestSpawnPos(u32 slot) {
	const vec spawn = bigchungusSpawnPos();
	msgPlayerPos pp{};
	pp.pos = netVecOf(spawn);
	pp.rot = {135.f, 15.f, 0.f};
	serverSendMsg(static_cast<int>(slot), pp);
	if (clients[slot].character) clients[slot].character->pos = spawn;
}

static void handleRope(const msgRopeUpdate &m) {
	rope &r  = ropeList[m.index];
	r.flags  = m.flags;
	r.a      = m.a;
	r.b      = m.b;
	r.length = m.length;
	msgRopeUpdate out{m.index, r.flags, r.a, r.b, r.length};
	serverSendMsg(-1, out);
}

static void handleProjectile(u32 slot, const msgProjectileUpdate &m) {
	if (m.index / PROJECTILE_SLOTS_PER_PLAYER != slot) return;   // a client writes only its own 256
	projectile &p     = projectileList[m.index];
	const being owner = beingNew(BEING_CHARACTER, slot);
	// The last client's block is also the server's own range: a live server projectile there stays.
	if (m.index >= PROJECTILE_SERVER_FIRST && p.style != 0 && p.source != owner) return;
	p.style       = static_cast<i16>(m.style);
	p.ttl         = m.ttl;
	p.source      = owner;   // a shot is its sender's, whatever it names: hits and kills are told by it
	p.target      = m.target;
	p.pos         = vecOfNet(m.pos);
	p.vel         = vecOfNet(m.vel);
	projectileSendUpdate(-1, m.index);
}

// A drop of what the client let go (its own drops, its death, what did not fit its inventory). An empty item
// or a position or velocity that is not finite makes none.
static void handleItemDropNew(u32 slot, const msgItemDropNew &m) {
	const item itm = {m.itm.ID, m.itm.amount};
	if (itemIsEmpty(itm) || !finite3(m.pos) || !finite3(m.vel)) return;
	const i32 i = itemDropNewVel(vecOfNet(m.pos), vecOfNet(m.vel), itm);
	if (i >= 0) itemDropList[i].player = static_cast<i16>(slot);
}

// The drop goes to a sender within 32 blocks of it; everybody else hears that it is gone.
static void handleItemDropPickup(u32 slot, const msgItemDropPickup &m) {
	const character *ch = clients[slot].character;
	if (m.index >= itemDropCount || ch == nullptr) return;
	const itemDrop &d = itemDropList[m.index];
	if (d.ent == nullptr) return;
	const vec dp = vecSub(ch->pos, d.ent->pos);
	if (!(vecDot(dp, dp) <= 1024.f)) return;
	serverSendMsg(static_cast<int>(slot), msgPlayerPickupItem{{d.itm.ID, d.itm.amount}});
	itemDropDel(m.index);
	addPriorityItemDrop(m.index);
}

// A grenade with a position, direction or strength that is not a number would explode nowhere (and
// NaN reaches conversions that are undefined): such a throw is ignored.
static void handleGrenadeNew(const msgGrenadeNew &m) {
	if (!finite3(m.pos) || !finite3(m.rot) || !std::isfinite(m.strength) || !std::isfinite(m.clusterStrength)) return;
	grenadeNew(vecOfNet(m.pos), vecOfNet(m.rot), m.strength, static_cast<float>(m.clusterCount), m.clusterStrength);
}

// The same for a beam: its walk and its explosions need finite ends and sizes.
static void handleBeam(u32 slot, const msgBeam &m) {
	if (!finite3(m.start) || !finite3(m.end) || !std::isfinite(m.size) || !std::isfinite(m.damage)) return;
	beamblastNewP(slot, m);
}

// Reads the message into a T; false when the reader refused it (short or out of range: counted, skipped).
// The hit is the sender's own: its character is the culprit whatever the message names, so death lines
// and the animals' anger go to the right player. A source that is not finite is refused.
static void handleBeingDamage(u32 slot, const msgBeingDamage &m) {
	if (!finite3(m.pos)) return;
	beingDamage(m.target, m.damage, m.cause, m.knockback / 16.f, beingNew(BEING_CHARACTER, slot), vecOfNet(m.pos));
}

template <class T> static bool read(const packet &p, T *m) { return msgRead(p, m); }

bool serverParseSinglePacket(u32 slot, const packet &p) {
	client *c = &clients[slot];
	switch (p.type) {
	case MSG_KEEPALIVE: break;
	case MSG_REQUEST_CHUNGUS: {
		msgRequestChungus m;
		if (read(p, &m)) handleRequestChungus(c, m);
		break;
	}
	case MSG_PLACE_BLOCK: {
		msgPlaceBlock m;
		if (!read(p, &m)) break;
		if (!editInReach(c, m.x, m.y, m.z)) refuseEdit(slot, m.x, m.y, m.z);
		else if (!bigchungusSetB(m.x, m.y, m.z, static_cast<u8>(m.block & 0xFF))) refuseUnstoredEdit(slot, m.x, m.y, m.z);
		break;
	}
	case MSG_MINE_BLOCK: {
		msgMineBlock m;
		if (!read(p, &m)) break;
		if (!editInReach(c, m.x, m.y, m.z)) {
			refuseEdit(slot, m.x, m.y, m.z);
			break;
		}
		const u8 mined = worldGetB(m.x, m.y, m.z);
		if (!bigchungusSetB(m.x, m.y, m.z, 0)) {
			refuseUnstoredEdit(slot, m.x, m.y, m.z);
			break;
		}
		blockMiningDropItemsPos(m.x, m.y, m.z, mined);
		const size_t n = msgBuild(packetBuffer, m);
		if (n) sendToAllExcept(slot, packetBuffer, static_cast<u32>(n));
		break;
	}
	case MSG_GOODBYE:
		serverGoodbye(slot);
		break;
	case MSG_CHARACTER_UPDATE: {
		msgCharacterUpdateToServer m;
		if (read(p, &m)) handleCharacterUpdate(c, m);
		break;
	}
	case MSG_CHAT: {
		msgChat m;
		if (!read(p, &m)) break;
		char line[256];
		snprintf(line, sizeof line, "%.32s: %.192s", c->name, m.text);
		serverSendChatMsg(line);
		break;
	}
	case MSG_DYING: {
		msgDying m;
		if (read(p, &m)) handleDying(slot, m);
		break;
	}
	case MSG_CHUNGUS_UNSUB_PLAYER: {
		msgChungusUnsubPlayer m;
		if (read(p, &m)) handleChungusUnsub(slot, m);
		break;
	}
	case MSG_CHARACTER_SET_INVENTORY: {
		msgCharacterSetInventory m;
		if (!read(p, &m) || c->character == nullptr) break;
		for (u32 i = 0; i < m.count && i < CHAR_INVENTORY_SLOTS; i++)
			c->character->inventory[i] = item{m.inventory[i].ID, m.inventory[i].amount};
		break;
	}
	case MSG_CHARACTER_SET_EQUIPMENT: {
		msgCharacterSetEquipment m;
		if (!read(p, &m) || c->character == nullptr) break;
		for (u32 i = 0; i < m.count && i < CHAR_EQUIPMENT_SLOTS; i++)
			c->character->equipment[i] = item{m.equipment[i].ID, m.equipment[i].amount};
		break;
	}
	case MSG_DIRTY_CHUNK: {
		msgDirtyChunk m;
		if (read(p, &m)) handleDirtyChunk(slot, m);
		break;
	}
	case MSG_PING_PONG: {
		c->lastPing    = static_cast<i64>(serverNowMs());
		const size_t n = msgBuildEmpty(packetBuffer, MSG_PING_PONG);
		sendToClient(slot, packetBuffer, static_cast<u32>(n));
		break;
	}
	case MSG_ROPE_UPDATE: {
		msgRopeUpdate m;
		if (read(p, &m)) handleRope(m);
		break;
	}
	case MSG_PROJECTILE_UPDATE: {
		msgProjectileUpdate m;
		if (read(p, &m)) handleProjectile(slot, m);
		break;
	}
	case MSG_FX_PROJECTILE_HIT: {
		msgFxProjectileHit m;
		if (!read(p, &m)) break;
		const size_t n = msgBuild(packetBuffer, m);
		if (n) sendToAllExcept(slot, packetBuffer, static_cast<u32>(n));
		break;
	}
	case MSG_LISP_SEXPR: {
		static msgLispSExpr m;
		if (read(p, &m)) serverLispRecv(slot, m);
		break;
	}
	case MSG_REQUEST_SPAWN_POS:
		handleRequestSpawnPos(slot);
		break;

	case MSG_ITEM_DROP_NEW: {
		msgItemDropNew m;
		if (read(p, &m)) handleItemDropNew(slot, m);
		break;
	}
	case MSG_ITEM_DROP_PICKUP: {
		msgItemDropPickup m;
		if (read(p, &m)) handleItemDropPickup(slot, m);
		break;
	}

	// Work for the server's simulation: each message is read and checked here, and acted on once the
	// simulation pass it belongs to exists (grenades, beams, fire, throwables).
	case MSG_GRENADE_NEW: {
		msgGrenadeNew m;
		if (read(p, &m)) handleGrenadeNew(m);
		break;
	}
	case MSG_BEAMBLAST: {
		msgBeamblast m;
		if (read(p, &m)) handleBeam(slot, m);
		break;
	}
	case MSG_FX_BEAM_BLASTER: {
		msgFxBeamBlaster m;
		if (read(p, &m)) handleBeam(slot, m);
		break;
	}
	case MSG_BEING_DAMAGE: {
		msgBeingDamage m;
		if (read(p, &m)) handleBeingDamage(slot, m);
		break;
	}
	case MSG_FIRE_UPDATE: {
		msgFireUpdate m;
		if (read(p, &m) && m.y < 32768) fireNew(m.x, m.y, m.z, m.strength);
		break;
	}
	case MSG_THROWABLE_UPDATE: {
		msgThrowableUpdate m;
		(void)read(p, &m);
		break;
	}
	default: break;   // wrong direction and unknown types never reach here (the splitter handles them)
	}
	return c->state == CS_PLAYING;
}
