// The server's being queries: positions of being references, the being list at a block, the nearest
// other animal in a list, and the lookups the shared being lists use on the server.
#pragma once
#include "common/game/being.h"
#include "common/game/vec.h"

// beingGetPosWith over the server's probes: BEING_CHARACTER | n is the character of client slot n; hooks
// are never resolved. (-1, -1, -1) for anything that cannot be resolved; callers treat it as far away.
vec beingGetPos(being b);

// Coordinates as unsigned 16-bit values: the list of the chunk holding the block, else that of its
// chungus, else null. Never creates a chungus.
beingList *beingListGet(u16 x, u16 y, u16 z);

// The nearest animal other than self in list or, when that list has none, in its ancestors; its distance
// goes to *dist. 0 when no list has another animal.
being beingListGetClosest(beingList *list, being self, float *dist);

// Installs beingGetPos and the server's list-at-block lookup into the shared being lists. Positions
// outside the world (NaN included) have no list, so no being with such a position is ever listed.
void beingServerSetLookups();
