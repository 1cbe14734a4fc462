// Fires on the client: the server's fires mirrored by index with its count, each kept in the being list
// of its cell, and the burn they give the own player standing too close.
#pragma once
#include "common/game/messages.h"
#include "common/game/projectile.h"

struct chungus;

// A fire update from the server: a smaller count drops the fires at and above it, a larger one adds
// empty ones; then the fire at index (below the count) takes its cell and strength.
void fireRecvUpdate(const msgFireUpdate &m);
// Removes fire i, moving the last fire into its slot; an index at or above fireCount does nothing.
void fireDel(u32 i);
// Removes every fire whose cell lies in the chungus (it is being freed).
void fireDelChungus(const chungus *c);
// One fire in 128, chosen by the tick counter: a fire near enough burns the own player for 1 health.
void fireCheckPlayerBurn(u32 tickCounter);
