// The server's grenades: thrown by clients (and by exploding cluster grenades), flown on their entities
// until the fuse runs out, then an explosion and, for a cluster grenade, its bomblets.
#pragma once
#include "common/game/vec.h"
#include "common/game/util.h"

constexpr u32 GRENADE_CLUSTER_MAX = 256;   // bomblets one grenade throws at most

// A grenade at pos thrown towards rot (yaw, pitch): 0.15 blocks per tick below strength 1.5, else 0.12.
// Returns its fuse (300 to 811 ticks), or 0 when the grenade or the entity pool is full and nothing was
// made. Clients learn of it through the synchronisation.
i32 grenadeNew(vec pos, vec rot, float strength, float clusterCount, float clusterStrength);
// The tick's pass over every grenade, from the last down to the first.
void grenadeUpdateAll();
