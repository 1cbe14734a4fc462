// The client's copy of the weather the server announces: clouds, wind and rain.
#pragma once
#include "common/game/util.h"
#include "common/game/vec.h"

extern vec cloudOff, windVel, windGVel;
extern u8 cloudDensityMin, cloudGDensityMin, rainIntensity;

void weatherReset();   // everything 0, as before the first announcement
