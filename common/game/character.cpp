// The character pool.
#include "common/game/character.h"

#include "common/game/rng.h"

#include <cstring>

character characterList[CHARACTER_MAX];
u32 characterCount = 0;

void characterListReset() {
	memset(characterList, 0, sizeof characterList);
	characterCount = 0;
}

void characterInitBody(character *c) {
	memset(c, 0, sizeof *c);
	c->hp = c->maxHp = 20;
	c->zoom          = 1.f;
	c->rot           = {135.f, 15.f, 0.f};
	c->miningTarget[0] = c->miningTarget[1] = c->miningTarget[2] = -1;
	c->breathing     = (rngNext() >> 16) & 1023;
}
