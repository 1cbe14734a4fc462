// Connections as players: what the network server's hooks do at each point of a connection's life.
#include "server/app/session.h"

#include "common/game/character.h"
#include "common/game/messages.h"
#include "common/game/profiler.h"
#include "common/game/weather.h"
#include "server/app/args.h"
#include "server/app/dispatch.h"
#include "server/app/mainloop.h"
#include "server/app/serverlisp.h"
#include "server/net/chat.h"
#include "server/net/client.h"
#include "server/net/sendbuf.h"
#include "server/sim/animalsync.h"
#include "server/sim/character.h"
#include "server/sim/stream.h"
#include "server/sim/sync.h"
#include "server/sim/tick.h"
#include "server/sim/weathersync.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/worldfile.h"
#include "server/world/worldgen.h"

#include <cstdio>

static void sendPlayerJoinMessage(u32 slot);

serverSaveHooks serverSave{characterLoadData, characterSaveData, bigchungusSafeSave};

// Whether a player name may name a player file: not empty, no '/', '\' or ':', not starting with '.'.
static bool serverNameFileSafe(const char *name) { return characterNameIsSafe(name); }

// The new player has nothing yet: no chungus counts as subscribed or sent to its slot.
static void sessionForgetWorld(u32 slot) {
	for (u32 i = 0; i < chungusCount; i++) {
		chungus *g = &chungusList[i];
		if (world.chungi != nullptr && world.chungi[g->x][g->y][g->z] == g) chungusForgetClient(g, slot);
	}
}

static void sessionAccepted(u32 slot) {
	client *c = &clients[slot];
	const vec spawn = bigchungusSpawnPos();
	c->character    = characterTake();
	if (c->character) c->character->pos = spawn;
	c->cl = serverClosureNew(slot);
	sessionForgetWorld(slot);
}

// playerPos, inventory, equipment and data of the player's own character.
static void sessionSendOwnCharacter(u32 slot) {
	const character *ch = clients[slot].character;
	msgPlayerPos pp{};
	pp.pos = netVecOf(ch->pos);
	pp.rot = netVecOf(ch->rot);
	pp.vel = netVecOf(ch->vel);
	serverSendMsg(static_cast<int>(slot), pp);
	msgCharacterSetInventory inv{};
	inv.count = CHAR_INVENTORY_SLOTS;
	for (u32 i = 0; i < CHAR_INVENTORY_SLOTS; i++) inv.inventory[i] = {ch->inventory[i].ID, ch->inventory[i].amount};
	serverSendMsg(static_cast<int>(slot), inv);
	msgCharacterSetEquipment eq{};
	eq.count = CHAR_EQUIPMENT_SLOTS;
	for (u32 i = 0; i < CHAR_EQUIPMENT_SLOTS; i++) eq.equipment[i] = {ch->equipment[i].ID, ch->equipment[i].amount};
	serverSendMsg(static_cast<int>(slot), eq);
	msgCharacterSetData d{};
	d.hp         = ch->hp;
	d.activeItem = static_cast<u16>(ch->activeItem < CHAR_INVENTORY_SLOTS ? ch->activeItem : 0);
	d.slot       = static_cast<u16>(slot);
	d.flags      = ch->flags;
	serverSendMsg(static_cast<int>(slot), d);
}

static void sessionAdmit(u32 slot) {
	client *c = &clients[slot];
	if (c->character) {
		character *ch = c->character;
		const bool loaded =
		    serverNameFileSafe(c->name) && serverSave.playerLoad != nullptr && serverSave.playerLoad(ch, c->name);
		if (!loaded) {
			ch->pos = bigchungusSpawnPos();
			ch->rot = vec{135.f, 15.f, 0.f};
		}
		sessionSendOwnCharacter(slot);
	}
	sendPlayerJoinMessage(slot);
	if (c->state != CS_PLAYING) return;   // a send on the way failed and marked it; it is dropped later
	msgSetTime t{};
	t.gameTime = gameTime;
	serverSendMsg(static_cast<int>(slot), t);
	animalUpdatePriorities(slot);
	weatherSendUpdate(static_cast<int>(slot));
	c->lastPing    = static_cast<i64>(serverNowMs());
	const size_t n = msgBuildEmpty(packetBuffer, MSG_PING_PONG);
	sendToClient(slot, packetBuffer, static_cast<u32>(n));
}

static void sessionLeave(u32 slot, bool joined) {
	client *c = &clients[slot];
	if (c->character == nullptr) return;
	// A connection turned away for a name in use never joined, so it never writes that player's file.
	if (joined && serverNameFileSafe(c->name) && serverSave.playerSave) serverSave.playerSave(c->character, c->name);
	characterFree(c->character);
	c->character = nullptr;
}

static void sessionClosed(u32 slot, bool joined) {
	serverClosureRelease(clients[slot].cl);
	clients[slot].cl = nullptr;
	if (joined && serverSave.worldSave) serverSave.worldSave(true);
}

// The synchronisation pass: the players and object pools, then the chunk streaming.
static void sessionSync(u32 slot) {
	syncObjects(slot);
	addQueuedChunks(slot);
}

static void sessionStream(u32 slot) {
	addQueuedChunks(slot);
	if (clients[slot].character) bigchungusUpdateClient(slot);
}

// The messages between two ticks of a catch-up, under a profiler entry of their own: their time is also
// part of updateWorld's. Streaming waits for the next pass, so that a catch-up stays short.
static void sessionBetweenTicks() {
	static const u32 pi = profGetIndex("serverHandleMessages");
	profStart(pi);
	serverHandleMessages();
	profStop(pi);
}

void sessionInstall() {
	serverConn = {sessionAccepted, sessionAdmit,  serverParseSinglePacket, sessionSync,
	              sessionStream,   sessionLeave, sessionClosed};
	tickOwnedCoroutines = serverLispCoroutines;
	tickBetween         = sessionBetweenTicks;
}

void sessionReset() {
	for (u32 i = 0; i < CLIENT_MAX; i++) {
		characterFree(clients[i].character);
		serverClosureRelease(clients[i].cl);
	}
	serverReset();
	quit = 0;
}

// Every open slot's name to everybody, then the join line of the new player (or the singleplayer banner).
static void sendPlayerJoinMessage(u32 slot) {
	serverSendNames();
	char line[256];
	if (clientCount == 1 && optionSingleplayer) {
		snprintf(line, sizeof line, "Started Singleplayer Server [Seed=%i]", optionWorldSeed);
	} else {
		snprintf(line, sizeof line, "%s[%u] joined", clients[slot].name, slot);
	}
	serverSendChatMsg(line);
}

void serverGoodbye(u32 slot) {
	if (!optionSingleplayer) {
		const size_t n = msgBuildEmpty(packetBuffer, MSG_GOODBYE);
		sendToClient(slot, packetBuffer, static_cast<u32>(n));
		serverSendClient(slot);
		serverCloseClient(slot);
	} else if (clientCount == 1) {
		quit = 1;
	}
	printf("[SRV] Client said goodbye\n");
}
