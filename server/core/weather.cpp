// Storage of the weather and the tick counter. The passes that change them come with the tick.
#include "server/core/weather.h"

u32 gameTime        = 0;
vec cloudOff         = {};
vec windVel          = {};
vec windGVel         = {};
u8 cloudDensityMin  = 0;
u8 cloudGDensityMin = 0;
u8 rainIntensity    = 0;
