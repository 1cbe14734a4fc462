// The throwableRecvUpdate messages that mirror the server's thrown items into the clients.
#pragma once
#include "common/game/util.h"

// Throwable i to client slot c, or to every slot below the client count when c is negative; nothing for
// an index at or above throwableCount or a slot without an entity. A throwable whose amount is 0 is freed
// (entity and slot back to their pools) and announced without position, so the clients remove it.
void throwableSendUpdate(int c, u32 i);
