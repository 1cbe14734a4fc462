// The server's animals: creation, the movement pass, needs, burning, suffocation and death. The record
// and pool are shared (common/game/animal.h); behaviour is animalbehave.h.
#pragma once
#include "common/game/animal.h"

// A new animal at pos, or null for type 0. gender -1 random, 1 male, other values female. A full pool evicts
// a random animal to make room.
animal *animalNew(vec pos, u32 type, int gender);
struct chungus;
// Deletes, without loot, every live animal whose position lies in the chungus (an unload, or a chungus
// file about to put its saved animals in place of the generated ones).
void animalDelChungus(const chungus *c);

// What animals leave behind.
constexpr u16 ANIMAL_ITEM_CRYSTAL_BULLET = 265;
constexpr u16 ANIMAL_ITEM_POOP           = 277;
constexpr u16 ANIMAL_ITEM_MEAT           = 278;
constexpr u16 ANIMAL_ITEM_FUR            = 280;
// An item drop of amount (capped at the item type's stack size) at pos, through the item drops' hook.
void animalDropItem(vec pos, u16 id, i32 amount);

// The shared movement step over the server's generating block reads; returns the damage taken.
i32 animalUpdate(animal *a);
// Loot (only above y 0), fxAnimalDied to every client and the release of server ropes tied to it. The
// caller frees the slot afterwards.
void animalRDie(animal *a);
// Called by every think: an animal inside a block may lose health, and leaves or dirt around it may be
// mined out.
void animalCheckSuffocation(animal *a);

// Night: the first and last quarter of the day (bits 18 and 19 of gameTime).
bool animalNight();

// The tick's passes: movement and death of every animal (then the being-list refresh of 1/32), the needs
// of one slot, the fire check of 1/128.
void animalUpdateAll();
void animalNeedsAll();
void animalCheckBurnAll();
// The passes' call counters back to 0, and no chungus wanted ahead.
void animalPassesReset();

// Outside the tick: a probe of a chungus not in memory generates it on the spot and holds the server for
// milliseconds, so the chunguses that animals are about to reach (walking, falling, hopping) are generated
// beforehand, a slice of at most budgetNs a call, one chungus at a time. Generation depends only on the
// seed and the place, so what the animals then find is the same. Another caller's pending generation (the
// streaming's) is given the slice instead, and a new one is begun only after 32 calls in which no other
// caller asked for one.
void animalGenerateAhead(u64 budgetNs);
