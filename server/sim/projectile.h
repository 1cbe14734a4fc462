// The server's pass over every projectile slot, whoever made it: hits on players and animals, homing,
// water on fires, impacts that set fires. Also the server's own projectiles (guardian bolts, their
// bursts, explosion shrapnel) in slots 7936 to 8191.
#pragma once
#include "common/game/being.h"
#include "common/game/projectile.h"
#include "common/game/vec.h"

// Marks what one projectile step hits: lowered by 1 per live projectile step; players take all 32 bits,
// animals the low 16.
extern u32 projectileIteration;

// A server projectile; its slot, or -1 when the server's range has no free slot. The range is shared with
// client slot 31, which fills its block from the bottom: the server takes the highest slot that holds no
// live projectile, so the two only meet when the block is nearly full and never overwrite each other.
// Time to live 4096 with a target, else 512; announced to every client.
i32 projectileNew(vec pos, float yaw, float pitch, being target, being source, i16 style, float speed);
// Explosion shrapnel: a flame with no target or source at speed 0.07; false when no slot was free.
bool projectileNew(vec pos, float yaw, float pitch);
// The tick's pass over all 8,192 slots.
void projectileUpdateAll();
// Empties the pool and restarts the step mark.
void projectileServerReset();
