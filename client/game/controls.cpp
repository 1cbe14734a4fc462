// Held input tables.
#include "client/game/controls.h"

#include <cstring>

// Holds the input state as shared globals; controlsReset zeroes them all, so a key held across a
// reset reads as released until something sets it again.
u8 keysPressed[KEY_ROLES];
u8 mouseButtonsPressed[5];
u8 mouseHidden = 0;
u8 gamepadButtons[16];
float gamepadLeftTrigger  = 0.f;
float gamepadRightTrigger = 0.f;
u8 touchzonesPressed[4];

void controlsReset() {
	memset(keysPressed, 0, sizeof keysPressed);
	memset(mouseButtonsPressed, 0, sizeof mouseButtonsPressed);
	mouseHidden = 0;
	memset(gamepadButtons, 0, sizeof gamepadButtons);
	gamepadLeftTrigger  = 0.f;
	gamepadRightTrigger = 0.f;
	memset(touchzonesPressed, 0, sizeof touchzonesPressed);
}
