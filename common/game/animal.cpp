// The animal pool.
#include "common/game/animal.h"

#include <cstdio>
#include <cstring>

animal animalList[ANIMAL_MAX];
u32 animalCount     = 0;
u32 animalFirstFree = ANIMAL_NO_FREE;
u32 animalUsedCount = 0;

void animalListReset() {
	memset(animalList, 0, sizeof animalList);
	animalCount     = 0;
	animalFirstFree = ANIMAL_NO_FREE;
	animalUsedCount = 0;
}

i32 animalGetMaxHealth(u32 type) {
	switch (type) {
	case ANIMAL_BUNNY: return 8;
	case ANIMAL_GUARDIAN: return 12;
	case ANIMAL_WEREBUNNY: return 20;
	default: return 0;
	}
}

void animalDel(u32 i) {
	if (i >= animalCount) {
		fprintf(stderr, "AnimalDel: %u > %u\n", i, animalCount);
		return;
	}
	animal *a = &animalList[i];
	if (a->bl != nullptr) beingListDel(a->bl, beingNew(BEING_ANIMAL, i));
	if (a->type == 0) {
		fprintf(stderr, "AnimalDel: type==0!!!\n");
		return;
	}
	animalUsedCount--;
	a->bl           = nullptr;
	a->type         = 0;
	a->nextFree     = (u16)(animalFirstFree < ANIMAL_MAX ? animalFirstFree : 0xFFFF);
	animalFirstFree = i;
}
