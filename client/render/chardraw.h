// Characters: the body with its breathing sway, the held item posed by the arm animation, the shades, the
// glider while it opens, each character's name-tag anchor and shadow; and the construction highlight.
#pragma once

#include "common/game/util.h"
#include "common/game/vec.h"

struct character;

// The pose of a held item in the hand: a translation, the angles of matMulRotYX and an extra uniform scale
// (1 but in the middle phase of animation 4).
struct itemPose {
	float dx, dy, dz;
	float a, b;
	float scale;
};

// The player's line of sight, characterLOSBlock by default (tests replace it): mode 0 the first solid cell
// within reach, mode 1 the empty cell just before it; x < 0 when nothing is in reach. Null: no highlight.
extern vec (*characterDrawLOSBlock)(const character *c, int mode);

// The mesh of the item in c's active slot: null for an empty slot (amount or id 0) or an item without one.
struct mesh *characterHeldMesh(const character *c);
// The hand pose of animation `index` with `left` of `max` ms to go; the idle pose when left <= 0 or max <= 0.
itemPose characterItemPose(u32 index, i32 left, i32 max);
// Every character's body, held item, shades and glider; the player's own only in the third-person view.
void characterDrawAll();
// A pulsing ghost of the player's held block where it would go, or of a marble cube on the block that
// construction mode targets.
void characterDrawConsHighlight();
// The cube of block type id centred at pos, at the given opacity; a non-zero offset pulls it toward (negative)
// or away from the camera by that polygon offset.
void blockTypeDraw(u8 id, const vec *pos, float alpha, i32 offset);
// Back to the start-up values of the glider and highlight counters.
void characterDrawReset();
