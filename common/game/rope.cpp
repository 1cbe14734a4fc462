// The rope pool.
#include "common/game/rope.h"

#include <cstring>

rope ropeList[ROPE_MAX];

void ropeListReset() { memset(ropeList, 0, sizeof ropeList); }
