// Server-side character records: the in-use marks, taking and giving back a record.
#include "server/sim/character.h"

#include <cstdio>
#include <cstring>

// Tracks which records of the shared character pool are taken. characterTake hands out the lowest
// free one and characterFree clears its mark, so the marks, not the health or hook fields, decide
// what is in use.
static bool characterTaken[CHARACTER_MAX];
static char characterHookMark;
// Only the address matters: it serves as a non-null marker and must not be dereferenced.
struct hook *const characterHookOut = reinterpret_cast<struct hook *>(&characterHookMark);

character *characterTake() {
	for (u32 i = 0; i < CHARACTER_MAX; i++) {
		if (characterTaken[i]) continue;
		characterTaken[i] = true;
		// The count is a high-water mark; freeing a record does not lower it.
		if (i >= characterCount) characterCount = i + 1;
		characterInitBody(&characterList[i]);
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
