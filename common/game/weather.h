// The weather and the clock of day both programs keep: the server changes them and announces them, the
// client draws from its copy, and world.global keeps them across runs. Both programs step the same rules
// every tick (below), so a client stays close to the server between announcements.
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
extern u32 weatherCounter;    // weather steps so far

// Clouds, wind and rain all 0, as before the first announcement (the clock is left alone).
void weatherReset();
// The start-up weather: a wind goal (x / 512, 0, z / 512) of a vecRng draw, the wind at its goal, both
// cloud thresholds 154, dry; the step counter starts at 0.
void weatherInit();

// The weather step's shared rules, in their order; t is weatherCounter before the step adds 1.
// Both thresholds raised to at least 128.
void weatherClampClouds();
// While it rains: at t mod 512 = 1 the intensity rises by 1 under clouds denser than 160 (at most 255)
// and falls by 1 otherwise; at t mod 256 = 2 one draw whose low byte is below the intensity raises the
// threshold goal by 1 (at most 255); at t mod 64 = 3 thin clouds (above 180) lower the intensity by 1.
// True when the goal changed. Nothing while dry.
bool weatherRainRules(u32 t);
// At t mod 256 = 0 the threshold moves 1 toward its goal; the wind moves 1/256 of the way to its goal and
// carries the cloud offset, which wraps into 0..256.
void weatherDrift(u32 t);
