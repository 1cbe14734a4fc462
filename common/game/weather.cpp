// Storage of the shared weather and clock, the start-up weather and the rules both programs step.
#include "common/game/weather.h"

#include "common/game/rng.h"

// Holds the weather as global state and advances it by rules keyed to a step number. The rain
// rules can raise the cloud threshold goal, the drift moves the current threshold toward that
// goal, and that threshold decides whether rain grows or fades.
u32 gameTime         = 0;
i32 msPerTick        = 4;
vec cloudOff         = {};
vec windVel          = {};
vec windGVel         = {};
u8 cloudDensityMin  = 0;
u8 cloudGDensityMin = 0;
u8 rainIntensity    = 0;
u32 weatherCounter  = 0;

void weatherReset() {
	cloudOff = windVel = windGVel = vecZero();
	cloudDensityMin = cloudGDensityMin = rainIntensity = 0;
	weatherCounter = 0;
}

void weatherInit() {
	const vec v      = vecRng();
	windGVel         = {v.x / 512.f, 0.f, v.z / 512.f};
	windVel          = windGVel;
	cloudDensityMin  = 154;
	cloudGDensityMin = 154;
	rainIntensity    = 0;
	weatherCounter   = 0;
}

void weatherClampClouds() {
	if (cloudDensityMin < 128) cloudDensityMin = 128;
	if (cloudGDensityMin < 128) cloudGDensityMin = 128;
}

// The values are 8 bits wide: a rise at 255 would wrap to the driest or densest end.
static bool raise(u8 *v) {
	if (*v == 255) return false;
	++*v;
	return true;
}

bool weatherRainRules(u32 t) {
	if (rainIntensity == 0) return false;
	if (t % 512 == 1) {
		if (cloudDensityMin < 160) raise(&rainIntensity);
		else rainIntensity--;
	} else if (t % 256 == 2) {
		// At intensity 64 the low bytes 0..63 pass, a chance of 64 in 256.
		if ((rngNext() & 255) < rainIntensity) return raise(&cloudGDensityMin);
	} else if (t % 64 == 3 && cloudDensityMin > 180) {
		// Cannot wrap below 0: the intensity was nonzero on entry and one branch at most runs per
		// call.
		rainIntensity--;
	}
	return false;
}

static float wrap256(float f) {
	// One correction suffices only for steps smaller than 256: 256.5 becomes 0.5, while exactly
	// 256 stays.
	if (f > 256.f) return f - 256.f;
	if (f < 0.f) return f + 256.f;
	return f;
}

void weatherDrift(u32 t) {
	if (t % 256 == 0 && cloudDensityMin != cloudGDensityMin) {
		if (cloudDensityMin < cloudGDensityMin) cloudDensityMin++;
		else cloudDensityMin--;
	}
	windVel  = vecDivS(vecAdd(vecMulS(windVel, 255.f), windGVel), 256.f);
	cloudOff = vecAdd(cloudOff, windVel);
	cloudOff = {wrap256(cloudOff.x), wrap256(cloudOff.y), wrap256(cloudOff.z)};
}
