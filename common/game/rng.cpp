// The shared generator.
#include "common/game/rng.h"

u64 RNGValue = 0;
