// The client's connection: connect and greet, the send buffer, the per-frame exchange and dropping the
// connection together with the client world.
#include "client/app/network.h"

#include "client/game/animal.h"
#include "client/game/character.h"
#include "client/app/handler.h"
#include "client/app/sender.h"
#include "client/game/player.h"
#include "client/game/world.h"
#include "common/game/character.h"
#include "common/game/packet.h"
#include "common/game/rope.h"
#include "common/platform/clock.h"
#include "common/platform/socket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

static void clientDrop(const char *why);
static void clientLost();

int serverSocket = SOCKET_NONE;
char serverName[64];
char playerName[32];
u8 sendBuf[CLIENT_SEND_BUF];
u32 sendBufLen, sendBufSent;
u8 recvBuf[NET_CLIENT_RECV_BUF];
u32 recvBufLen;
u8 packetBuffer[NET_PACKET_BUFFER];
u64 lastPing;
u64 lastLatency;
bool goodbyeSent;
u16 clientServerPort = CLIENT_SERVER_PORT;
u16 clientSingleplayerPort;
u64 (*clientClockMs)() = platformMonoMs;
u32 clientSendWaitMs   = 2000;
char clientLastError[256];
u32 clientFreeSerial;
bool clientClosedByServer;

void (*clientMenuSetError)(const char *text)                  = nullptr;
void (*clientOpenMainMenu)()                                  = nullptr;
void (*clientOnJoin)()                                        = nullptr;
void (*clientConsoleReply)(const char *name, const char *text) = nullptr;

static void setError(const char *text) {
	snprintf(clientLastError, sizeof clientLastError, "%s", text);
	if (clientMenuSetError) clientMenuSetError(text);
}

void clientInit() {
	if (serverSocket != SOCKET_NONE) return;
	goodbyeSent          = false;
	clientClosedByServer = false;
	clientLastError[0]   = 0;
	int fd               = socketOpenTCP();
	if (fd == SOCKET_NONE) {
		setError("Error opening socket");
		return;
	}
	uint32_t addr = 0;
	if (!socketResolveIPv4(serverName, &addr)) {
		socketClose(&fd);
		setError("Error, no such host");
		return;
	}
	socketSetNoDelay(fd);
	// A failed connect shows itself at the first send or receive, which drops the connection.
	const int err = socketConnect(fd, addr, clientSingleplayerPort ? clientSingleplayerPort : clientServerPort);
	if (err != 0 && err != EINPROGRESS) platformSleepUs(1000);
	socketSetNonBlocking(fd);
	serverSocket = fd;
	sendBufSent = sendBufLen = 0;
	recvBufLen               = 0;
	networkTrafficReset();
	connectionState = 1;
	lastPing        = clientClockMs();

	char line[40];
	const size_t n = networkNameLine(line, sizeof line, playerName);
	queueToServer(networkNativePreamble, networkNativePreambleLen);
	queueToServer(line, n);
	clientWrite();
}

// Moves the unsent rest of the send buffer to its start.
static void compactSendBuf() {
	if (sendBufSent == 0) return;
	memmove(sendBuf, sendBuf + sendBufSent, sendBufLen - sendBufSent);
	sendBufLen -= sendBufSent;
	sendBufSent = 0;
}

bool queueToServer(const void *data, size_t len) {
	if (serverSocket == SOCKET_NONE || len > CLIENT_SEND_BUF) return false;
	if (sendBufLen + len > CLIENT_SEND_BUF) {
		clientWrite();
		compactSendBuf();
		// The server is not reading: give it a bounded time, then drop the whole connection rather than
		// lose a single message from the middle of the stream.
		const u64 deadline = platformMonoMs() + clientSendWaitMs;
		while (serverSocket != SOCKET_NONE && sendBufLen + len > CLIENT_SEND_BUF) {
			const u64 now = platformMonoMs();
			if (now >= deadline) {
				clientDrop("Server stopped reading");
				return false;
			}
			socketWaitWritable(serverSocket, static_cast<int>(deadline - now));
			clientWrite();
			compactSendBuf();
		}
		if (serverSocket == SOCKET_NONE) return false;
	}
	memcpy(sendBuf + sendBufLen, data, len);
	sendBufLen += static_cast<u32>(len);
	return true;
}

bool packetQueueToServer(size_t len) { return len && queueToServer(packetBuffer, len); }

void clientWrite() {
	if (serverSocket == SOCKET_NONE) return;
	for (int i = 0; i < 4 && sendBufSent < sendBufLen; i++) {
		const ssize_t n = socketSend(serverSocket, sendBuf + sendBufSent, sendBufLen - sendBufSent);
		if (n == SOCKET_AGAIN || n == 0) break;
		if (n < 0) {
			clientLost();   // a reset or a broken pipe: the other side went away
			return;
		}
		sendBufSent += static_cast<u32>(n);
		sentBytesCurrentSession += static_cast<u64>(n);
	}
	if (sendBufSent >= sendBufLen) sendBufSent = sendBufLen = 0;
}

// Runs while a game runs even without a socket: a game whose connection never came about ends here too.
static void clientCheckPing() {
	if (serverSocket == SOCKET_NONE && !gameRunning) return;
	const u64 now = clientClockMs();
	if (now > lastPing && now - lastPing > CLIENT_PING_TIMEOUT) clientDrop("Server timed out");
}

// Returns true when the server closed the connection; what it sent before that is still to be handled.
static bool clientRead() {
	for (int i = 0; i < 4 && serverSocket != SOCKET_NONE && recvBufLen < NET_CLIENT_RECV_BUF; i++) {
		const ssize_t n = socketRecv(serverSocket, recvBuf + recvBufLen, NET_CLIENT_RECV_BUF - recvBufLen);
		if (n == SOCKET_AGAIN) break;
		if (n == SOCKET_CLOSED) return true;
		if (n < 0) {
			clientLost();   // a reset: the other side went away
			break;
		}
		recvBufLen += static_cast<u32>(n);
		recvBytesCurrentSession += static_cast<u64>(n);
	}
	return false;
}

void clientParse() {
	if (recvBufLen == 0) return;
	const u32 serial = clientFreeSerial;
	const packetReceiver r{PACKET_TO_CLIENT, -1, NET_CLIENT_RECV_BUF, CLIENT_MSGS_PER_CALL, clientParsePacket, nullptr,
	                       nullptr};
	const packetSplitResult res = packetSplit(r, recvBuf, recvBufLen);
	if (clientFreeSerial != serial) return; // a handler dropped the connection; the buffer is gone
	if (res.fatal) {
		clientDrop(res.error ? res.error : "Bad data from the server");
		return;
	}
	if (res.consumed) {
		memmove(recvBuf, recvBuf + res.consumed, recvBufLen - res.consumed);
		recvBufLen -= static_cast<u32>(res.consumed);
	}
}

// Ropes of the own player that changed since they were last sent.
static void clientSendOwnRopes() {
	if (playerID < 0 || playerID >= static_cast<int>(PLAYER_SLOTS)) return;
	for (u32 i = 0; i < ROPE_SLOTS_PER_PLAYER && serverSocket != SOCKET_NONE; i++) {
		const u32 index = static_cast<u32>(playerID) * ROPE_SLOTS_PER_PLAYER + i;
		if (!(ropeList[index].flags & ROPE_F_CHANGED)) continue;
		if (msgSendRopeUpdate(index)) ropeList[index].flags &= ~ROPE_F_CHANGED;
	}
}

void clientTranceive() {
	clientCheckPing();
	const u32 serial  = clientFreeSerial;
	const bool closed = serverSocket != SOCKET_NONE && clientRead();
	clientParse();
	if (closed) {
		// Noticed at once, not at the time-out: the last messages (a goodbye's reason) are handled first.
		u32 before = 0;
		while (clientFreeSerial == serial && recvBufLen && recvBufLen != before) {
			before = recvBufLen;
			clientParse();
		}
		if (clientFreeSerial == serial) clientLost();
		return;
	}
	if (serverSocket != SOCKET_NONE) clientSendOwnRopes();
	if (serverSocket != SOCKET_NONE) clientWrite();
}

// Every chungus in the table goes back to its pool with its chunks; only cells that hold one are touched,
// so the rest of the table keeps costing no memory.
static void clientFreeWorld() {
	if (!world) return;
	for (u32 i = 0; i < chungusCount; i++) {
		chungus *c = &chungusList[i];
		if (world[c->x][c->y & 127][c->z] != c) continue;
		worldChungusRelease(c);
	}
}

// The other players belong to the server that is gone: their records are freed and the slots forgotten.
static void clientFreePlayers() {
	for (character *&c : playerList) {
		if (c && c != player) {
			characterFreeHook(c);
			c->mesh = nullptr;
			c->hp   = -1;
		}
		c = nullptr;
	}
	playerID = -1;
}

void clientFree() {
	clientFreeSerial++;
	socketClose(&serverSocket);
	recvBufLen = sendBufSent = sendBufLen = 0;
	clientFreeWorld();
	clientFreePlayers();
	if (player) characterInit(player);
	connectionState = 0;
	gameRunning     = 0;
	handlerChatClear();
	// The program's hook ends the game and a singleplayer server, and brings back the menu.
	if (clientOpenMainMenu) clientOpenMainMenu();
}

// Drops the connection with a reason kept for the menu's error line (clientLastError, clientMenuSetError).
static void clientDrop(const char *why) {
	const u32 serial = clientFreeSerial;
	setError(why);   // the menu's error path may have dropped it already
	if (clientFreeSerial == serial) clientFree();
}

// The server went away. When nothing at all had arrived the connection never really opened (refused, or
// closed at once) and, unless the launcher named a cause while the connection was freed (its child ended),
// the player is told so rather than left without a word.
static void clientLost() {
	clientClosedByServer = true;
	const bool nothingArrived = recvBytesCurrentSession == 0;
	clientFree();
	if (nothingArrived && !clientLastError[0]) setError("Could not connect to the server");
}

void clientNetworkReset() {
	socketClose(&serverSocket);
	memset(serverName, 0, sizeof serverName);
	memset(playerName, 0, sizeof playerName);
	sendBufLen = sendBufSent = recvBufLen = 0;
	connectionState                       = 0;
	lastPing = lastLatency = 0;
	goodbyeSent            = false;
	clientClosedByServer   = false;
	clientServerPort       = CLIENT_SERVER_PORT;
	clientSingleplayerPort = 0;
	clientClockMs          = platformMonoMs;
	clientSendWaitMs       = 2000;
	clientLastError[0]     = 0;
	clientMenuSetError     = nullptr;
	clientOpenMainMenu     = nullptr;
	clientOnJoin           = nullptr;
	clientConsoleReply     = nullptr;
}
