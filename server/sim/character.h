// The server's use of the shared character pool: which records are taken (the server has no meshes, so it
// keeps its own marks), taking and freeing one.
#pragma once
#include "common/game/character.h"

// A free record, taken and given a fresh body (characterInitBody; the server keeps no hooks to release); null with "characterList Overflow!\n" when all 64 are in use.
character *characterTake();
// Gives the record back (health -1, hook in); null is ignored.
void characterFree(character *c);
bool characterInUse(const character *c);
// Empties the pool and the marks.
void characterServerReset();

// The character's hook is out when its hook pointer is this marker (the server keeps no hook records).
extern struct hook *const characterHookOut;
