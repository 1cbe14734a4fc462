// The animal pool.
#include "common/game/animal.h"

#include <cstring>

animal animalList[ANIMAL_MAX];
u32 animalCount     = 0;
u32 animalFirstFree = 0;
u32 animalUsedCount = 0;

void animalListReset() {
	memset(animalList, 0, sizeof animalList);
	animalCount     = 0;
	animalFirstFree = 0;
	animalUsedCount = 0;
}
