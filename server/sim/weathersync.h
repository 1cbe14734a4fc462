// Broadcasting the weather: weatherRecvUpdate packed from the weather globals.
#pragma once
#include "common/game/weather.h"

// weatherRecvUpdate with the current weather to slot c, or to every slot when c is -1.
void weatherSendUpdate(int c);
