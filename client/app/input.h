// Input handling: drains SDL's event queue once per frame into the held-input tables (keys by role, mouse
// buttons, controller buttons and axes, touch points), performs the immediate actions (menus, console,
// chat, inventory, hot bar, mouse look, resize, quit) and hands every key press to the script key table.
#pragma once
#include "client/ui/widget.h"
#include "common/game/util.h"

#include <SDL.h>

struct character;

// Controller and touch state beside the tables of client/game/controls.h; the pointer's position (mousex,
// mousey) is the interface's, in client/ui/widget.h.
extern SDL_GameController *gamepad;     // the open controller or null
extern i32 gamepadI;                    // its joystick device index; -1 when none
extern u8 gamepadActive;                // a controller is open
extern float gamepadLeftAxisX, gamepadLeftAxisY, gamepadRightAxisX, gamepadRightAxisY;   // -1..1
extern u8 sdlGamepadEverPressed;        // a controller button went down at least once (rumble after that)
extern SDL_Haptic *haptic;              // rumble device of the open controller or null
extern i64 leftFingerID, rightFingerID; // touch points acting as movement and look sticks; -1 when free
extern float leftFingerX, leftFingerY, rightFingerX, rightFingerY;   // normalised 0..1
extern i64 touchzonesFingers[4];        // the touch point holding each touch button; -1 when free

// Work of modules built on top of the input, called where the input acts; a null entry does nothing
// (the widget tests answer false). inputWireUI points the widget toolkit's, the text input's and the
// resize entry at client/ui; the client program, the menus, the inventory screens and the chat and
// console point the others at their functions.
struct inputServicesT {
	// The program: its quit request, the mouse-sensitivity option (null: 0.5), rewriting the options
	// file (itself a no-op under noSave), and GL set-up after a resize.
	void (*requestQuit)();
	float (*mouseSensitivity)();
	void (*saveOptions)();
	void (*initGL)();   // initGL by default
	// Widget toolkit.
	int (*widgetEmit)(widget *w, const char *event);
	void (*widgetFocus)(widget *w);
	bool (*widgetIsTextInput)(const widget *w);   // a WT_TEXT_INPUT
	bool (*widgetIsLisp)(const widget *w);        // carries WF_LISP
	void (*menuChangeFocus)(int dx, int dy, bool fromLetterKey);
	void (*doGamepadMenuUpdate)();
	// Text input of the focused text field: the start of text-input mode when it is not running (every
	// event while a text input has the focus), typed text, and the editing keys; textInputKey answers
	// whether the key was one of them.
	void (*textInputBegin)();
	void (*textInputAppend)(const char *text);
	bool (*textInputKey)(SDL_Scancode sc, u16 mod);
	// Menus, console and chat.
	void (*openMainMenu)();
	void (*guiCancel)();
	void (*resizeUI)();
	void (*consoleOpen)();            // slides the console open, focuses its input, marks it visible
	void (*consoleClose)();           // slides it shut and marks it invisible
	void (*consoleAutocomplete)();    // the console's completion countdown set to 1
	void (*chatOpen)();               // slides the chat panel open and focuses its line
	// Inventory screens: opening it, and closing it (a held stack is dropped, the hot bar shown and the
	// game screen focused).
	void (*showInventory)();
	void (*hideInventory)();
	// The grappling hook of the own player (fire, or call back).
	void (*fireHook)(character *c);
};
extern inputServicesT inputServices;

// Points the widget, text-input, navigation and resize services above at the interface (client/ui), and the
// interface's platform hooks at SDL: text-input mode and clipboard, pointer capture and reading, and Escape's
// work for the controller's Back button. Start-up, once.
void inputWireUI();

// Every pending SDL event, in order.
void handleEvents();
// One event; handleEvents calls it for each.
void inputHandleEvent(const SDL_Event &e);
// Opens the first usable game controller and its rumble device, when the subsystems are up and none is
// open yet.
void checkForGamepad();
// Moves the own player's hot-bar selection (slots 0..9) by -1, 0 or +1 with wrap-around; a change
// starts the item-switch animation. Aiming and throw aim end and the zoom returns to 1 in every case.
void inputHotbarStep(int step);
// Escape and the controller's Back: outside a game and away from the game screen the main menu opens
// and the console closes; then the menus' cancel step runs.
void inputEscape();
// Rumbles the open controller, only once one of its buttons has been pressed.
void inputRumble(float strength, u32 ms);

// Every global of this module and the held tables of controls.h back to nothing held; the controller
// and rumble device are closed; services back to their defaults (tests).
void inputReset();
