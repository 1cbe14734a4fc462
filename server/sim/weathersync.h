// The server's weather: the tick's weather pass with its random changes, and broadcasting the weather as
// weatherRecvUpdate.
#pragma once
#include "common/game/weather.h"

// weatherRecvUpdate with the current weather to slot c, or to every slot when c is -1.
void weatherSendUpdate(int c);
// The weather pass, once per tick: the shared rules plus a new wind goal (chance 1 in 2^18), a denser
// cloud goal (1 in 65,536), rain spawning while it rains and, while dry under clouds denser than 150,
// a chance of rain every 4096 passes; every change of a goal or of the start of rain is broadcast.
void weatherUpdateAll();
