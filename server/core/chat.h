// The end of a connection and the server's chat lines: closing a slot with its leave line, the join line
// and the names every client keeps, goodbye, and the one function every chat line goes out through.
#pragma once
#include "common/game/util.h"

#include <cstddef>

// Colour sequences of the console's chat lines; empty unless the start-up turns colours on.
extern const char *serverColourMsg;
extern const char *serverColourReset;

// Copies text into out with every control byte (below 32, and 127) written as \xNN, so that nothing a
// client sends can drive the console. Always NUL-terminated; returns out.
char *serverConsoleEscape(char *out, size_t cap, const char *text);

// One chat line (at most 253 characters) to every joined client, and printed.
void serverSendChatMsg(const char *text);
// Every open slot's name to everybody, then the join line of the new player (or the singleplayer banner).
void sendPlayerJoinMessage(u32 slot);
// charaterName of every slot that is not closed, to every slot.
void serverSendNames();
// A joined client said goodbye: answered and closed on a dedicated server; a singleplayer server quits
// once its only client says it.
void serverGoodbye(u32 slot);
// Closes a slot: its socket (once), the leave line, the player file of a joined player, the names, the
// closure, clientCount, and a forced world save when the slot was joined.
void serverCloseClient(u32 slot);
