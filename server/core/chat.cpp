// Closing, chat and join lines.
#include "server/core/chat.h"

#include "common/game/messages.h"
#include "server/core/character.h"
#include "server/core/client.h"
#include "server/core/sendbuf.h"
#include "server/core/serverlisp.h"
#include "server/world/worldgen.h"

#include <cstdio>
#include <cstring>

// Chat lines are built in the shared packetBuffer, sent to clients and printed through the
// escaper. Closing a slot runs in a fixed order: socket, player save, leave line, closed state,
// broadcasts of count and names, then the trimming of clientCount and the world save. The leave
// line is formatted before any of this can disturb the slot's name, and the closed state keeps the
// slot out of the final name broadcast.
const char *serverColourMsg   = "";
const char *serverColourReset = "";

// An escape is written whole or not at all: byte 27 becomes the four characters \x1B, which need
// cap 5 with the NUL. The first byte that does not fit ends the copy.
char *serverConsoleEscape(char *out, size_t cap, const char *text) {
	if (cap == 0) return out;
	size_t o = 0;
	for (const u8 *p = reinterpret_cast<const u8 *>(text); *p; p++) {
		if (*p < 32 || *p == 127) {
			if (o + 4 >= cap) break;
			snprintf(out + o, cap - o, "\\x%02X", *p);
			o += 4;
		} else {
			if (o + 1 >= cap) break;
			out[o++] = static_cast<char>(*p);
		}
	}
	out[o] = 0;
	return out;
}

void serverSendChatMsg(const char *text) {
	const size_t n = msgBuildChat(packetBuffer, text);
	if (n) sendToAll(packetBuffer, static_cast<u32>(n));
	char esc[1024];
	printf("%s[MSG]%s %s\n", serverColourMsg, serverColourReset, serverConsoleEscape(esc, sizeof esc, text));
}

void serverSendNames() {
	for (u32 i = 0; i < clientCount; i++) {
		if (clients[i].state == CS_CLOSED) continue;
		msgCharacterName m{};
		m.slot = static_cast<u16>(i);
		memcpy(m.name, clients[i].name, 31);
		serverSendMsg(-1, m);
	}
}

void sendPlayerJoinMessage(u32 slot) {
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
		// Flushed here because closing discards whatever is still in the send buffer.
		serverSendClient(slot);
		serverCloseClient(slot);
	} else if (clientCount == 1) {
		quit = 1;
	}
	printf("[SRV] Client said goodbye\n");
}

void serverCloseClient(u32 slot) {
	if (slot >= CLIENT_MAX) return;
	client *c = &clients[slot];
	// A repeated close must not save, announce or broadcast again.
	if (c->state == CS_CLOSED) {
		serverCloseSocket(slot);
		return;
	}
	const bool joined = c->state == CS_PLAYING;
	serverCloseSocket(slot);

	char line[256];
	// The unsigned cast lets names starting with a byte above 127 count as named.
	if (static_cast<u8>(c->name[0]) >= 32) snprintf(line, sizeof line, "%s[%u] left", c->name, slot);
	else snprintf(line, sizeof line, "Someone left");

	if (c->character != nullptr) {
		// A connection turned away for a name in use never joined, so it never writes that player's file.
		if (joined && serverNameFileSafe(c->name) && serverSave.playerSave) serverSave.playerSave(c->character, c->name);
		characterFree(c->character);
		c->character = nullptr;
	}
	if (joined) serverSendChatMsg(line);
	c->state = CS_CLOSED;
	c->flags &= ~CLIENT_F_DROP;
	c->sendBufSent = c->sendBufLen = c->sendBufCompressed = 0;
	c->recvOffset = c->recvBufLen = 0;

	msgSetPlayerCount pc{};
	pc.count   = static_cast<u16>(clientCount);
	pc.leaving = static_cast<u16>(slot);
	serverSendMsg(-1, pc);
	serverSendNames();

	serverClosureRelease(c->cl);
	c->cl = nullptr;

	// clientCount is one past the highest open slot: with slots 0 to 2 open, closing 1 leaves it
	// at 3, and closing 2 then makes it 1.
	u32 n = clientCount;
	while (n > 0 && clients[n - 1].state == CS_CLOSED) n--;
	clientCount = n;

	if (joined && serverSave.worldSave) serverSave.worldSave(true);
}
