// Storage of the shared weather and clock; the passes that change them belong to each program.
#include "common/game/weather.h"

u32 gameTime         = 0;
i32 msPerTick        = 4;
vec cloudOff         = {};
vec windVel          = {};
vec windGVel         = {};
u8 cloudDensityMin  = 0;
u8 cloudGDensityMin = 0;
u8 rainIntensity    = 0;

void weatherReset() {
	cloudOff = windVel = windGVel = vecZero();
	cloudDensityMin = cloudGDensityMin = rainIntensity = 0;
}
