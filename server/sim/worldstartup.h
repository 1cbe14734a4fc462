// One start of the server's world, the same for the program, the tests, the benchmarks and the tools.
#pragma once
#include "common/game/util.h"

// Empty pools for chunks, chunguses, beings, entities and every simulation record; the world table; the
// server's being lookups and the record hooks of the world; optionWorldSeed = seed; and, unless noiseMaps
// is false, the five noise maps of that seed (generation draws on them).
void worldStartup(i32 seed, bool noiseMaps = true);
