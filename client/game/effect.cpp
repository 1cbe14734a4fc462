// The simulation's effect hooks.
#include "client/game/effect.h"

effectServicesT effectServices;
