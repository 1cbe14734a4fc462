// Entity physics on the client: the client's world probes for the shared entity step and being positions,
// the step and collision over them, and the tick's pass over the pool.
#pragma once
#include "common/game/entity.h"

// Blocks from the client's world store (points outside 0..65535 or not loaded are empty), the chungus from
// its table, the own player for its slot and playerList for the others, hooks from hookList.
extern const entityProbes entityClientProbes;

// The shared collision and step (common/game/entity.h) over the client's probes.
u32 entityCollision(vec pos);
void entityUpdate(entity *e);
// Every entity in use that its owner has not stepped this tick (ENTITY_F_UPDATED clear); clears the mark.
void entityUpdateAll();
