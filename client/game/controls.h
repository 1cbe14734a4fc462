// The held input the simulation tick reads, kept up to date by the input handling from SDL events: keys
// by role, mouse buttons, pointer capture, controller buttons and triggers, touch buttons.
#pragma once
#include "common/game/util.h"

constexpr u32 KEY_ROLES = 16;
extern u8 keysPressed[KEY_ROLES];      // held keys by role (6 Q, 7 R, 10 Y, 11 U, ...)
extern u8 mouseButtonsPressed[5];      // 0 left, 1 middle, 2 right
extern u8 mouseHidden;                 // the pointer is captured by the game view
extern u8 gamepadButtons[16];          // by SDL game-controller button number (1 B, 3 Y)
extern float gamepadLeftTrigger;       // 0..1
extern float gamepadRightTrigger;      // 0..1
extern u8 touchzonesPressed[4];

void controlsReset();   // nothing held
