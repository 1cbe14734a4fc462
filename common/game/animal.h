// The animal record both programs share, its pool and its type, state and flag codes.
#pragma once
#include "common/game/being.h"
#include "common/game/util.h"
#include "common/game/vec.h"

struct entityProbes;

enum : u8 { ANIMAL_BUNNY = 1, ANIMAL_GUARDIAN = 2, ANIMAL_WEREBUNNY = 3 };

enum : u8 {
	ANIMAL_S_CHILL       = 0,
	ANIMAL_S_FLEE        = 1,
	ANIMAL_S_HEAT        = 2,
	ANIMAL_S_SLEEP       = 3,
	ANIMAL_S_PLAY        = 4,
	ANIMAL_S_FOOD_SEARCH = 5,
	ANIMAL_S_EAT         = 6,
	ANIMAL_S_FIGHT       = 7,
	ANIMAL_S_HUNT        = 8,
};

enum : u8 {
	ANIMAL_F_AIRBORNE   = 0x01,
	ANIMAL_F_SLEEP_SIDE = 0x02,
	ANIMAL_F_AGGRESSIVE = 0x04,
	ANIMAL_F_COLLIDED   = 0x08,
	ANIMAL_F_MALE       = 0x10,
	ANIMAL_F_NO_NEEDS   = 0x20,
};

struct animal {
	vec pos;   // feet about 1 block below
	vec vel;
	vec rot;
	vec gvel;
	vec grot;
	vec drawPoint;   // clip-space point written by the drawing pass
	i8 age;
	i8 health;
	i8 hunger;
	i8 pregnancy;   // -1 none
	i8 sleepy;
	u8 flags;
	u8 type;   // 0 marks a free slot
	u8 state;
	u16 nextFree;
	u16 breathing;
	u16 hitMark;
	being target;
	u64 clientsNear;   // server
	i32 stateTicks;    // server
	beingList *bl;     // the list the animal is registered in, or null
};
static_assert(sizeof(animal) == 120);

constexpr u32 ANIMAL_MAX = 4096;
extern animal animalList[ANIMAL_MAX];
extern u32 animalCount;       // slots handed out
extern u32 animalFirstFree;   // free-list head through nextFree
extern u32 animalUsedCount;   // live animals

constexpr u32 ANIMAL_NO_FREE = 0xFFFFFFFF;   // animalFirstFree of an empty free list (any value >= ANIMAL_MAX)

void animalListReset();
i32 animalGetMaxHealth(u32 type);   // bunny 8, guardian 12, werebunny 20, other types 0
// Frees slot i: reports a bad index or a free slot, takes the animal out of its being list, pushes the slot.
void animalDel(u32 i);

// i8 fields (health, hunger, sleepiness, age) change by saturating: a wrap would turn a full animal into a
// dying one.
i8 animalI8Add(i8 v, i32 d);

// The movement step both programs run after the move, with the program's world probes: breathing, the
// hop over single blocks and the turn back at cliffs, following or fleeing the target, turning, easing
// on the ground, gravity and block collision. Returns the collision damage of the step.
i32 animalUpdateWith(animal *a, const entityProbes *w);
// pos += vel; outside the world box the animal loses 1 health and the step ends, else it loses the
// damage of animalUpdateWith.
void animalMoveWith(animal *a, const entityProbes *w);
// Re-registers one animal in 32 in its being list: slots k mod 32, k mod 32 + 32, ... that are in use.
void animalBeingListRefresh(u32 k);
