// One walk over the widget tree per frame: layout by anchoring, mouse hit testing with its events, the
// sliding animations, and drawing every widget into a text mesh.
#pragma once
#include "common/game/util.h"

struct textMesh;
struct widget;

// Item and recipe slots under the pointer or focused queue their name popups here during the walk; the
// interface pass draws and empties the queue.
constexpr u32 POPUP_QUEUE_MAX = 16;
struct popupEntry {
	int x, y, w, h;
	widget *wid;
};
extern popupEntry popupQueue[POPUP_QUEUE_MAX];
extern u32 popupQueueLength;

// A widget's rectangle in window pixels inside its parent's rectangle.
struct widgetRect {
	int x, y, w, h;
};
widgetRect widgetLayout(const widget *w, int px, int py, int pw, int ph);

// Draws a visible widget and its visible subtree inside the parent rectangle (the root with the window's);
// hidden widgets are the caller's to skip. Returns false when an event handler freed widgets during the
// walk: the rest of the walk is then skipped, so nothing freed is touched.
bool widgetDraw(widget *w, textMesh *m, int px, int py, int pw, int ph);
