// The server's weather pass and the weatherRecvUpdate that announces it.
#include "server/sim/weathersync.h"

#include "common/game/messages.h"
#include "common/game/rng.h"
#include "server/net/sendbuf.h"
#include "server/sim/rain.h"

void weatherSendUpdate(int c) {
	msgWeatherUpdate m{};
	m.cloudOff         = netVecOf(cloudOff);
	m.windVel          = netVecOf(windVel);
	m.windGVel         = netVecOf(windGVel);
	m.cloudDensityMin  = cloudDensityMin;
	m.cloudGDensityMin = cloudGDensityMin;
	m.rainIntensity    = rainIntensity;
	serverSendMsg(c < 0 ? -1 : c, m);
}

// A chance of 1 in mask + 1 (mask = 2^k - 1): the low k bits of one draw are all 0.
static bool weatherChance(u32 mask) { return (rngNext() & mask) == 0; }

void weatherUpdateAll() {
	const u32 t = weatherCounter;
	weatherClampClouds();
	if (weatherChance((1u << 18) - 1)) {
		const float fx = rngFloat();
		(void)rngNext();   // the y draw is not used: the wind stays level
		const float fz = rngFloat();
		windGVel       = {(fx - 0.5f) / 256.f, 0.f, (fz - 0.5f) / 256.f};
		weatherSendUpdate(-1);
	}
	if (weatherChance(0xFFFF)) {
		cloudGDensityMin--;
		weatherSendUpdate(-1);
	}
	if (rainIntensity > 0) {
		weatherDoRain();
		if (weatherRainRules(t)) weatherSendUpdate(-1);
	} else if (cloudDensityMin < 150 && t % 4096 == 0) {
		const u32 mask = cloudDensityMin <= 135 ? 3u : (1u << (cloudDensityMin - 134)) - 1;
		if (weatherChance(mask)) {
			rainIntensity = 1;
			weatherSendUpdate(-1);
		}
	}
	weatherDrift(t);
	weatherCounter++;
}
