// Entity physics on the client: the six-probe collision and one step of motion, gravity, bounces and
// landing, and the tick's pass over the pool (the server steps entities with its own versions).
#pragma once
#include "common/game/entity.h"

// Bits 0x100 -x, 0x200 +x, 0x400 -z, 0x800 +z (probes 0.3 out), 0x0F0 above (0.5 up), 0x00F below
// (0.5 down). The responses test 0x110, 0x220, 0x440, 0x880: a side probe or the one above.
u32 entityCollision(vec pos);
// One tick of motion. A position outside the world box ends the step after the move; the owner decides
// what becomes of such an entity.
void entityUpdate(entity *e);
// Every entity in use that its owner has not stepped this tick (ENTITY_F_UPDATED clear); clears the mark.
void entityUpdateAll();
