// The server's animal hit test for thrown items and projectiles: it marks the animals it touches and
// deals no damage.
#pragma once
#include "common/game/being.h"
#include "common/game/vec.h"

// Marks, with mark, every animal other than exclude that stands in the being list of block pos, is
// closer than 1 block and does not carry the mark yet; returns how many it marked. 0 for a position
// outside the world.
u32 animalHitCheck(vec pos, u16 mark, being exclude);
