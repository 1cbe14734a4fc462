// The landscape pass: grass and dry grass under cover slowly turn to dirt.
#pragma once
#include "common/game/util.h"

extern u32 landscapeCounter;   // tick count of the pass; chooses the slice of the chunk pool

// One tick: the chunks whose pool index is landscapeCounter mod 16384 (step 16384), each covered grass
// block turning to dirt with a chance of 1 in 16; then the counter advances.
void landscapeUpdateAll();
