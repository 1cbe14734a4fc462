// The synchronisation pass: what one client receives each time it has sent its own state: the other
// players, then a budgeted slice of every object pool, so that a slow connection receives less per pass.
#pragma once
#include "common/game/util.h"

constexpr i64 SYNC_ITEM_DROP_PING_MS = 20;   // budgets grow while the last pingPong is younger than these
constexpr i64 SYNC_ANIMAL_PING_MS    = 50;

// Steps before the chunk streaming of one pass for slot s, in order: other players, item drops,
// grenades, block mining, animals, projectiles, fires, throwables. The caller streams chunks, clears
// CLIENT_F_UPDATED and counts the pass (syncCount) afterwards.
void syncObjects(u32 s);

