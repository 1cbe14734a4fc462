// The server's explosions: a sphere of blocks mined with their drops, entities pushed away, flame
// shrapnel thrown and every client told. Players and animals are not hurt here; each client applies the
// blast to its own player.
#pragma once
#include "common/game/vec.h"

constexpr float EXPLODE_STRENGTH_MAX = 64.f;

// Explosion of strength (acting as at most 64) at pos; style 0 a bomb or fire, 1 a beam's burst. A
// non-finite position or strength does nothing.
void explode(vec pos, float strength, int style);
