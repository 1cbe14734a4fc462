// Creating animals on the server. Every flag is its own draw of the shared generator, in a fixed order, so
// world generation that places animals stays a function of its seed.
#include "server/sim/animal.h"

#include "common/game/rng.h"
#include "server/world/chungus.h"

#include <cstdio>
#include <cstring>

static animal *animalTakeFree() {
	if (animalFirstFree >= ANIMAL_MAX) return nullptr;
	animal *a       = &animalList[animalFirstFree];
	animalFirstFree = a->nextFree;   // 0xFFFF ends the list
	return a;
}

static animal *animalTakeSlot() {
	animal *a = animalTakeFree();
	if (a != nullptr) return a;
	if (animalCount < ANIMAL_MAX) return &animalList[animalCount++];
	// Full: evict a random live animal.
	for (;;) {
		const u32 i = rngNext() % ANIMAL_MAX;
		if (animalList[i].type == 0) {
			fprintf(stderr, "AnimalDel: type==0!!!\n");
			continue;
		}
		animalDel(i);
		return animalTakeFree();
	}
}

animal *animalNew(vec pos, u32 type, int gender) {
	if (type == 0) return nullptr;
	animal *a = animalTakeSlot();
	if (a == nullptr) return nullptr;
	memset(a, 0, sizeof *a);
	a->pos       = pos;
	a->age       = 21;
	a->hunger    = 64;
	a->sleepy    = 64;
	a->pregnancy = -1;
	a->nextFree  = 0xFFFF;
	a->type      = (u8)type;
	a->health    = (i8)animalGetMaxHealth(type);
	if ((rngNext() & 1) == 0) a->flags |= ANIMAL_F_SLEEP_SIDE;
	if ((rngNext() & 1) == 0) a->flags |= ANIMAL_F_AGGRESSIVE;
	if (gender == -1) {
		if ((rngNext() & 1) == 0) a->flags |= ANIMAL_F_MALE;
	} else if (gender == 1) {
		a->flags |= ANIMAL_F_MALE;
	}
	if (type == ANIMAL_GUARDIAN) a->flags |= ANIMAL_F_NO_NEEDS;
	animalUsedCount++;
	return a;
}

void animalDelChungus(const chungus *c) {
	for (u32 i = 0; i < animalCount; i++) {
		if (animalList[i].type != 0 && chungusHoldsPos(c, animalList[i].pos)) animalDel(i);
	}
}
