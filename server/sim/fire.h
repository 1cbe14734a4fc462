// The server's fires: taking a slot, deleting by moving the last fire into the hole, merging additions,
// the update pass that burns, spreads with the wind and explodes, and the fireUpdate messages that mirror
// them into the clients.
#pragma once
#include "common/game/projectile.h"

constexpr i32 FIRE_ADD_CAP      = 1024;    // additions never raise a fire beyond this
constexpr i32 FIRE_STRENGTH_CAP = 30000;   // the update never raises a fire beyond this

// Where the wind pushes spreading fires: -1, 0 or +1 per axis, from windVel at the start of every pass.
extern i32 windFireOffX, windFireOffY, windFireOffZ;
// The update pass's call counter: the pass visits the fires whose index is this modulo 32.
extern u32 fireUpdateCounter;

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

// Fuel a fire takes from block b per update (also what a burning drop takes): 4 for grass, coal and wood,
// 6 for leaves, 1 for everything else, air included.
i32 fireBurnRate(u8 b);
// The fire in exactly this cell, found through the cell's own being list; -1 when there is none or the
// cell lies outside the world.
i32 fireAt(int x, int y, int z);
// Adds s to the fire in the cell, making one (strength 0, oxygen 8) when there is none, and broadcasts
// it. The sum is capped at 1024 but never lowers a stronger fire. Nothing when y is 32768 or more.
void fireNew(u16 x, u16 y, u16 z, i32 s);
// One spreading step of fire i: strength / 128 tries at solid cells, then strength / 64 + 1 at leaves.
void fireSpread(u32 i);
// The tick's pass over 1/32 of the fires.
void fireUpdateAll();
