// The server's animals: creation and their life cycle. The record and pool are shared (common/game/animal.h).
#pragma once
#include "common/game/animal.h"

// A new animal at pos, or null for type 0. gender -1 random, 1 male, other values female. A full pool evicts
// a random animal to make room.
animal *animalNew(vec pos, u32 type, int gender);
struct chungus;
// Deletes, without loot, every live animal whose position lies in the chungus (an unload, or a chungus
// file about to put its saved animals in place of the generated ones).
void animalDelChungus(const chungus *c);
