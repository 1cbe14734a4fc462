// The message loop over a joined connection's receive buffer and the handler of every message type.
#pragma once
#include "common/game/packet.h"
#include "common/game/util.h"

// Runs the loop from recvOffset: at most 64 messages, each only once it lies whole in the buffer. A
// message that can never fit the buffer, or one of the wrong direction, closes the connection.
void serverParsePacket(u32 slot);
// One handler; false when it closed the connection.
bool serverParseSinglePacket(u32 slot, const packet &p);
