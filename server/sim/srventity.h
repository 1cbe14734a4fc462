// The server's entity physics: collision probes that read (and generate) the world, and one step of
// motion. The server has no all-entities pass; each owner steps its own entity once per tick.
#pragma once
#include "common/game/entity.h"

// Bits 0x100 -x, 0x200 +x, 0x400 -z, 0x800 +z (probes 0.3 out), 0x0F0 above (0.5 up), 0x00F below
// (0.5 down); 0 when no probe is solid. A probe outside the world counts as free; one inside a chungus
// that is not in memory creates and generates that chungus.
u32 entityCollision(vec pos);
// One tick of motion, gravity, bounces and landing. A position outside the world box ends the step after
// the move and keeps the current chungus. A step whose result would not be finite leaves the entity
// where it was and stops it, so no entity ever holds a non-finite position.
void entityUpdate(entity *e);
