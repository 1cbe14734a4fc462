// The server's entity physics: the server's world probes for the shared entity step and being positions,
// and the step and collision over them. The server has no all-entities pass; each owner steps its own
// entity once per tick.
#pragma once
#include "common/game/entity.h"

// Blocks through the generating block read: a probe is tested when its truncated cell lies inside the world
// (outside counts as free), and one inside a chungus that is not in memory creates and generates that
// chungus. The current chungus is the table entry, never created; a character slot is the character of
// that client slot; the server keeps no hooks.
extern const entityProbes entityServerProbes;

// The shared collision and step (common/game/entity.h) over the server's probes.
u32 entityCollision(vec pos);
void entityUpdate(entity *e);
