// The connection table and one pass of network work: accepting, receiving, the handshake and the name
// line, admitting a player, and handing joined slots to the message loop, streaming and flushing.
#include "server/core/client.h"

#include "common/game/messages.h"
#include "common/game/network.h"
#include "common/platform/clock.h"
#include "common/platform/socket.h"
#include "server/core/animalsync.h"
#include "server/core/character.h"
#include "server/core/chat.h"
#include "server/core/dispatch.h"
#include "server/core/sendbuf.h"
#include "server/core/serverlisp.h"
#include "server/core/stream.h"
#include "server/core/sync.h"
#include "server/core/weathersync.h"
#include "server/core/wsconn.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/worldfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Each pass moves bytes from the sockets into per-slot buffers, parses them according to the
// slot's state, and then streams and flushes to the joined slots. A slot goes from CS_HANDSHAKE
// through CS_INTRO to CS_PLAYING, and ends in CS_CLOSED, from which it can be taken again. The
// stages share the clients table, and loops over it stop at clientCount, which may shrink while
// they run because closing a slot trims it. Code that cannot close a slot on the spot marks it,
// and the pass closes marked slots at two fixed points.
client clients[CLIENT_MAX];
u32 clientCount = 0;

static void serverSocketClose(int fd) { socketClose(&fd); }
// Reads and closes of client sockets go through this table, so another transport can stand in for
// the platform's; a null recv or close entry is skipped.
serverTransport serverIO{socketSend, socketRecv, serverSocketClose, socketLastError};
u64 (*serverNowMs)() = platformMonoMs;
u8 optionSingleplayer = 0;
i32 optionPort        = 6309;
volatile u8 quit      = 0;
serverSaveHooks serverSave{characterLoadData, characterSaveData, bigchungusSafeSave};
int serverSocket = SOCKET_NONE;

// The big per-slot buffers stay outside the records so that clearing a record at accept never touches
// them; untouched pages of these arrays cost no memory.
static u8 recvBufs[CLIENT_MAX][CLIENT_RECV_BUF];
static u8 sendBufs[CLIENT_MAX][CLIENT_SEND_BUF];

bool serverNameFileSafe(const char *name) { return characterNameIsSafe(name); }

// Each step runs only if the one before it succeeded, and every failure after opening reaches the
// shared close at the end. serverSocket is set only once the socket listens, so other code never
// sees a half-prepared one.
bool serverListen(u16 port) {
	socketIgnoreSigpipe();
	int fd = socketOpenTCP();
	if (fd == SOCKET_NONE) {
		fprintf(stderr, "[SRV] Invalid Socket: %i\n", socketLastError());
		return false;
	}
	if (!socketSetNonBlocking(fd)) {
		fprintf(stderr, "[SRV] ioctl Socket Error: %i\n", socketLastError());
	} else if (!socketSetReuseAddr(fd)) {
		fprintf(stderr, "[SRV] setsockopt: SO_REUSEADDR: %s\n", strerror(socketLastError()));
	} else if (!socketBindAny(fd, port)) {
		fprintf(stderr, "[SRV] Bind Socket Error: %i\n", socketLastError());
	} else if (!socketListenOn(fd, 128)) {
		fprintf(stderr, "[SRV] Listen Socket Error: %i\n", socketLastError());
	} else {
		serverSocket = fd;
		return true;
	}
	socketClose(&fd);
	return false;
}

u16 serverPort() { return serverSocket == SOCKET_NONE ? 0 : socketLocalPort(serverSocket); }

void serverInit() {
	// The range check comes before the narrowing to 16 bits, which would otherwise turn 65537 into
	// port 1.
	if (optionPort < 1 || optionPort > 65535) optionPort = 6309;
	if (!serverListen(static_cast<u16>(optionPort))) exit(1);
	printf("[SRV] Listening on Port %i\n", optionPort);
}

void serverShutdownListen() { socketClose(&serverSocket); }

void serverAccept() {
	if (serverSocket == SOCKET_NONE) return;
	// A failing accept costs the kernel a socket allocation; asking first keeps an idle server cheap.
	if (!socketWaitReadable(serverSocket, 0)) return;
	// One connection is taken per call; others stay in the listen backlog for later passes.
	const int fd = socketAccept(serverSocket, nullptr);
	if (fd == SOCKET_NONE) {
		const int err = socketLastError();
		// The waiting connection can vanish between the readiness check and the accept, so these
		// two codes are not reported.
		if (err != EAGAIN && err != EWOULDBLOCK) fprintf(stderr, "[SRV] Accept Error: %i\n", err);
		return;
	}
	serverAcceptSocket(fd);
}

// Wipes the pointers without freeing anything, so the character and closure must already have been
// released.
static void clientClear(u32 slot) {
	client *c = &clients[slot];
	memset(c, 0, sizeof *c);
	c->socket  = -1;
	c->state   = CS_CLOSED;
	c->recvBuf = recvBufs[slot];
	c->sendBuf = sendBufs[slot];
}

void serverReset() {
	for (u32 i = 0; i < CLIENT_MAX; i++) {
		characterFree(clients[i].character);
		serverClosureRelease(clients[i].cl);
		clientClear(i);
	}
	clientCount = 0;
	quit        = 0;
	sendBufReset();
}

void serverCloseSocket(u32 slot) {
	client *c = &clients[slot];
	if (c->socket < 0) return;
	if (serverIO.close) serverIO.close(c->socket);
	c->socket = -1;
}

// Only sets a mark, so it can be called in the middle of a send or a loop over the slots without
// changing the state they rely on.
void serverDropLater(u32 slot) {
	if (slot < CLIENT_MAX) clients[slot].flags |= CLIENT_F_DROP;
}

void serverDropPending() {
	// Closing one slot sends to the others, which may mark another; go on until none is left.
	for (bool again = true; again;) {
		again = false;
		for (u32 i = 0; i < clientCount; i++) {
			if (!(clients[i].flags & CLIENT_F_DROP)) continue;
			// Cleared here because serverCloseClient returns early for a slot that is already
			// closed and would leave the mark set, keeping the outer loop running forever.
			clients[i].flags &= ~CLIENT_F_DROP;
			serverCloseClient(i);
			again = true;
		}
	}
}

void serverSpawnPos(float out[3]) {
	const int32_t *s = world.spawn;
	if (!bigchungusTrySpawn(s[0], s[1], s[2])) bigchungusDetermineSpawn(s[0], s[1], s[2]);
	// Read from world.spawn again, since the calls above may have settled on another place. Block
	// 10, 40, -3 gives 10.5, 42, -2.5: the middle of the block, two blocks up.
	out[0] = static_cast<float>(world.spawn[0]) + 0.5f;
	out[1] = static_cast<float>(world.spawn[1]) + 2.0f;
	out[2] = static_cast<float>(world.spawn[2]) + 0.5f;
}

// The new player has nothing yet: no chungus counts as subscribed or sent to its slot.
static void clientForgetWorld(u32 slot) {
	// Slot 3 gives 0x00000000FFFFFFF7, which clears that slot's bit and the whole upper half. Bits
	// left by the slot's previous player would make the world look already delivered. The 32-bit
	// shift below needs a slot under 32.
	const u64 mask = ~((1ull << slot) | 0xFFFFFFFF00000000ull);
	const u32 bit  = ~(1u << slot);
	for (u32 i = 0; i < chungusCount; i++) {
		chungus *g = &chungusList[i];
		// A list entry counts only while the world grid still points to it at its own coordinates.
		if (world.chungi == nullptr || world.chungi[g->x][g->y][g->z] != g) continue;
		g->clientsSubscribed &= mask;
		g->clientsUpdated &= mask;
		chunk *const *p = &g->chunks[0][0][0];
		for (u32 k = 0; k < 4096; k++) {
			if (p[k] != nullptr) p[k]->clientsUpdated &= bit;
		}
	}
}

int serverAcceptSocket(int fd) {
	u32 slot = CLIENT_MAX;
	// New connections extend the table while it has room, even past closed slots: with 0 to 2 in
	// the table and 1 closed, the next gets 3. Gaps are searched only once clientCount has reached
	// CLIENT_MAX.
	if (clientCount < CLIENT_MAX) {
		slot = clientCount;
	} else {
		for (u32 i = 0; i < CLIENT_MAX; i++) {
			if (clients[i].state == CS_CLOSED) {
				slot = i;
				break;
			}
		}
	}
	if (slot == CLIENT_MAX) {
		fprintf(stderr, "[SRV] All %u slots are in use, connection refused\n", CLIENT_MAX);
		// The function owns fd from the call on, so a refused connection is closed here.
		if (serverIO.close) serverIO.close(fd);
		return -1;
	}
	if (slot >= clientCount) clientCount = slot + 1;
	clientClear(slot);
	client *c     = &clients[slot];
	c->socket     = fd;
	c->acceptedAt = serverNowMs();

	float spawn[3];
	serverSpawnPos(spawn);
	c->character = characterTake();
	// The slot carries on without a character if none was available, which is why later steps test
	// the pointer.
	if (c->character) c->character->pos = vec{spawn[0], spawn[1], spawn[2]};
	c->cl           = serverClosureNew(slot);
	c->state        = CS_HANDSHAKE;
	c->animalBudget = 1;
	c->itemDropBudget = 1;
	clientForgetWorld(slot);
	return static_cast<int>(slot);
}

static void serverRead() {
	for (u32 i = 0; i < clientCount; i++) {
		client *c = &clients[i];
		if (c->state == CS_CLOSED || c->socket < 0 || serverIO.recv == nullptr) continue;
		for (;;) {
			// A WebSocket connection receives frames into its frame buffer, unwrapped when parsed.
			u8 *dst   = c->recvBuf + c->recvBufLen;
			u32 space = CLIENT_RECV_BUF - c->recvBufLen;
			u32 *len  = &c->recvBufLen;
			if (c->flags & CLIENT_F_WEBSOCKET) dst = serverWebSocketRecvSpace(i, &space, &len);
			// A full buffer ends the reading; the remaining bytes stay with the transport until
			// parsing has made room.
			if (space == 0) break;
			const ssize_t n = serverIO.recv(c->socket, dst, space);
			if (n > 0) {
				*len += static_cast<u32>(n);
				continue;
			}
			if (n == SERVER_IO_ERROR) fprintf(stderr, "[SRV] ERROR receiving: %i\n", serverIO.lastError ? serverIO.lastError() : 0);
			// Any other result that is not positive means no data for now, so the slot stays open.
			if (n == SERVER_IO_ERROR || n == SERVER_IO_CLOSED) serverCloseClient(i);
			break;
		}
	}
}

// n must not exceed recvBufLen, as the unsigned subtraction would wrap. The ranges can overlap,
// hence memmove.
static void recvDrop(client *c, u32 n) {
	memmove(c->recvBuf, c->recvBuf + n, c->recvBufLen - n);
	c->recvBufLen -= n;
}

// playerPos, inventory, equipment and data of the player's own character.
static void serverSendOwnCharacter(u32 slot) {
	// The caller checks that the slot has a character.
	const character *ch = clients[slot].character;
	msgPlayerPos pp{};
	pp.pos = {ch->pos.x, ch->pos.y, ch->pos.z};
	pp.rot = {ch->rot.x, ch->rot.y, ch->rot.z};
	pp.vel = {ch->vel.x, ch->vel.y, ch->vel.z};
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
	// An index outside the inventory is sent as 0, while the character keeps its own value.
	d.activeItem = static_cast<u16>(ch->activeItem < CHAR_INVENTORY_SLOTS ? ch->activeItem : 0);
	d.slot       = static_cast<u16>(slot);
	d.flags      = ch->flags;
	serverSendMsg(static_cast<int>(slot), d);
}

static void serverAdmit(u32 slot) {
	client *c = &clients[slot];
	if (c->character) {
		character *ch = c->character;
		// An unsuitable name, a missing hook and a failed load all lead to the same result: a
		// player placed at the spawn with a default rotation.
		const bool loaded =
		    serverNameFileSafe(c->name) && serverSave.playerLoad != nullptr && serverSave.playerLoad(ch, c->name);
		if (!loaded) {
			float spawn[3];
			serverSpawnPos(spawn);
			ch->pos = vec{spawn[0], spawn[1], spawn[2]};
			ch->rot = vec{135.f, 15.f, 0.f};
		}
		serverSendOwnCharacter(slot);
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

// The state test matters because a closed slot keeps its old name until it is reused, and that
// name must be free to join again.
static bool getClientByName(u32 self, const char name[32]) {
	for (u32 i = 0; i < clientCount; i++) {
		if (i != self && clients[i].state != CS_CLOSED && memcmp(clients[i].name, name, 32) == 0) return true;
	}
	return false;
}

static void serverParseConnection(u32 slot) {
	client *c = &clients[slot];
	if (c->recvBufLen <= 3) return;
	bool websocket  = false;
	const size_t n  = networkHandshakeEnd(c->recvBuf, c->recvBufLen, &websocket);
	if (n == 0) return;
	if (websocket) {
		// The header is answered while it still lies at the front of recvBuf; only then is it
		// dropped, leaving the bytes that followed it.
		serverParseWebSocketHeader(slot, n);
		if (c->state == CS_CLOSED) return;   // the reply could not be sent
	}
	recvDrop(c, static_cast<u32>(n));
	serverWebSocketTakeLeftover(slot);
	c->state = CS_INTRO;
}

static void serverParseIntro(u32 slot) {
	client *c = &clients[slot];
	serverParseWebSocketPacket(slot);
	if (c->state != CS_INTRO) return;   // a refused frame closed it
	char name[32];
	const size_t n = networkNameLineRead(c->recvBuf, c->recvBufLen, name);
	// Zero means the line is not complete yet, so the bytes stay for a later pass.
	if (n == 0) return;
	memcpy(c->name, name, 32);
	if (getClientByName(slot, c->name)) {
		char esc[160];
		fprintf(stderr, "[SRV] %s already in use\n", serverConsoleEscape(esc, sizeof esc, c->name));
		serverCloseClient(slot);
		return;
	}
	recvDrop(c, static_cast<u32>(n));
	// Set before admitting, because serverAdmit stops after the join message unless the slot is
	// CS_PLAYING.
	c->state = CS_PLAYING;
	serverAdmit(slot);
}

static void serverParse() {
	const u64 now = serverNowMs();
	for (u32 i = 0; i < clientCount; i++) {
		client *c = &clients[i];
		if (c->state == CS_HANDSHAKE || c->state == CS_INTRO) {
			// Both stages are measured from the accept, so finishing the handshake does not
			// restart the clock.
			if (now - c->acceptedAt >= CLIENT_INTRO_TIMEOUT_MS) {
				fprintf(stderr, "[SRV] Client %u did not introduce itself in time\n", i);
				serverCloseClient(i);
				continue;
			}
		}
		// A slot advances at most one stage per call, so a name line that arrived together with
		// the handshake is read on the next pass.
		switch (c->state) {
		case CS_HANDSHAKE: serverParseConnection(i); break;
		case CS_INTRO: serverParseIntro(i); break;
		case CS_PLAYING:
			serverParseWebSocketPacket(i);
			if (c->state == CS_PLAYING) serverParsePacket(i);
			break;
		default: break;
		}
	}
}

// The synchronisation pass of a client that sent its state: the players and object pools (sync.cpp),
// then the chunk streaming and the pass counters.
static void serverSyncPass(u32 slot) {
	client *c = &clients[slot];
	syncObjects(slot);
	addQueuedChunks(slot);
	// One state message from the client buys one synchronisation pass.
	c->flags &= ~CLIENT_F_UPDATED;
	c->syncCount++;
}

static void serverStreamAndFlush() {
	for (u32 i = 0; i < clientCount; i++) {
		client *c = &clients[i];
		if (c->state != CS_PLAYING) continue;
		if (c->flags & CLIENT_F_UPDATED) serverSyncPass(i);
		// The state is tested again because the synchronisation may have closed the slot. With
		// nothing pending the slot is skipped, so chunks here only join data already waiting to be
		// flushed.
		if (c->sendBufLen == 0 || c->state != CS_PLAYING) continue;
		addQueuedChunks(i);
		if (c->character) bigchungusUpdateClient(i);
		serverFlushClient(i);
	}
}

void serverHandleEvents() {
	serverAccept();
	serverRead();
	serverParse();
	serverDropPending();
	serverKeepalive();
	serverStreamAndFlush();
	// Picks up slots marked since the first call, so they are closed before the next pass reads
	// from them.
	serverDropPending();
}
