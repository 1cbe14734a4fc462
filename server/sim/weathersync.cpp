// Packing the weather globals into weatherRecvUpdate.
#include "server/sim/weathersync.h"

#include "common/game/messages.h"
#include "server/net/sendbuf.h"

void weatherSendUpdate(int c) {
	msgWeatherUpdate m{};
	m.cloudOff         = {cloudOff.x, cloudOff.y, cloudOff.z};
	m.windVel          = {windVel.x, windVel.y, windVel.z};
	m.windGVel         = {windGVel.x, windGVel.y, windGVel.z};
	m.cloudDensityMin  = cloudDensityMin;
	m.cloudGDensityMin = cloudGDensityMin;
	m.rainIntensity    = rainIntensity;
	serverSendMsg(c < 0 ? -1 : c, m);
}
