// Which animals each client sees up close, and the animalSync messages that mirror them.
#pragma once
#include "common/game/util.h"

constexpr float ANIMAL_NEAR_DIST2 = 6083.9995f;   // about 78 blocks

// Refreshes slot c's bit in every animal's clientsNear (nothing unless c is joined with a character).
void animalUpdatePriorities(u32 c);
// Animal i to slot c in full, or as an empty entry when its chungus is not loaded or not subscribed by c.
void animalServerSync(u32 c, u32 i);
// Animal i to slot c in full.
void animalSync(u32 c, u32 i);
