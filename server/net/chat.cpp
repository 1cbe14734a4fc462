// Chat lines and names.
#include "server/net/chat.h"

#include "common/game/messages.h"
#include "server/net/client.h"
#include "server/net/sendbuf.h"

#include <cstdio>
#include <cstring>

// Formats chat and name messages for the clients and echoes chat lines to the console with control
// bytes made visible. Both kinds go out by way of the shared send functions.
const char *serverColourMsg   = "";
const char *serverColourReset = "";

char *serverConsoleEscape(char *out, size_t cap, const char *text) {
	if (cap == 0) return out;
	size_t o = 0;
	for (const u8 *p = reinterpret_cast<const u8 *>(text); *p; p++) {
		if (*p < 32 || *p == 127) {
			// Stops rather than cutting an escape short; four characters and the NUL must fit.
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
	// A build result of 0 sends nothing, but the line is still printed.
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
