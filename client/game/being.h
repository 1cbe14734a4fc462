// The client's resolution of beings to positions.
#pragma once
#include "common/game/being.h"
#include "common/game/vec.h"

// Character (the own player when the slot is playerID, else playerList): position with y raised by its
// yoff + 0.2; animal: its position; hook, grenade, item drop: its entity's position; fire: its cell.
// (-1, -1, -1) for anything that cannot be resolved; callers treat a negative x as "not found".
vec beingGetPos(being b);
