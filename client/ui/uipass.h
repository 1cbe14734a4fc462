// The interface pass, the last drawing step of every frame: the heads-up display of a running game, the
// widget tree, the name popups, the crosshair and the mouse cursor; it also decides whether the pointer is
// captured and keeps the mouse-button times the widgets read. And the interface's layout on a resize.
#pragma once
#include "common/game/util.h"

// The pointer under the interface; the client program points these at SDL. Null entries: the capture is
// only recorded in mouseHidden, and the pointer is neither read nor moved.
struct uiPlatformT {
	// Captures the pointer (relative motion, moved to (x, y), the window centre) or releases it at (x, y).
	void (*mouseCapture)(bool capture, int x, int y);
	// Writes the pointer's window position and returns its buttons: bit 0 left, 1 middle, 2 right. A button
	// pressed since the last read counts as held even when it is up again, so no click falls between frames.
	u32 (*mouseRead)(int *x, int *y);
};
extern uiPlatformT uiPlatform;

// One call per frame, after the scene, before the buffer swap.
void renderUI();
// After start-up and every change of the window's size: the projection of window pixels.
void resizeUI();

void uiPassReset();   // platform hooks and mouse-button state back to nothing (tests)
