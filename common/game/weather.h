// The weather and the clock of day both programs keep: the server changes them and announces them, the
// client draws from its copy, and world.global keeps them across runs.
#pragma once
#include "common/game/util.h"
#include "common/game/vec.h"

extern u32 gameTime;    // ticks; a day is 2^20; the server's is authoritative and sent with "setTime"
extern i32 msPerTick;   // tick length in ms, 4 by default; below 1 counts as 1
extern vec cloudOff;    // cloud texture offset, each component in 0..256
extern vec windVel;     // current wind, blocks per tick
extern vec windGVel;    // wind goal
extern u8 cloudDensityMin;    // current cloud threshold (lower is denser)
extern u8 cloudGDensityMin;   // threshold goal
extern u8 rainIntensity;      // 0 dry

// Clouds, wind and rain all 0, as before the first announcement (the clock is left alone).
void weatherReset();
