// Being positions on the client.
#include "client/game/being.h"

#include "client/game/entity.h"

vec beingGetPos(being b) { return beingGetPosWith(b, &entityClientProbes); }
