// What animals want: the vote over sixteen state slots with its inertia, the state handlers the animal
// types share, the searches for players and partners, the bunny's think and the think pass.
#pragma once
#include "common/game/animal.h"
#include "common/game/rng.h"

#include <array>

// Indexed by state; slots 9 to 15 only carry their random start. Added and squared in unsigned 32-bit
// arithmetic, wrapping, and compared as signed values.
typedef std::array<u32, 16> animalVote;

// A chance of 1 in 2^bits: the bits low bits of one draw are 0.
inline bool animalChance(u32 bits) { return (rngNext() & ((1u << bits) - 1)) == 0; }
// One draw as a uniform value in [-1, 1).
inline float animalRngU() { return (float)rngNext() * 0x1p-31f - 1.f; }
// Adds amount (a float is truncated, saturating) to slot s, wrapping like the rest of the vote.
void animalVoteAdd(animalVote &v, u32 s, float amount);
inline void animalVoteAddI(animalVote &v, u32 s, i64 amount) { v[s] += (u32)amount; }

// The nearest character of a playing client slot with health above 0 (first strict minimum, from 4096):
// its distance (4096 when none), and its slot in *slot (-1 when none).
float animalClosestPlayer(const animal *a, int *slot);
// The nearest living character's being when it is closer than 32, else 0.
being animalFindFOFTarget(const animal *a);
// The nearest animal of type whose male bit equals male (0 or ANIMAL_F_MALE), other than one at pos:
// its distance (256 when none) and the animal in *out (null when none).
float animalClosestAnimal(vec pos, animal **out, u32 type, u32 male);
// The nearest other animal in the being list of the animal's cell (or its parents), its distance in *d.
animal *animalClosestInCell(const animal *a, float *d);

// Goal velocity x and z of heading deg (degrees, cos and sin) at speed; y is left alone.
void animalWalkYaw(animal *a, float deg, float speed);

// Applies the vote: the current state's inertia, then the first largest slot becomes the state.
void animalStateChange(animal *a, animalVote &v);
// Idle turns and steps (the loiter without its vote; the guardian's wandering).
void animalWander(animal *a);
void animalSLoiter(animal *a, animalVote &v);
void animalSSleep(animal *a, animalVote &v);
void animalSPlayful(animal *a, animalVote &v);
void animalSFoodSearch(animal *a, animalVote &v);
void animalSEat(animal *a, animalVote &v);
void animalPoop(animal *a, animalVote &v);

// Shared steps of the bunny and the werebunny: the random start of the vote (and stateTicks + 1); fight
// and flee threats against the target (acquired within 32 when there is none), biting with knock-back
// kb when the squared distance is below touch2, calming down beyond calmDist; old age; the needs' votes; the day and night sleep
// vote; the flee and fight handlers.
void animalVoteStart(animal *a, animalVote &v);
void animalThreatFight(animal *a, animalVote &v, float touch2, float kb, float calmDist);
void animalThreatFlee(animal *a, animalVote &v);
void animalOldAge(animal *a);
void animalNeedsVote(const animal *a, animalVote &v);
void animalSleepVote(animalVote &v);
void animalSFlee(animal *a, animalVote &v);
void animalSFight(animal *a, animalVote &v);
// Bites the target: 4 with chance 1 in 8, else 1, clubbed, with knock-back kb.
void animalBite(animal *a, float kb);

void animalThinkBunny(animal *a);
// The think pass: one animal in 32 per tick by its type.
void animalThinkAll();
void animalThinkReset();
