// Input handling: SDL events into the held-input tables and the immediate actions.
#include "client/app/input.h"

#include "client/app/keybind.h"
#include "client/game/character.h"
#include "client/game/controls.h"
#include "client/game/focus.h"
#include "client/game/player.h"
#include "client/game/session.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/ui/textinput.h"
#include "client/ui/uipass.h"
#include "client/ui/widget.h"
#include "common/game/weather.h"

#include <cstdio>
#include <cstring>

// Turns SDL events into shared state that other code polls, and into immediate calls through the
// inputServices table. handleEvents drains the queue into inputHandleEvent, which lets a focused
// text field claim an event before the per-device handlers see it. Those handlers write held keys,
// buttons, axes and touch points, or call a service. At first the table holds just initGL, so
// inputWireUI has to run before widget and text events have an effect. Mouse presses are also
// latched until mouseRead, the hook given to the interface, collects them.
SDL_GameController *gamepad = nullptr;
i32 gamepadI                = -1;
u8 gamepadActive            = 0;
float gamepadLeftAxisX = 0.f, gamepadLeftAxisY = 0.f, gamepadRightAxisX = 0.f, gamepadRightAxisY = 0.f;
u8 sdlGamepadEverPressed = 0;
SDL_Haptic *haptic       = nullptr;
i64 leftFingerID = -1, rightFingerID = -1;
float leftFingerX = 0.f, leftFingerY = 0.f, rightFingerX = 0.f, rightFingerY = 0.f;
i64 touchzonesFingers[4] = {-1, -1, -1, -1};

// The empty braces set every entry to null, which the wrappers below treat as "do nothing".
// inputReset uses this too, so start-up and reset begin from the same table.
static inputServicesT defaultServices() {
	inputServicesT s{};
	s.initGL = initGL;
	return s;
}
inputServicesT inputServices = defaultServices();

// SDL reports a removed controller by its instance id, not by the device index it was opened with;
// the instance id tells the open controller apart after it has been unplugged and plugged in again.
static SDL_JoystickID gamepadInstance = -1;

// keysPressed role of a scancode, or -1.
static int keyRole(SDL_Scancode sc) {
	// The result is an index into keysPressed. Letter and arrow keys share the four direction
	// roles, so W and Up both give 0.
	switch (sc) {
	case SDL_SCANCODE_W:
	case SDL_SCANCODE_UP: return 0;
	case SDL_SCANCODE_S:
	case SDL_SCANCODE_DOWN: return 1;
	case SDL_SCANCODE_A:
	case SDL_SCANCODE_LEFT: return 2;
	case SDL_SCANCODE_D:
	case SDL_SCANCODE_RIGHT: return 3;
	case SDL_SCANCODE_SPACE: return 4;
	case SDL_SCANCODE_LSHIFT: return 5;
	case SDL_SCANCODE_Q: return 6;
	case SDL_SCANCODE_R: return 7;
	case SDL_SCANCODE_V: return 8;
	case SDL_SCANCODE_G: return 9;
	case SDL_SCANCODE_Y: return 10;
	case SDL_SCANCODE_U: return 11;
	case SDL_SCANCODE_H: return 12;
	case SDL_SCANCODE_J: return 13;
	case SDL_SCANCODE_K: return 14;
	case SDL_SCANCODE_L: return 15;
	default: return -1;
	}
}

static void call(void (*fn)()) {
	if (fn) fn();
}
static void emit(widget *w, const char *event) {
	if (w && inputServices.widgetEmit) inputServices.widgetEmit(w, event);
}
// False as long as nothing has the focus or the widget test is not wired; key presses then go to
// the script table and the game.
static bool textInputFocused() {
	return widgetFocused && inputServices.widgetIsTextInput && inputServices.widgetIsTextInput(widgetFocused);
}
static void navigate(int dx, int dy, bool fromLetterKey) {
	if (inputServices.menuChangeFocus) inputServices.menuChangeFocus(dx, dy, fromLetterKey);
}

void inputHotbarStep(int step) {
	if (!player) return;
	const u32 slot = player->activeItem;
	u32 next       = slot;
	// A slot beyond 9 is pulled back into range: from 12, a step of -1 gives 9 and a step of +1
	// gives 0. A step of 0 leaves next equal to slot, so no switch starts.
	if (step < 0) next = slot == 0 || slot > 9 ? 9 : slot - 1;
	if (step > 0) next = slot >= 9 ? 0 : slot + 1;
	if (next != slot) {
		player->activeItem         = next;
		player->animationIndex     = 5;
		player->animationTicksMax  = 200;
		player->animationTicksLeft = 200;
		// The item cooldown is 200 ms, counted in ticks; never shortens a longer cooldown.
		const i32 cooldown = -(200 / (msPerTick < 1 ? 1 : msPerTick));
		// The timeout counts as a negative number, so the smaller value is the longer wait. With
		// msPerTick at 4 the cooldown is -50: a timeout of 0 becomes -50, while -80 stays. A
		// msPerTick below 1 is taken as 1, which also avoids dividing by zero.
		if (player->actionTimeout > cooldown) player->actionTimeout = cooldown;
	}
	player->flags &= ~(CHAR_F_AIMING | CHAR_F_THROW_AIM);
	player->zoom = 1.f;
}

void inputEscape() {
	// Both conditions must hold: during a running game, or with the game screen focused, just the
	// cancel step below runs.
	if (widgetFocused != widgetGameScreen && !gameRunning) {
		call(inputServices.openMainMenu);
		call(inputServices.consoleClose);
	}
	call(inputServices.guiCancel);
}

void inputRumble(float strength, u32 ms) {
	if (sdlGamepadEverPressed && haptic) SDL_HapticRumblePlay(haptic, strength, ms);
}

static void closeGamepad() {
	// The rumble device was opened from the controller's joystick, so it is closed before the
	// controller. Clearing the pointers makes a second call harmless, which inputReset relies on
	// when nothing is open.
	if (haptic) SDL_HapticClose(haptic);
	haptic = nullptr;
	// Closing is right for a detached controller too: SDL keeps its record until then.
	if (gamepad) SDL_GameControllerClose(gamepad);
	gamepad         = nullptr;
	gamepadI        = -1;
	gamepadInstance = -1;
	gamepadActive   = 0;
}

void checkForGamepad() {
	if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) && !gamepad) {
		// SDL gives a negative count on failure, in which case the loop does not run.
		const int n = SDL_NumJoysticks();
		for (int i = 0; i < n; i++) {
			if (!SDL_IsGameController(i)) continue;
			SDL_GameController *c = SDL_GameControllerOpen(i);
			// A controller that fails to open does not end the search; the next device index is
			// tried.
			if (!c) continue;
			gamepad         = c;
			gamepadI        = i;
			gamepadInstance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
			gamepadActive   = 1;
			SDL_GameControllerEventState(SDL_ENABLE);
			break;
		}
	}
	// Tested apart from the opening above, so a later call can still add rumble to a controller
	// that was opened before the haptic subsystem was up.
	if (SDL_WasInit(SDL_INIT_HAPTIC) && !haptic && gamepad) {
		haptic = SDL_HapticOpenFromJoystick(SDL_GameControllerGetJoystick(gamepad));
		if (haptic) SDL_HapticRumbleInit(haptic);
	}
}

static void windowResized(const SDL_WindowEvent &w) {
	// SDL can report one resize as both RESIZED and SIZE_CHANGED, and SDL_SetWindowSize below can
	// raise another event. This test stops the repeats from redoing the GL set-up and rewriting
	// the options.
	if (w.data1 == screenWidth && w.data2 == screenHeight) return;
	screenWidth  = w.data1;
	screenHeight = w.data2;
	if (SDL_Window *win = SDL_GetWindowFromID(w.windowID)) SDL_SetWindowSize(win, screenWidth, screenHeight);
	// The services take no size argument, so the new size is stored in the globals before they
	// run.
	call(inputServices.initGL);
	call(inputServices.resizeUI);
	call(inputServices.saveOptions);
}

static void mouseMotion(const SDL_MouseMotionEvent &m) {
	mousex = m.x;
	mousey = m.y;
	// The position above is stored in any case; turning the character also needs a hidden pointer,
	// a focused game screen and a player.
	if (!mouseHidden || !gameScreenFocused() || !player) return;
	const float sens = inputServices.mouseSensitivity ? inputServices.mouseSensitivity() : 0.5f;
	// Aiming slows the look. At sensitivity 0.5, an aimFade of 0 gives 0.125 per pixel, so 40
	// pixels turn by 5; an aimFade of 1 with zoom 1 halves that to 2.5.
	const float k    = 0.25f / (player->aimFade * player->zoom + 1.f) * sens;
	characterRotate(player, (float)m.xrel * k, (float)m.yrel * k);
}

// The interface's button bits (left, middle, right) that went down since it last read the pointer. It reads
// the held state once a frame; a click made between two reads, down and up within one slow frame, would
// otherwise never reach a widget.
static u32 buttonsDownSinceRead;

// The bit layout has to match the one mouseRead builds, because the two values are combined there.
// Other buttons give 0 and leave the latch unchanged.
static u32 buttonBit(u8 button) {
	switch (button) {
	case SDL_BUTTON_LEFT: return 1u;
	case SDL_BUTTON_MIDDLE: return 2u;
	case SDL_BUTTON_RIGHT: return 4u;
	default: return 0u;
	}
}

static void mouseButton(const SDL_MouseButtonEvent &b, u8 down) {
	// SDL counts buttons from 1, so the left button lands in slot 0. Higher button numbers are
	// dropped before they can index the table.
	if (b.button >= 1 && b.button <= 5) mouseButtonsPressed[b.button - 1] = down;
	if (down) buttonsDownSinceRead |= buttonBit(b.button);
}

static void mouseWheel(const SDL_MouseWheelEvent &w) {
	if (!mouseHidden || !gameScreenFocused()) return;
	// Scrolling up selects the previous slot. A purely sideways scroll has y at 0 and passes step
	// 0, which keeps the slot but still ends aiming.
	inputHotbarStep(w.y > 0 ? -1 : w.y < 0 ? 1 : 0);
}

static void keyDown(const SDL_Keysym &k, bool textFocus) {
	const SDL_Scancode sc = k.scancode;
	// Script bindings are skipped while a text field has the focus, so typing a letter does not
	// trigger its handler.
	if (!textFocus) keybindCall((int)sc);
	const int role = keyRole(sc);
	if (role >= 0) keysPressed[role] = 1;
	switch (sc) {
	case SDL_SCANCODE_I:
	case SDL_SCANCODE_TAB:
		// A focused text field keeps both keys for itself. Otherwise state 0 goes to
		// showInventory, as does state 1 during a game; any other state during a game goes to
		// hideInventory. Outside a game an open inventory is left as it is.
		if (textFocus) break;
		// A second press on the inventory view goes to showInventory, which closes it only once it is fully open.
		if (!inventoryOpen || (gameRunning && inventoryOpen == 1)) call(inputServices.showInventory);
		else if (gameRunning) call(inputServices.hideInventory);
		break;
	case SDL_SCANCODE_Q:
		if (k.mod & KMOD_CTRL) {
			// Q has just been recorded as held under role 6; this takes it back so that the quit
			// shortcut does not also act as the Q key.
			keysPressed[6] = 0;
			call(inputServices.requestQuit);
		}
		break;
	case SDL_SCANCODE_ESCAPE: inputEscape(); break;
	case SDL_SCANCODE_GRAVE:
	case SDL_SCANCODE_F12: call(inputServices.consoleOpen); break;
	default: break;
	}
}

static void keyUp(const SDL_Keysym &k) {
	const SDL_Scancode sc = k.scancode;
	const int role        = keyRole(sc);
	// Releases get here even while a text field has the focus, so a key held when the field gained
	// it does not stay stuck.
	if (role >= 0) keysPressed[role] = 0;
	switch (sc) {
	case SDL_SCANCODE_A:
	// Menu navigation acts on release. The last argument tells the receiver whether a letter or an
	// arrow key was used; up is +1 in dy.
	case SDL_SCANCODE_LEFT: navigate(-1, 0, sc == SDL_SCANCODE_A); break;
	case SDL_SCANCODE_D:
	case SDL_SCANCODE_RIGHT: navigate(1, 0, sc == SDL_SCANCODE_D); break;
	case SDL_SCANCODE_S:
	case SDL_SCANCODE_DOWN: navigate(0, -1, sc == SDL_SCANCODE_S); break;
	case SDL_SCANCODE_W:
	case SDL_SCANCODE_UP: navigate(0, 1, sc == SDL_SCANCODE_W); break;
	case SDL_SCANCODE_RETURN:
	case SDL_SCANCODE_KP_ENTER:
		// With a text field focused, inputHandleEvent has already turned this key into "submit"
		// and returned.
		if (gameScreenFocused()) call(inputServices.chatOpen);
		else emit(widgetFocused, "click");
		break;
	case SDL_SCANCODE_BACKSPACE:
	case SDL_SCANCODE_DELETE:
		if (widgetFocused != widgetGameScreen) emit(widgetFocused, "altclick");
		break;
	default: break;
	}
}

static void controllerAxis(const SDL_ControllerAxisEvent &a) {
	// SDL axes run from -32768 to 32767, so the result goes from -1 to just under 1; 16384 becomes
	// 0.5.
	const float v = (float)a.value / 32768.f;
	switch (a.axis) {
	case SDL_CONTROLLER_AXIS_LEFTX: gamepadLeftAxisX = v; break;
	case SDL_CONTROLLER_AXIS_LEFTY: gamepadLeftAxisY = v; break;
	case SDL_CONTROLLER_AXIS_RIGHTX: gamepadRightAxisX = v; break;
	case SDL_CONTROLLER_AXIS_RIGHTY: gamepadRightAxisY = v; break;
	case SDL_CONTROLLER_AXIS_TRIGGERLEFT: gamepadLeftTrigger = v; break;
	case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: gamepadRightTrigger = v; break;
	default: break;
	}
}

static void controllerButton(const SDL_ControllerButtonEvent &b, u8 down) {
	// Checked before the button number is used as an index.
	if (b.button >= 16) return;
	gamepadButtons[b.button] = down;
	if (down) sdlGamepadEverPressed = 1;
}

static void controllerRemoved(const SDL_ControllerDeviceEvent &d) {
	if (gamepad && d.which == gamepadInstance) closeGamepad();
}

static void fingerDown(const SDL_TouchFingerEvent &f) {
	// Touch coordinates are normalised with y growing downwards: the upper half holds four buttons
	// side by side, the lower half the two sticks.
	if (f.y <= 0.5f) {
		// The range test on the float keeps a stray coordinate from a wild integer conversion.
		const float fz = f.x * 4.f;
		// An x of 0.6 gives 2.4 and so zone 2. An x of 1.0 gives 4.0, which is held to zone 3, and
		// negative values fall into zone 0.
		const int z    = fz >= 3.f ? 3 : fz > 0.f ? (int)fz : 0;
		touchzonesPressed[z] = 1;
		touchzonesFingers[z] = f.fingerId;
	} else if (f.x >= 0.5f) {
		// A stick belongs to the first finger that lands on its side; further fingers are ignored
		// there until that one lifts.
		if (rightFingerID != -1) return;
		rightFingerID = f.fingerId;
		rightFingerX  = f.x;
		rightFingerY  = f.y;
	} else {
		if (leftFingerID != -1) return;
		leftFingerID = f.fingerId;
		leftFingerX  = f.x;
		leftFingerY  = f.y;
	}
}

static void fingerMotion(const SDL_TouchFingerEvent &f) {
	// Matched by finger id and not by position, so a finger that slides over the middle keeps
	// driving the stick it started on.
	if (f.fingerId == leftFingerID) {
		leftFingerX = f.x;
		leftFingerY = f.y;
	} else if (f.fingerId == rightFingerID) {
		rightFingerX = f.x;
		rightFingerY = f.y;
	}
}

static void fingerUp(const SDL_TouchFingerEvent &f) {
	if (f.fingerId == leftFingerID) {
		leftFingerID = -1;
	} else if (f.fingerId == rightFingerID) {
		rightFingerID = -1;
	} else {
		for (int z = 0; z < 4; z++) {
			// A zone is released by the finger recorded last. If a second finger took the zone
			// over, lifting the first finds no match and the zone stays pressed.
			if (touchzonesFingers[z] != f.fingerId) continue;
			touchzonesPressed[z] = 0;
			touchzonesFingers[z] = -1;
		}
	}
}

void inputHandleEvent(const SDL_Event &e) {
	// Quit and window events are handled ahead of the text-field logic, so the focus cannot
	// swallow them.
	if (e.type == SDL_QUIT) {
		call(inputServices.requestQuit);
		return;
	}
	if (e.type == SDL_WINDOWEVENT) {
		if (e.window.event == SDL_WINDOWEVENT_RESIZED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
			windowResized(e.window);
		return;
	}
	// Read once, before any service runs; keyDown gets this same answer even if a call below moves
	// the focus.
	const bool textFocus = textInputFocused();
	if (textFocus) {
		call(inputServices.textInputBegin);
		if (inputServices.widgetIsLisp && inputServices.widgetIsLisp(widgetFocused))
			call(inputServices.consoleAutocomplete);
		if (e.type == SDL_KEYUP &&
		    (e.key.keysym.scancode == SDL_SCANCODE_RETURN || e.key.keysym.scancode == SDL_SCANCODE_KP_ENTER)) {
			// Submitting happens on release, and the return keeps keyUp from also sending "click"
			// to the same widget.
			emit(widgetFocused, "submit");
			return;
		}
		if (e.type == SDL_TEXTINPUT) {
			if (inputServices.textInputAppend) inputServices.textInputAppend(e.text.text);
			return;
		}
		// A claimed key stops here, setting no held role and calling no script binding. Unclaimed
		// ones, such as Escape, go on to keyDown.
		if (e.type == SDL_KEYDOWN && inputServices.textInputKey &&
		    inputServices.textInputKey(e.key.keysym.scancode, e.key.keysym.mod))
			return;
	}
	switch (e.type) {
	case SDL_MOUSEMOTION: mouseMotion(e.motion); break;
	case SDL_MOUSEBUTTONDOWN: mouseButton(e.button, 1); break;
	case SDL_MOUSEBUTTONUP: mouseButton(e.button, 0); break;
	case SDL_MOUSEWHEEL: mouseWheel(e.wheel); break;
	case SDL_KEYDOWN: keyDown(e.key.keysym, textFocus); break;
	case SDL_KEYUP: keyUp(e.key.keysym); break;
	case SDL_CONTROLLERAXISMOTION: controllerAxis(e.caxis); break;
	case SDL_CONTROLLERBUTTONDOWN: controllerButton(e.cbutton, 1); break;
	case SDL_CONTROLLERBUTTONUP: controllerButton(e.cbutton, 0); break;
	case SDL_CONTROLLERDEVICEADDED:
		if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) && !gamepad) checkForGamepad();
		break;
	case SDL_CONTROLLERDEVICEREMOVED: controllerRemoved(e.cdevice); break;
	case SDL_FINGERDOWN: fingerDown(e.tfinger); break;
	case SDL_FINGERMOTION: fingerMotion(e.tfinger); break;
	case SDL_FINGERUP: fingerUp(e.tfinger); break;
	default: break;
	}
}

static bool isTextInput(const widget *w) { return w && w->type == WT_TEXT_INPUT; }
static bool isLisp(const widget *w) { return w && (w->flags & WF_LISP); }

static bool textInputScancode(SDL_Scancode sc, u16 mod) {
	textInputKeyCode k;
	switch (sc) {
	case SDL_SCANCODE_BACKSPACE: k = TIK_BACKSPACE; break;
	case SDL_SCANCODE_DELETE: k = TIK_DELETE; break;
	case SDL_SCANCODE_LEFT: k = TIK_LEFT; break;
	case SDL_SCANCODE_RIGHT: k = TIK_RIGHT; break;
	case SDL_SCANCODE_HOME: k = TIK_HOME; break;
	case SDL_SCANCODE_END: k = TIK_END; break;
	case SDL_SCANCODE_INSERT: k = TIK_INSERT; break;
	case SDL_SCANCODE_A: k = TIK_A; break;
	case SDL_SCANCODE_C: k = TIK_C; break;
	case SDL_SCANCODE_X: k = TIK_X; break;
	case SDL_SCANCODE_V: k = TIK_V; break;
	default: return false;
	}
	// The KMOD masks cover the left and right keys together. The answer of textInputKey is passed
	// on, so a mapped key that it declines still reaches keyDown.
	return textInputKey(k, (mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0);
}

static bool clipboardGet(char *out, size_t cap) {
	if (!cap || !SDL_HasClipboardText()) return false;
	char *text = SDL_GetClipboardText();
	if (!text) return false;
	// Noted before the text is freed. Empty clipboard text gives false, though out has then been
	// set to an empty string.
	const bool any = text[0] != 0;
	// Longer text is cut to cap - 1 bytes and stays terminated: with a cap of 8, "clipboard"
	// becomes "clipboa".
	snprintf(out, cap, "%s", text);
	SDL_free(text);
	return any;
}

static void clipboardSet(const char *text) { SDL_SetClipboardText(text); }

static void mouseCapture(bool capture, int x, int y) {
	// The mode changes before the warp, so on release the ordinary pointer is the one placed at x,
	// y.
	SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE);
	SDL_WarpMouseInWindow(renderWindow, x, y);
}

// A button that went down since the last read counts as held for this read even if it is up again; the
// next read then sees the release.
static u32 mouseRead(int *x, int *y) {
	const u32 b    = SDL_GetMouseState(x, y);
	const u32 held = (b & SDL_BUTTON_LMASK ? 1u : 0u) | (b & SDL_BUTTON_MMASK ? 2u : 0u) | (b & SDL_BUTTON_RMASK ? 4u : 0u);
	const u32 down = buttonsDownSinceRead;
	// Without clearing, one click would read as held for good. A click between two reads gives
	// held 0 and down 1, so 1 now and 0 at the next read.
	buttonsDownSinceRead = 0;
	return held | down;
}

void inputWireUI() {
	// Fills in just these entries; the quit, options, console, chat and inventory services keep
	// whatever they hold.
	inputServicesT &s         = inputServices;
	s.widgetEmit              = widgetEmit;
	s.widgetFocus             = widgetFocus;
	s.widgetIsTextInput       = isTextInput;
	s.widgetIsLisp            = isLisp;
	s.menuChangeFocus         = menuChangeFocus;
	s.doGamepadMenuUpdate     = doGamepadMenuUpdate;
	s.textInputBegin          = textInputBegin;
	s.textInputAppend         = textInputAppend;
	s.textInputKey            = textInputScancode;
	s.resizeUI                = resizeUI;
	textInputPlatform.start   = SDL_StartTextInput;
	textInputPlatform.stop    = SDL_StopTextInput;
	textInputPlatform.clipboardGet = clipboardGet;
	textInputPlatform.clipboardSet = clipboardSet;
	uiPlatform.mouseCapture   = mouseCapture;
	uiPlatform.mouseRead      = mouseRead;
	// The same function serves the Escape key in keyDown, so both routes behave alike.
	widgetHooks.escape        = inputEscape;
}

void handleEvents() {
	SDL_Event e;
	while (SDL_PollEvent(&e)) inputHandleEvent(e);
}

void inputReset() {
	closeGamepad();
	mousex = mousey = 0;
	gamepadLeftAxisX = gamepadLeftAxisY = gamepadRightAxisX = gamepadRightAxisY = 0.f;
	sdlGamepadEverPressed = 0;
	leftFingerID = rightFingerID = -1;
	leftFingerX = leftFingerY = rightFingerX = rightFingerY = 0.f;
	for (i64 &f : touchzonesFingers) f = -1;
	buttonsDownSinceRead = 0;
	controlsReset();
	// This also drops the entries set by inputWireUI, so widget and text services do nothing until
	// it is called again.
	inputServices = defaultServices();
}
