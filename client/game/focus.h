// Which part of the interface has the keyboard and controller, as far as the simulation asks: the
// focused widget, the game view's own widget and whether the inventory screen is open. The widget
// toolkit and the inventory screens own these and set them; the widget record itself is theirs.
#pragma once
#include "common/game/util.h"

struct widget;

extern widget *widgetFocused;      // the focused widget or null
extern widget *widgetGameScreen;   // the game view; its focus sends keyboard and mouse input to the game
extern u8 inventoryOpen;           // 0 hot bar only, 1 inventory, 2 crafting

// The game view has the focus. The game view is the one widget of its type, so this is the type test
// of the focused widget.
inline bool gameScreenFocused() { return widgetFocused != nullptr && widgetFocused == widgetGameScreen; }

void focusReset();   // nothing focused, no game view, inventory closed
