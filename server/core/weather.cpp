// Storage of the weather globals (the tick counter lives with the tick). The passes that change them
// come with the weather.
#include "server/core/weather.h"

vec cloudOff         = {};
vec windVel          = {};
vec windGVel         = {};
u8 cloudDensityMin  = 0;
u8 cloudGDensityMin = 0;
u8 rainIntensity    = 0;
