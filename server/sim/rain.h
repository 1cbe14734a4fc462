// The server's rain: drops spawned under dense clouds over the chunguses in memory and announced to every
// client, falling until they hit a block, where they weaken fires and green dry grass.
#pragma once
#include "common/game/rain.h"

// The splash of a drop in the solid cell (x, y, z): every fire in the 3 x 3 x 3 cube around it loses 256
// strength (not below -256) and is announced (fireRecvUpdate, then fxProjectileHit (2, 0x100, the fire's
// cell)): fireDouse by default; tests record instead, null leaves the fires alone.
extern void (*rainSplashFire)(int x, int y, int z);

// While it rains, for every chungus in memory one draw whose low byte is at most the intensity lets a
// chungus of even y spawn a drop at a random column 32 blocks above its floor, where the cloud texture
// (carried by the cloud offset) is dense enough; each drop is sent to every client as rainRecvUpdate.
void weatherDoRain();
// The rain pass, once per tick: the drops move; one that left the world or its chungus in memory is
// removed, one that reached a block splashes (fires, dry grass to grass with chance 1 in 2) and is removed.
void rainUpdateAll();
