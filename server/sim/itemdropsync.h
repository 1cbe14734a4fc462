// The itemDropUpdate messages that mirror the server's item drops into the clients.
#pragma once
#include "common/game/util.h"

// Drop i (index, count, item, position, velocity) to client slot c, or to every slot below the client count
// when c is negative; nothing for an index at or above itemDropCount or a slot without an entity.
void itemDropSendUpdate(int c, u32 i);
