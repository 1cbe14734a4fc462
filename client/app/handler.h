// Handling of every message from the server: the own player, the other players, the client world store,
// chat, time and weather, the mirrored pools of the simulation, effects, console replies.
#pragma once
#include "client/render/miningdraw.h"
#include "common/game/weather.h"
#include "common/game/packet.h"
#include "common/game/util.h"
#include "common/game/vec.h"

constexpr u32 CHAT_LINES       = 12;
constexpr u32 CHAT_LINE_LEN    = 256;
// Owned here until the chat panel, the tick and the weather exist; the mining list is the overlay's.
extern char playerNames[32][32];                 // by server slot
extern char chatLog[CHAT_LINES][CHAT_LINE_LEN];  // oldest first, the newest line last
// gameTime is the tick's (client/game/tick.h); "setTime" overwrites it.

// Handles one message (the splitter's handler; ctx is unused). Returns false when the message ended the
// connection (a goodbye, or a send failure on an answer).
bool clientParsePacket(void *ctx, const packet &p);

void handlerChatClear();
// Resets the tables above (tests).
void handlerReset();
