// The animal record both programs share, its pool and its type, state and flag codes.
#pragma once
#include "common/game/being.h"
#include "common/game/util.h"
#include "common/game/vec.h"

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
