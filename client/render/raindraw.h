// The rain pass: the drizzle the client adds under the clouds around the player each frame, and every drop
// of the rain store drawn as a point of one colour over the scene.
#pragma once

#include "common/game/util.h"
#include "common/game/vec.h"

extern u32 rainVAO, rainVBO, rainVBOSize;   // rainVBOSize: drops the buffer was last allocated for

// The buffer and its vertex array (positions and sizes at input 0); start-up, once the GL state exists.
void rainInitGfx();
// Drops under the clouds around p (the player): 8 heights from 32 blocks above the even chungus layer
// below p, 4 rings, 32 tries each, a try passing with chance (rainIntensity + 1) / 256 and dropping where
// the cloud texture overhead reaches the threshold. Nothing while dry or while no drop is falling.
void rainFakeDrops(vec p);
// Draws the live drops (nothing when there are none); the buffer grows on demand and never shrinks.
void rainDrawAll();
