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

// Hints that bring what probes at the n points will read into the cache, for callers that know their
// probes some steps ahead, one link of the chain a step: 0 the world-table entries; 1, once those have
// arrived, the chungus's chunk pointers and the freeTimer the probe stamps; 2 the blocks. Neighbouring
// points that share an entry, a pointer or a line fetch it once. They read only records in memory, create
// nothing and change nothing, so a hint that turns out wrong costs only its fetch.
void entityPrefetch(const vec *p, u32 n, u32 step);

// The shared collision and step (common/game/entity.h) over the server's probes.
u32 entityCollision(vec pos);
void entityUpdate(entity *e);
