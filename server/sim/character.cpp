// Server-side character records: the in-use marks and characterInit.
#include "server/sim/character.h"

#include "common/game/rng.h"

#include <cstdio>
#include <cstring>

static bool characterTaken[CHARACTER_MAX];
static char characterHookMark;
struct hook *const characterHookOut = reinterpret_cast<struct hook *>(&characterHookMark);

void characterInit(character *c) {
	memset(c, 0, sizeof *c);
	c->hp = c->maxHp = 20;
	c->zoom          = 1.0f;
	c->rot           = vec{135.f, 15.f, 0.f};
	c->miningTarget[0] = c->miningTarget[1] = c->miningTarget[2] = -1;
	c->breathing                                                = (rngNext() >> 16) & 0x3FF;
}

character *characterTake() {
	for (u32 i = 0; i < CHARACTER_MAX; i++) {
		if (characterTaken[i]) continue;
		characterTaken[i] = true;
		if (i >= characterCount) characterCount = i + 1;
		characterInit(&characterList[i]);
		return &characterList[i];
	}
	fprintf(stderr, "characterList Overflow!\n");
	return nullptr;
}

void characterFree(character *c) {
	if (c == nullptr || c < characterList || c >= characterList + CHARACTER_MAX) return;
	characterTaken[c - characterList] = false;
	c->hp                              = -1;
	c->hook                            = nullptr;
}

bool characterInUse(const character *c) {
	return c >= characterList && c < characterList + CHARACTER_MAX && characterTaken[c - characterList];
}

void characterServerReset() {
	characterListReset();
	memset(characterTaken, 0, sizeof characterTaken);
}
