// The client's weather and rain steps over its own world store.
#include "client/game/weather.h"

#include "client/game/world.h"
#include "common/game/profiler.h"

void (*rainSplashFx)(vec pos) = nullptr;

void weatherUpdateAll() {
	static const u32 pi = profGetIndex("weatherUpdateAll");
	profStart(pi);
	const u32 t = weatherCounter;
	weatherClampClouds();
	weatherRainRules(t);   // the server announces the goal it raised; here it only follows
	weatherDrift(t);
	weatherCounter++;
	profStop(pi);
}

static bool rainClientLoaded(int x, int y, int z) { return worldGetChungus(x, y, z) != nullptr; }
static bool rainClientSolid(int x, int y, int z) { return worldGetB(x, y, z) != 0; }
static void rainClientSplash(vec pos, int, int, int) {
	if (rainSplashFx) rainSplashFx(pos);
}

static constexpr rainWorld rainClientWorld = {true, rainClientLoaded, rainClientSolid, rainClientSplash};

void rainUpdateAll() {
	static const u32 pi = profGetIndex("rainUpdateAll");
	profStart(pi);
	rainPosStep();
	rainCellPass(rainClientWorld);
	profStop(pi);
}
