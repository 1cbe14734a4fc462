// The client's weather state; "weatherRecvUpdate" fills it and the sky, clouds and rain read it.
#include "client/game/weather.h"

vec cloudOff, windVel, windGVel;
u8 cloudDensityMin, cloudGDensityMin, rainIntensity;

void weatherReset() {
	cloudOff = windVel = windGVel = vecZero();
	cloudDensityMin = cloudGDensityMin = rainIntensity = 0;
}
