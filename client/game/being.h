// The client's resolution of beings to positions.
#pragma once
#include "common/game/being.h"
#include "common/game/vec.h"

// beingGetPosWith over the client's probes: a character slot is the own player when it is playerID, else
// playerList; hooks resolve through hookList. (-1, -1, -1) for anything that cannot be resolved.
vec beingGetPos(being b);
