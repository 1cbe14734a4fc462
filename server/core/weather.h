// The server's weather globals and its tick counter, which world.global keeps across runs.
#pragma once
#include "common/game/util.h"
#include "common/game/vec.h"

extern u32 gameTime;   // authoritative tick counter; a day is 2^20 ticks
extern vec cloudOff;   // cloud texture offset, each component in 0..256
extern vec windVel;    // current wind, blocks per tick
extern vec windGVel;   // wind goal
extern u8 cloudDensityMin;    // current cloud threshold (lower is denser)
extern u8 cloudGDensityMin;   // threshold goal
extern u8 rainIntensity;      // 0 dry
