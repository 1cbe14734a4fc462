// The first-person view's held item and opened glider: meshes in front of the camera, placed in camera space
// (projection x model, no view matrix) from the player's state.
#pragma once

#include "common/game/util.h"

struct character;

// Where the held item sits in camera space: translation, the angles of matMulRotYX and a uniform scale.
struct fpsItemPose {
	float tx, ty, tz;
	float a, b;
	float scale;
};

// The held item's pose for the character's aim, breathing, offset and current use animation.
fpsItemPose fpsItemPoseOf(const character *c);
// The player's held item and, while it is open, the glider; nothing in the third-person view. The first
// step of the interface pass, before anything flat.
void fpsItemDraw();
// The glider's sway counter back to 0.
void fpsItemReset();
