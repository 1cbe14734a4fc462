// The animal pass: every animal within 256 blocks of the player, grown with its age (the werebunny also
// with the night), with its head wobble, its shadow and the anchor point the interface's overlay reads.
#pragma once

#include "common/game/util.h"

struct animal;

// The uniform scale of a at the tick count gameTime: 0.5 at birth growing to 1 after 20 ticks of age; a
// werebunny's grows by up to its double as the world darkens.
float animalDrawScale(const animal *a, u32 gameTime);
void animalDrawAll();
