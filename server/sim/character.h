// The server's use of the shared character pool: which records are taken (the server has no meshes, so it
// keeps its own marks), taking and freeing one, and the initial state of a player's body.
#pragma once
#include "common/game/character.h"

// Resets c to a fresh body: health 20 of 20, zoom 1, looking at yaw 135 and pitch 15, no mining target, a
// random breathing phase. The server keeps no hooks, so there is nothing else to release.
void characterInit(character *c);
// A free record, taken and initialised; null with "characterList Overflow!\n" when all 64 are in use.
character *characterTake();
// Gives the record back (health -1, hook in); null is ignored.
void characterFree(character *c);
bool characterInUse(const character *c);
// Empties the pool and the marks.
void characterServerReset();

// The character's hook is out when its hook pointer is this marker (the server keeps no hook records).
extern struct hook *const characterHookOut;
