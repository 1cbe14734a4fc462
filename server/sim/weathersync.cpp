// Packing the weather globals into weatherRecvUpdate.
#include "server/sim/weathersync.h"

#include "common/game/messages.h"
#include "server/net/sendbuf.h"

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
