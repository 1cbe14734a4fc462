// The server's fires: taking a slot and deleting by moving the last fire into the hole.
#pragma once
#include "common/game/projectile.h"

// The slot for a new fire: the next one, or, when all 16,384 are in use, a random one whose fire is
// overwritten (its being-list entry is removed first). The caller fills the record.
u32 fireNewSlot();
// Removes fire i by moving the last fire into its slot; an index at or above fireCount does nothing.
void fireDel(u32 i);
// Broadcasts fire i to every client.
void fireSendUpdate(u32 i);
