// The two hostile animals: the werebunny, a bunny that turns on players in the dark and hunts bunnies,
// and the guardian, which shoots bolts at players it can see and then retreats.
#pragma once
#include "common/game/animal.h"

// Fires a server projectile (projectileNew by default; tests record instead); null fires nothing.
extern void (*animalProjectileNew)(vec pos, float yaw, float pitch, being target, being source, i16 style,
                                   float speed);

// The daylight of a time of day: below 0.5 it is dark.
float animalBrightness(u32 gameTime);
// Solid cells (generating reads) met on the way from from to to in half-block steps; stops at 3.
u32 lineOfSightBlockCount(vec from, vec to);

void animalThinkWerebunny(animal *a);
// The guardian's combat decision; false when its think ends there.
bool animalAggresive(animal *a);
void animalThinkGuardian(animal *a);
