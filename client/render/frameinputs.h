// State the frame reads that belongs to modules not built yet (network client, start-up, options, tick,
// weather). Gap: each definition in frameinputs.cpp moves to its owner when that module exists; this header
// then includes the owner's header instead.
#pragma once

#include "common/game/util.h"

extern i32 connectionState;   // network client: 0 none, 1 connected and greeted, 2 joined
extern u8 gameRunning;        // start-up: a game (world, connection) is running
extern u32 gameTime;          // client tick: tick counter, a day is 2^20 ticks
extern u8 cloudDensityMin;    // weather: cloud density threshold (154 at start-up)
extern u8 optionThirdPerson;  // options: third-person camera
extern int screenRefreshRate; // start-up: the desktop mode's refresh rate in Hz; 0 when SDL could not tell
