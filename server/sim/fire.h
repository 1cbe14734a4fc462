// The server's fires: taking a slot, deleting by moving the last fire into the hole, and the fireUpdate
// messages that mirror them into the clients.
#pragma once
#include "common/game/projectile.h"

// The slot for a new fire: the next one, or, when all 16,384 are in use, a random one whose fire is
// overwritten (its being-list entry is removed first). The caller fills the record.
u32 fireNewSlot();
// Removes fire i by moving the last fire into its slot; an index at or above fireCount does nothing.
void fireDel(u32 i);
// Fire i (index, count, cell, strength) to client slot c, or to every slot when c is negative; nothing for
// an index at or above fireCount.
void fireSendUpdateTo(int c, u32 i);
// Broadcasts fire i to every client.
void fireSendUpdate(u32 i);
// How fast block b burns: 4 for Grass, Coal and wood, 6 for leaves, 1 for everything else (air too).
i32 fireBlockBurnRate(u8 b);
