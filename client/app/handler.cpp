// Applies each message from the server to the client's model. Every payload goes through its reader,
// which checks the length and the indices, counts and slots in it; a refused message changes nothing.
#include "client/app/handler.h"

#include "client/game/action.h"
#include "client/game/animal.h"
#include "client/game/character.h"
#include "client/game/effect.h"
#include "client/game/explode.h"
#include "client/game/fire.h"
#include "client/game/projectile.h"
#include "client/game/tick.h"
#include "common/game/weather.h"
#include "client/app/network.h"
#include "client/app/sender.h"
#include "client/game/action.h"
#include "client/game/grenade.h"
#include "client/game/hook.h"
#include "client/game/itemdrop.h"
#include "client/game/throwable.h"
#include "client/render/meshobj.h"
#include "client/game/player.h"
#include "client/game/sfx.h"
#include "client/game/world.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/messages.h"
#include "common/game/rope.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

// Turns each packet from the server into changes of the client's globals: players, chunks, ropes,
// weather, chat and the block mining list. clientParsePacket hands a packet to dispatch, which
// picks a handler by type; the handler decodes it with msgRead and then writes the model or passes
// the message to another module. playerID and playerList tie wire slots to character records, and
// the own player is mostly kept apart from updates meant for others. A goodbye frees the
// connection in the middle of dispatch, which the entry point reports to its caller.
char playerNames[32][32];
char chatLog[CHAT_LINES][CHAT_LINE_LEN];
blockMining blockMiningList[BLOCK_MINING_MAX];
u32 blockMiningCount;

// The own player's being on the wire, or 0 before the server assigned a slot.
static being ownBeing() { return playerID >= 0 ? beingNew(BEING_CHARACTER, static_cast<u32>(playerID)) : 0; }

void handlerChatClear() { memset(chatLog, 0, sizeof chatLog); }

// Clears what the last game left behind, so that its names, chat lines and half-mined blocks do
// not show up in the next one. playerList and playerID are not touched here.
void handlerReset() {
	memset(playerNames, 0, sizeof playerNames);
	handlerChatClear();
	memset(blockMiningList, 0, sizeof blockMiningList);
	blockMiningCount = 0;
	gameTime         = 0;
	weatherReset();
}

// Reads a message only to refuse what does not fit its layout or its pools; its simulation is not built.
template <class M> static void checkOnly(const packet &p) {
	// The message and the result of the read are both dropped, so the model stays as it is whether
	// the packet was good or not.
	M m;
	msgRead(p, &m);
}

static void handlePlayerPos(const packet &p) {
	msgPlayerPos m;
	if (!msgRead(p, &m) || !player) return;
	player->pos = vecOfNet(m.pos);
	player->rot = vecOfNet(m.rot);
	player->vel = vecOfNet(m.vel);
	// The hook is released because the player has just been moved: a rope still tied to the old
	// place would act on the new position.
	characterFreeHook(player);
	player->flags &= ~CHAR_F_UNSPAWNED;
}

static void handleGoodbye(const packet &p) {
	msgGoodbye m;
	msgRead(p, &m);
	// An empty reason keeps the error text already stored. The texts are set before clientFree,
	// whose closing hook ends the game, so the reason is in place by then.
	if (m.reason[0]) {
		snprintf(clientLastError, sizeof clientLastError, "%s", m.reason);
		if (clientMenuSetError) clientMenuSetError(m.reason);
	}
	fprintf(stderr, "[CLI] Received Goodbye: '%s'\n", m.reason);
	// Comes last, since it tears down the connection that delivered this packet. clientParsePacket
	// notices it by the changed serial.
	clientFree();
}

static void handleBlockMiningUpdate(const packet &p) {
	msgBlockMiningUpdate m;
	if (!msgRead(p, &m)) return;
	// The count is taken over before the index is tested, so a message whose index lies outside
	// the list can still shorten it.
	blockMiningCount = m.count;
	if (m.index >= m.count || m.index >= BLOCK_MINING_MAX) return;
	blockMining &e = blockMiningList[m.index];
	e.x            = m.x;
	e.y            = m.y;
	e.z            = m.z;
	e.damage       = m.damage;
	// The block is looked up in the client's own world, as the message carries only the position
	// and the damage.
	e.block        = worldGetB(m.x, m.y, m.z);
}

static void handleSetChungusLoaded(const packet &p) {
	msgSetChungusLoaded m;
	if (!msgRead(p, &m) || !world) return;
	// The vertical index is masked to 0..127 to stay within that dimension of world. A chungus
	// that was never created is skipped.
	chungus *c = world[m.x][m.y & 127][m.z];
	// Resetting the time marks the request as answered.
	if (c) c->requestTime = 0;
}

// The handlers run between frames: the overlay request waits for the next tick run.
static void flashNextFrame(u32 colour) {
	nextOverlayColorAnimNew = colour;
	nextOverlayColorAnimDur = 1;
}

static void handleBeingGotHit(const packet &p) {
	msgBeingGotHit m;
	if (!msgRead(p, &m)) return;
	// Gap: the damage flash and the bleeding effects come with the effects module. The message carries no
	// source position, so it gives the own player no push (msgBeingDamage carries the push of melee hits).
	switch (beingType(m.target)) {
	case BEING_CHARACTER:
		// ownBeing is 0 before a slot is assigned; the second test keeps a target of 0 from
		// matching it.
		if (m.target == ownBeing() && ownBeing()) flashNextFrame(0xA03020F0);
		break;
	case BEING_ANIMAL: break;
	default: fprintf(stderr, "dispatchBeingGotHit: Unknown being %x\n", m.target); break;
	}
}

static void handleSetTime(const packet &p) {
	msgSetTime m;
	if (msgRead(p, &m)) gameTime = m.gameTime;
}

static void handlePlayerMoveDelta(const packet &p) {
	msgPlayerMoveDelta m;
	if (!msgRead(p, &m) || !player) return;
	player->vel   = vecAdd(player->vel, vecOfNet(m.vel));
	player->rot   = vecAdd(player->rot, vecOfNet(m.rot));
	// Computed from the velocity after the push, so the shake follows the resulting speed: 0.5
	// gives a shake of 4.
	player->shake = 8.f * vecMag(player->vel);
}

// A record counts as taken while it has a mesh, is the own player or is listed in a slot. Whoever
// frees one must therefore clear all of these, as handleSetPlayerCount does.
static bool characterInUse(const character *c) {
	if (c->mesh || c == player) return true;
	for (const character *o : playerList)
		if (o == c) return true;
	return false;
}

// A record for a player the client has not seen yet: the first free one, else a new one.
static character *characterForRemote() {
	for (u32 i = 0; i < characterCount; i++)
		if (!characterInUse(&characterList[i])) return &characterList[i];
	// characterCount grows only when no earlier record is free, so players who come and go reuse
	// records. Null means that all CHARACTER_MAX are taken.
	if (characterCount < CHARACTER_MAX) return &characterList[characterCount++];
	return nullptr;
}

static void characterUpdatePacket(const packet &p) {
	msgCharacterUpdateToClient m;
	if (!msgRead(p, &m)) return;
	// The own state is the client's to decide; an echo of it would overwrite the player's inventory slot 0.
	if (playerID >= 0 && m.slot == static_cast<u32>(playerID)) return;
	character *c = playerList[m.slot];
	if (!c) {
		c = characterForRemote();
		if (!c) {
			fprintf(stderr, "characterList Overflow!\n");
			return;
		}
		// Initialised before it is listed, because a reused record still holds the state of the
		// player who left.
		characterInit(c);
		playerList[m.slot] = c;
	}
	c->pos   = vecOfNet(m.pos);
	// The wire carries only two angles for others; the third is set to 0.
	c->rot   = {m.rot[0], m.rot[1], 0.f};
	c->yoff  = m.yoff;
	c->vel   = vecOfNet(m.vel);
	c->flags = m.flags;
	if (!m.hookOut) {
		// The sender has no hook out, so one left from an earlier update is removed.
		characterFreeHook(c);
	} else if ((c->hook || hookNew(c)) && c->hook->entity) {
		entity *e = c->hook->entity;
		e->pos    = vecOfNet(m.hookPos);
		e->vel    = vecZero();
		// The hook's place comes from the server with each update; local physics would move it
		// away in between.
		e->flags  = ENTITY_F_NO_PHYSICS;
		c->hook->hooked = 1;
	}
	c->hp                 = m.hp;
	// Only the held item is sent, so it goes into slot 0 with a count of 1, and activeItem points
	// there. The rest of a remote player's inventory is not known to the client.
	c->inventory[0]       = {m.activeItemID, 1};
	c->activeItem         = 0;
	c->animationIndex     = m.animationIndex;
	c->animationTicksLeft = m.animationTicksLeft;
	c->animationTicksMax  = m.animationTicksMax;
}

static void handleCharacterName(const packet &p) {
	msgCharacterName m;
	if (!msgRead(p, &m)) return;
	memcpy(playerNames[m.slot], m.name, sizeof playerNames[m.slot]);
	// The copy takes the whole 32-byte field, so the last byte is set to 0 in case the name fills
	// it.
	playerNames[m.slot][31] = 0;
}

static void handleChat(const packet &p) {
	msgChat m;
	if (!msgRead(p, &m)) return;
	// Moves every line up by one, dropping the oldest at index 0 and freeing the last row for the
	// new text. The regions overlap, hence memmove.
	memmove(chatLog[0], chatLog[1], sizeof chatLog - CHAT_LINE_LEN);
	snprintf(chatLog[CHAT_LINES - 1], CHAT_LINE_LEN, "%s", m.text);
}

static void chunkRecvUpdate(const packet &p) {
	static msgChunkData m; // 4 KiB: kept off the stack
	if (!msgRead(p, &m)) return;
	chungus *chng = worldGetChungus(m.x, m.y, m.z);
	if (!chng) return; // not requested, or dropped since: ignored
	// Block coordinates are split in two: bits 4 to 7 choose one of 16 chunks per axis within the
	// 256-block chungus. For x = 0x1234 the index is 3, and the chunk starts 0x30 blocks into its
	// chungus.
	chunk *&slot = chng->chunks[(m.x >> 4) & 15][(m.y >> 4) & 15][(m.z >> 4) & 15];
	if (!slot) {
		slot = chunkNew(static_cast<u16>(chng->x * 256 + (m.x & 0xF0)), static_cast<u16>(chng->y * 256 + (m.y & 0xF0)),
		                static_cast<u16>(chng->z * 256 + (m.z & 0xF0)));
		// Without a free chunk the data is dropped, and the slot stays null.
		if (!slot) return;
	}
	memcpy(slot->blocks, m.blocks, sizeof slot->blocks);
	slot->flags |= CHUNK_F_DIRTY; // the renderer meshes it
}

static void handleSetPlayerCount(const packet &p) {
	msgSetPlayerCount m;
	if (!msgRead(p, &m)) return;
	// count is the number of players after the departure. Slots stay dense by moving the last
	// player into the gap: if slot 1 of 4 leaves, count is 3, and the record in slot 3 moves to
	// slot 1.
	character *c = playerList[m.leaving];
	// The own record is never cleared here, only taken out of its slot. For others, removing the
	// mesh is what lets characterForRemote reuse the record.
	if (c && c != player) {
		characterFreeHook(c);
		c->mesh = nullptr;
		c->hp   = -1;
	}
	playerList[m.leaving] = nullptr;
	// When the last slot itself leaves, count equals leaving and there is nothing to move.
	if (m.count < PLAYER_SLOTS && m.count != m.leaving && playerList[m.count]) {
		playerList[m.leaving] = playerList[m.count];
		playerList[m.count]   = nullptr;
	}
}

static void characterDamagePacket(const packet &p) {
	msgBeingDamage m;
	// Damage to others is ignored here; their health arrives with their character updates.
	if (!msgRead(p, &m) || !player || m.target != ownBeing() || !ownBeing()) return;
	if (m.cause == CAUSE_CLUBBED) {
		sfxPlay(sfxImpact);
		sfxPlay(sfxUngh);
		flashNextFrame(0xA03020F0);
		vec d = vecNorm(vecSub(player->pos, vecOfNet(m.pos)));
		// Lifts the push to at least 0.4 upwards, after normalising, so even a level or downward
		// blow raises the player off the ground.
		if (d.y < 0.4f) d.y = 0.4f;
		player->vel = vecAdd(player->vel, vecMulS(d, m.knockback / 320.f));
	}
	// Calculated in int and clamped before the cast, so a huge damage value cannot wrap around
	// into a large positive health.
	int hp = player->hp - m.damage;
	if (hp < SHRT_MIN) hp = SHRT_MIN;
	if (hp > SHRT_MAX) hp = SHRT_MAX;
	player->hp = static_cast<i16>(hp);
	// Death is handled before the upper limit and returns. The dark overlay appears only if
	// characterDieReport returns true.
	if (player->hp < 1) {
		// A culprit that is no character (an animal, a command) goes out as none.
		if (characterDieReport(player, characterCulpritSlot(m.culprit), characterDeathText(m.cause)))
			flashNextFrame(0xFF000000);
		return;
	}
	if (player->hp > player->maxHp) player->hp = player->maxHp;
}

static void handleCharacterSetData(const packet &p) {
	msgCharacterSetData m;
	if (!msgRead(p, &m)) return;
	if (player) {
		player->hp         = m.hp;
		player->activeItem = m.activeItem;
		player->flags      = m.flags;
		// The own record is listed only if the slot is still empty; an entry already there is
		// kept.
		if (!playerList[m.slot]) playerList[m.slot] = player;
	}
	// From here on ownBeing returns a real being, and updates for this slot are recognised as the
	// own player's. It is set before the join hook, so the hook can use it.
	playerID        = m.slot;
	connectionState = 2;
	if (clientOnJoin) clientOnJoin();
}

static void handleInventory(const packet &p) {
	msgCharacterSetInventory m;
	if (!msgRead(p, &m) || !player) return;
	// Slots from count upwards keep their contents, so a short message does not empty the rest.
	for (u32 i = 0; i < m.count; i++) player->inventory[i] = {m.inventory[i].ID, m.inventory[i].amount};
}

static void handleEquipment(const packet &p) {
	msgCharacterSetEquipment m;
	if (!msgRead(p, &m) || !player) return;
	for (u32 i = 0; i < m.count; i++) player->equipment[i] = {m.equipment[i].ID, m.equipment[i].amount};
}

static void handlePingPong() {
	const u64 now = clientClockMs();
	// Averages the old value with the time since the last ping: 40 and 60 give 50. A clock that
	// stepped back counts as 0, as the unsigned difference would otherwise wrap to an enormous
	// latency.
	lastLatency   = (lastLatency + (now > lastPing ? now - lastPing : 0)) / 2;
	lastPing      = now;
	msgSendPingPong();
}

static void handleAnimalDied(const packet &p) {
	msgFxAnimalDied m;
	if (!msgRead(p, &m)) return;
	sfxPlayPos(sfxBomb, 0.3f, vecOfNet(m.pos));
	sfxPlayPos(sfxUngh, 0.6f, vecOfNet(m.pos));
	if (playerID < 0) return;
	// Only this client's own ropes are cleared, because handleRopeUpdate ignores the server's word
	// on them; nothing else would untie them from the dead animal.
	for (u32 i = 0; i < ROPE_SLOTS_PER_PLAYER; i++) {
		rope &r = ropeList[static_cast<u32>(playerID) * ROPE_SLOTS_PER_PLAYER + i];
		if (r.a == m.being || r.b == m.being) r.a = r.b = 0, r.flags = 0;
	}
}

static void handleAnimalSync(const packet &p) {
	msgAnimalSync m;
	if (msgRead(p, &m)) animalSyncFromServer(m);
}

static void handleRopeUpdate(const packet &p) {
	msgRopeUpdate m;
	if (!msgRead(p, &m) || m.index >= ROPE_MAX) return;
	// The first 256 ropes are split evenly among the player slots; later ones get -1, belong to no
	// player and are always accepted. The cast keeps the comparison with playerID signed.
	const int owner = m.index < 256 ? m.index / static_cast<int>(ROPE_SLOTS_PER_PLAYER) : -1;
	if (owner >= 0 && owner == playerID) return; // the own ropes are this client's to report
	rope &r  = ropeList[m.index];
	r.a      = m.a;
	r.b      = m.b;
	r.length = m.length;
	// Marked as changed so that the update is noticed even if the flags on the wire are the same
	// as before.
	r.flags  = m.flags | ROPE_F_CHANGED;
}

static void handleExplode(const packet &p) {
	msgExplode m;
	// Strength travels as a fixed-point number in 1/256 steps: 1024 on the wire is 4.0.
	if (msgRead(p, &m)) explode(vecOfNet(m.pos), m.strength / 256.f, m.style);
}

static void handleFxBeamBlaster(const packet &p) {
	msgFxBeamBlaster m;
	if (msgRead(p, &m) && effectServices.beamBlaster)
		effectServices.beamBlaster(vecOfNet(m.start), vecOfNet(m.end), m.size, m.damage);
}

static void handleProjectileUpdate(const packet &p) {
	msgProjectileUpdate m;
	if (msgRead(p, &m)) projectileRecvUpdate(m);
}

static void handleFxProjectileHit(const packet &p) {
	msgFxProjectileHit m;
	if (msgRead(p, &m) && effectServices.projectileHit) effectServices.projectileHit(m.style, vecOfNet(m.pos));
}

static void handleFireUpdate(const packet &p) {
	msgFireUpdate m;
	if (msgRead(p, &m)) fireRecvUpdate(m);
}

// The cast is needed because isspace is undefined for negative values, which a plain char above
// 127 may have.
static bool isTrimmed(char ch) { return isspace(static_cast<unsigned char>(ch)) || ch == '"'; }

// The reply replaces the console line of its request; the console finds the line by the name.
static void lispPanelShowReply(const packet &p) {
	static msgLispSExpr m;
	if (!msgRead(p, &m)) return;
	char name[8];
	// Pads the id to three digits, so request 7 looks for the line "SEv007". The name must match
	// the one given to the request.
	snprintf(name, sizeof name, "SEv%03u", m.id);
	const char *text = m.text;
	while (*text && isTrimmed(*text)) text++;
	// Measured after the leading trim, so a text of nothing but blanks and quotes has length 0 and
	// yields an empty reply.
	size_t n = strlen(text);
	while (n && isTrimmed(text[n - 1])) n--;
	static char reply[NET_LISP_TEXT_MAX + 1];
	memcpy(reply, text, n);
	reply[n] = 0;
	if (clientConsoleReply) clientConsoleReply(name, reply);
	else fprintf(stderr, "Couldn't match SExpr Reply %s - %s\n", name, reply);
}

static void handleWeather(const packet &p) {
	msgWeatherUpdate m;
	if (!msgRead(p, &m)) return;
	cloudOff         = vecOfNet(m.cloudOff);
	windVel          = vecOfNet(m.windVel);
	windGVel         = vecOfNet(m.windGVel);
	cloudDensityMin  = m.cloudDensityMin;
	cloudGDensityMin = m.cloudGDensityMin;
	rainIntensity    = m.rainIntensity;
}

// What the server gave the player; what does not fit is dropped in front of it, never lost.
static void characterPickupPacket(const packet &p) {
	msgPlayerPickupItem m;
	if (!msgRead(p, &m) || !player) return;
	const i32 r = characterPickupItem(player, m.itm.ID, m.itm.amount);
	if (r == 0 || !itemDropNewC) return;
	// A negative result drops the full amount, a positive one the amount less the result: 10 with
	// a result of 4 drops 6.
	itemDropNewC(player, item{m.itm.ID, static_cast<i16>(r < 0 ? m.itm.amount : m.itm.amount - r)});
}

static void itemDropUpdatePacket(const packet &p) {
	msgItemDropUpdate m;
	if (msgRead(p, &m)) itemDropUpdateFromServer(m);
}

static void grenadeUpdatePacket(const packet &p) {
	msgGrenadeUpdate m;
	if (msgRead(p, &m)) grenadeUpdateFromServer(m, meshBomb);
}

static void throwableUpdatePacket(const packet &p) {
	msgThrowableUpdate m;
	if (msgRead(p, &m)) throwableUpdateFromServer(m);
}

static void dispatch(const packet &p) {
	switch (p.type) {
	case MSG_KEEPALIVE: break;
	case MSG_PLAYER_POS: handlePlayerPos(p); break;
	case MSG_GOODBYE: handleGoodbye(p); break;
	case MSG_BLOCK_MINING_UPDATE: handleBlockMiningUpdate(p); break;
	case MSG_SET_CHUNGUS_LOADED: handleSetChungusLoaded(p); break;
	case MSG_BEING_GOT_HIT: handleBeingGotHit(p); break;
	case MSG_SET_TIME: handleSetTime(p); break;
	case MSG_PLAYER_MOVE_DELTA: handlePlayerMoveDelta(p); break;
	case MSG_CHARACTER_UPDATE: characterUpdatePacket(p); break;
	case MSG_CHARACTER_NAME: handleCharacterName(p); break;
	case MSG_CHAT: handleChat(p); break;
	case MSG_CHUNK_DATA: chunkRecvUpdate(p); break;
	case MSG_SET_PLAYER_COUNT: handleSetPlayerCount(p); break;
	case MSG_BEING_DAMAGE: characterDamagePacket(p); break;
	case MSG_CHARACTER_SET_DATA: handleCharacterSetData(p); break;
	case MSG_CHARACTER_SET_INVENTORY: handleInventory(p); break;
	case MSG_PING_PONG: handlePingPong(); break;
	case MSG_FX_ANIMAL_DIED: handleAnimalDied(p); break;
	case MSG_ANIMAL_SYNC: handleAnimalSync(p); break;
	case MSG_CHARACTER_SET_EQUIPMENT: handleEquipment(p); break;
	case MSG_ROPE_UPDATE: handleRopeUpdate(p); break;
	case MSG_LISP_SEXPR: lispPanelShowReply(p); break;
	case MSG_WEATHER_UPDATE: handleWeather(p); break;
	// Gap: each of these is applied once its module exists (rain); until then only checked.
	case MSG_MINE_BLOCK: checkOnly<msgMineBlock>(p); break;
	case MSG_PLAYER_PICKUP_ITEM: characterPickupPacket(p); break;
	case MSG_EXPLODE: handleExplode(p); break;
	case MSG_GRENADE_UPDATE: grenadeUpdatePacket(p); break;
	case MSG_FX_BEAM_BLASTER: handleFxBeamBlaster(p); break;
	case MSG_ITEM_DROP_UPDATE: itemDropUpdatePacket(p); break;
	case MSG_PROJECTILE_UPDATE: handleProjectileUpdate(p); break;
	case MSG_FX_PROJECTILE_HIT: handleFxProjectileHit(p); break;
	case MSG_FIRE_UPDATE: handleFireUpdate(p); break;
	case MSG_RAIN_UPDATE: checkOnly<msgRainUpdate>(p); break;
	case MSG_THROWABLE_UPDATE: throwableUpdatePacket(p); break;
	default: break; // wrong direction, unknown types and containers are the splitter's
	}
}

bool clientParsePacket(void *, const packet &p) {
	// Remembered before the dispatch, because a handler may call clientFree. False tells the
	// caller that the connection this packet came from is gone and that no further packet of it
	// should be parsed.
	const u32 serial = clientFreeSerial;
	dispatch(p);
	return clientFreeSerial == serial;
}
