// The client's weather and rain passes: the shared weather rules without the server's random changes,
// and the drops falling through the client world store and splashing on its blocks.
#pragma once
#include "common/game/rain.h"
#include "common/game/weather.h"

// The splash of a drop that hit a block at pos: 16 particles (velocity (r - 0.5) * 0.02 per axis, size 16,
// growth 6, colour 0xFFB05020, lifetime 64). fxInstall sets it to fxRainDrop; null shows nothing.
extern void (*rainSplashFx)(vec pos);

// One weather step per tick (profiler entry "weatherUpdateAll").
void weatherUpdateAll();
// One rain step per tick (profiler entry "rainUpdateAll"): the drops move, and those below y 0, shrunk
// away, outside the world, over a chungus not loaded or in a block are removed, a block with a splash.
void rainUpdateAll();
