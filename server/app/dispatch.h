// The handler of every message type a client sends; the network server's message loop calls it for
// each whole message of a joined connection.
#pragma once
#include "common/game/packet.h"
#include "common/game/util.h"

// One handler; false when it closed the connection.
bool serverParseSinglePacket(u32 slot, const packet &p);

// placeBlock and mineBlock apply only within this many blocks of the sender's character.
constexpr float DISPATCH_EDIT_REACH = 256.f;
// Edits refused, out of reach or with no chunk record to store them in, each answered with the chunk as the server holds it.
extern u64 dispatchRefusedEdits;
