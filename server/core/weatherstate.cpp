// The weather globals and the tick counter. The save-file work brings the module that owns them
// (weather.cpp, with world.global); this file goes when that module is merged in.
#include "server/core/weathersync.h"

u32 gameTime        = 0;
vec cloudOff        = {0, 0, 0};
vec windVel         = {0, 0, 0};
vec windGVel        = {0, 0, 0};
u8 cloudDensityMin  = 154;
u8 cloudGDensityMin = 154;
u8 rainIntensity    = 0;
