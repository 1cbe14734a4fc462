// The client's side of an explosion: it pushes the own player and every entity away from its centre
// and hurts the own player; a bomb (style 0) is heard and seen, a beam's burst (style 1) only seen.
#pragma once
#include "common/game/vec.h"

void explode(vec pos, float strength, int style);
// Points the shared "explode" native at this module.
void explodeInstall();
