// The handler of every message type a client sends; the network server's message loop calls it for
// each whole message of a joined connection.
#pragma once
#include "common/game/packet.h"
#include "common/game/util.h"

// One handler; false when it closed the connection.
bool serverParseSinglePacket(u32 slot, const packet &p);
