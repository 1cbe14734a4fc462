// The character pool.
#include "common/game/character.h"

#include <cstring>

character characterList[CHARACTER_MAX];
u32 characterCount = 0;

void characterListReset() {
	memset(characterList, 0, sizeof characterList);
	characterCount = 0;
}
