// The projectileUpdate messages that mirror the server's projectile slots into the clients.
#pragma once
#include "common/game/util.h"

// Slot i (index, style, time to live, source, target, position, velocity) to client slot c, or to every
// slot below the client count when c is negative. Nothing for an index outside the pool.
void projectileSendUpdate(int c, u32 i);
