// Focus and inventory state read by the simulation.
#include "client/game/focus.h"

widget *widgetFocused    = nullptr;
widget *widgetGameScreen = nullptr;
u8 inventoryOpen         = 0;

void focusReset() {
	widgetFocused    = nullptr;
	widgetGameScreen = nullptr;
	inventoryOpen    = 0;
}
