// Events into the held tables and the immediate actions: key roles, mouse buttons and look, the hot bar,
// typing into a text field, menu and console keys, window resizes, controller values and touch points.
#include "tests/client/app/input_fixture.h"

#include "client/render/gfx.h"
#include "client/render/textmesh.h"
#include "client/ui/console.h"
#include "client/ui/textinput.h"
#include "client/ui/uipass.h"
#include "client/ui/widget.h"
#include "client/ui/widgetdraw.h"
#include "common/game/weather.h"
#include "common/script/eval.h"
#include "common/script/root.h"
#include "tests/client/render/fakegl.h"

#include <cmath>

using namespace inputfix;

namespace {

TEST_F(InputTest, KeysHoldTheirRoleUntilReleased) {
	const struct {
		SDL_Scancode sc;
		int role;   // -1: no role
	} cases[] = {
		{SDL_SCANCODE_W, 0},  {SDL_SCANCODE_UP, 0},    {SDL_SCANCODE_S, 1},     {SDL_SCANCODE_DOWN, 1},
		{SDL_SCANCODE_A, 2},  {SDL_SCANCODE_LEFT, 2},  {SDL_SCANCODE_D, 3},     {SDL_SCANCODE_RIGHT, 3},
		{SDL_SCANCODE_SPACE, 4}, {SDL_SCANCODE_LSHIFT, 5}, {SDL_SCANCODE_Q, 6}, {SDL_SCANCODE_R, 7},
		{SDL_SCANCODE_V, 8},  {SDL_SCANCODE_G, 9},     {SDL_SCANCODE_Y, 10},    {SDL_SCANCODE_U, 11},
		{SDL_SCANCODE_H, 12}, {SDL_SCANCODE_J, 13},    {SDL_SCANCODE_K, 14},    {SDL_SCANCODE_L, 15},
		{SDL_SCANCODE_RSHIFT, -1}, {SDL_SCANCODE_Z, -1}, {SDL_SCANCODE_F5, -1},
	};
	for (const auto &c : cases) {
		controlsReset();
		keyDown(c.sc);
		for (int r = 0; r < (int)KEY_ROLES; r++)
			EXPECT_EQ(keysPressed[r], r == c.role ? 1 : 0) << SDL_GetScancodeName(c.sc) << " role " << r;
		keyUp(c.sc);
		for (int r = 0; r < (int)KEY_ROLES; r++) EXPECT_EQ(keysPressed[r], 0) << SDL_GetScancodeName(c.sc);
	}
}

TEST_F(InputTest, MouseButtonsOneToFiveByIndex) {
	for (int b = 1; b <= 7; b++) {
		controlsReset();
		SDL_Event e{};
		e.type          = SDL_MOUSEBUTTONDOWN;
		e.button.button = (Uint8)b;
		inputHandleEvent(e);
		for (int i = 0; i < 5; i++) EXPECT_EQ(mouseButtonsPressed[i], i == b - 1 ? 1 : 0) << b;
		e.type = SDL_MOUSEBUTTONUP;
		inputHandleEvent(e);
		for (int i = 0; i < 5; i++) EXPECT_EQ(mouseButtonsPressed[i], 0) << b;
	}
}

TEST_F(InputTest, MouseLookScalesWithZoomClampsPitchAndWrapsYaw) {
	const struct {
		float yaw, pitch, aimFade, zoom, sens;
		int xrel, yrel;
		float wantYaw, wantPitch;
	} cases[] = {
		{10.f, 0.f, 0.f, 1.f, 0.5f, 8, -16, 11.f, -2.f},       // k = 0.25 * 0.5
		{10.f, 0.f, 1.f, 3.f, 0.5f, 32, 0, 11.f, 0.f},         // zoomed in: k a quarter of that
		{10.f, 0.f, 0.f, 1.f, 1.f, 4, 4, 11.f, 1.f},           // sensitivity doubles it
		{0.f, 89.f, 0.f, 1.f, 0.5f, 0, 100, 0.f, 90.f},        // looking straight down stays there
		{0.f, -89.f, 0.f, 1.f, 0.5f, 0, -100, 0.f, -90.f},
		{359.5f, 0.f, 0.f, 1.f, 0.5f, 8, 0, 0.5f, 0.f},        // over 360 wraps
		{0.5f, 0.f, 0.f, 1.f, 0.5f, -8, 0, 359.5f, 0.f},       // below 0 wraps
	};
	for (const auto &c : cases) {
		player->rot     = {c.yaw, c.pitch, 0.f};
		player->aimFade = c.aimFade;
		player->zoom    = c.zoom;
		sensitivity     = c.sens;
		SDL_Event e{};
		e.type        = SDL_MOUSEMOTION;
		e.motion.x    = 300;
		e.motion.y    = 200;
		e.motion.xrel = c.xrel;
		e.motion.yrel = c.yrel;
		inputHandleEvent(e);
		EXPECT_NEAR(player->rot.x, c.wantYaw, 1e-4) << c.yaw << " " << c.xrel;
		EXPECT_NEAR(player->rot.y, c.wantPitch, 1e-4) << c.pitch << " " << c.yrel;
		EXPECT_EQ(mousex, 300);
		EXPECT_EQ(mousey, 200);
	}
}

TEST_F(InputTest, MouseLookOnlyWithCapturedPointerOnTheGameView) {
	const struct {
		u8 hidden;
		widget *focus;
	} cases[] = {{0, gameScreen()}, {1, menuButton()}, {1, nullptr}};
	for (const auto &c : cases) {
		player->rot   = {10.f, 5.f, 0.f};
		mouseHidden   = c.hidden;
		widgetFocused = c.focus;
		SDL_Event e{};
		e.type        = SDL_MOUSEMOTION;
		e.motion.x    = 17;
		e.motion.y    = 23;
		e.motion.xrel = 40;
		e.motion.yrel = 40;
		inputHandleEvent(e);
		EXPECT_EQ(player->rot.x, 10.f);
		EXPECT_EQ(player->rot.y, 5.f);
		EXPECT_EQ(mousex, 17);   // the pointer position is always kept
		EXPECT_EQ(mousey, 23);
	}
}

TEST_F(InputTest, WheelStepsTheHotBarWithWrapAndSwitchAnimation) {
	const struct {
		u32 slot;
		int wheel;
		u32 want;
	} cases[] = {
		{0, 1, 9},  // up on the first slot wraps to the last
		{9, -1, 0}, {4, 1, 3}, {4, -1, 5}, {4, 0, 4},
		{25, 1, 9}, {25, -1, 0},   // a slot beyond the hot bar, chosen by a script, comes back into it
	};
	for (const auto &c : cases) {
		player->activeItem         = c.slot;
		player->animationIndex     = 0;
		player->animationTicksLeft = 0;
		player->animationTicksMax  = 0;
		player->actionTimeout      = 0;
		player->flags              = CHAR_F_AIMING | CHAR_F_THROW_AIM | CHAR_F_BOOST;
		player->zoom               = 2.f;
		SDL_Event e{};
		e.type    = SDL_MOUSEWHEEL;
		e.wheel.y = c.wheel;
		inputHandleEvent(e);
		EXPECT_EQ(player->activeItem, c.want) << c.slot << " " << c.wheel;
		const bool changed = c.want != c.slot;
		EXPECT_EQ(player->animationIndex, changed ? 5u : 0u) << c.slot;
		EXPECT_EQ(player->animationTicksLeft, changed ? 200 : 0) << c.slot;
		EXPECT_EQ(player->animationTicksMax, changed ? 200 : 0) << c.slot;
		EXPECT_EQ(player->actionTimeout, changed ? -50 : 0) << c.slot;   // 200 ms of 4 ms ticks
		// Aiming and throw aim end and the zoom returns, whether the slot changed or not.
		EXPECT_EQ(player->flags, (u32)CHAR_F_BOOST) << c.slot;
		EXPECT_EQ(player->zoom, 1.f) << c.slot;
	}
	// A longer cooldown that is already running is not shortened.
	player->activeItem    = 3;
	player->actionTimeout = -500;
	inputHotbarStep(1);
	EXPECT_EQ(player->actionTimeout, -500);
}

// The switch delay is 200 ms whatever the tick length: actionTimeout counts ticks.
TEST_F(InputTest, HotBarSwitchDelayIsTwoHundredMilliseconds) {
	const struct {
		i32 ms;
		i32 ticks;
	} cases[] = {{4, 50}, {1, 200}, {8, 25}, {0, 200}};
	for (const auto &c : cases) {
		msPerTick             = c.ms;
		player->activeItem    = 3;
		player->actionTimeout = 0;
		inputHotbarStep(1);
		EXPECT_EQ(player->actionTimeout, -c.ticks) << c.ms;
	}
	msPerTick = 4;
}

TEST_F(InputTest, WheelIgnoredWithoutCapturedPointerOnTheGameView) {
	for (int variant = 0; variant < 2; variant++) {
		mouseHidden        = variant == 0 ? 0 : 1;
		widgetFocused      = variant == 0 ? gameScreen() : menuButton();
		player->activeItem = 4;
		player->flags      = CHAR_F_AIMING;
		SDL_Event e{};
		e.type    = SDL_MOUSEWHEEL;
		e.wheel.y = 1;
		inputHandleEvent(e);
		EXPECT_EQ(player->activeItem, 4u);
		EXPECT_EQ(player->flags, (u32)CHAR_F_AIMING);
	}
}

TEST_F(InputTest, TypingIntoATextFieldMovesNothingButTheCommandKeysStillAct) {
	widgetFocused = textInput();
	for (SDL_Scancode sc : {SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D}) {
		keyDown(sc);
		SDL_Event t{};
		t.type = SDL_TEXTINPUT;
		snprintf(t.text.text, sizeof t.text.text, "%c", 'a' + (sc - SDL_SCANCODE_A));
		inputHandleEvent(t);
	}
	playerUpdate();
	EXPECT_EQ(player->gvel.x, 0.f);
	EXPECT_EQ(player->gvel.z, 0.f);
	EXPECT_EQ(joined(), "begin begin append w begin begin append a begin begin append s begin begin append d");

	const struct {
		SDL_Scancode sc;
		Uint16 mod;
		const char *want;
	} cases[] = {
		{SDL_SCANCODE_ESCAPE, 0, "begin openMainMenu consoleClose guiCancel"},
		{SDL_SCANCODE_Q, KMOD_LCTRL, "begin quit"},
		{SDL_SCANCODE_GRAVE, 0, "begin consoleOpen"},
		{SDL_SCANCODE_F12, 0, "begin consoleOpen"},
		{SDL_SCANCODE_I, 0, "begin"},     // the inventory keys type into the field
		{SDL_SCANCODE_TAB, 0, "begin"},
		{SDL_SCANCODE_LEFT, 0, "begin edit"},   // an editing key stays with the field
	};
	gameRunning = 0;
	for (const auto &c : cases) {
		calls.clear();
		controlsReset();
		keyDown(c.sc, c.mod);
		EXPECT_EQ(joined(), c.want) << SDL_GetScancodeName(c.sc);
	}
	EXPECT_EQ(keysPressed[2], 0);   // Left was taken by the field, so no strafe is held

	// Enter released in a field submits it and does nothing else; the console's field also restarts
	// its completion countdown on every event.
	calls.clear();
	keyUp(SDL_SCANCODE_RETURN);
	EXPECT_EQ(joined(), "begin submit@text");
	widgetFocused = consoleInput();
	calls.clear();
	keyUp(SDL_SCANCODE_KP_ENTER);
	EXPECT_EQ(joined(), "begin autocomplete submit@text");
}

TEST_F(InputTest, KeyDownActions) {
	enum Focus { GAME, BUTTON, NONE };
	const struct {
		SDL_Scancode sc;
		Uint16 mod;
		Focus focus;
		bool game;
		u8 inventory;
		const char *want;
	} cases[] = {
		{SDL_SCANCODE_I, 0, GAME, true, 0, "showInventory"},
		{SDL_SCANCODE_TAB, 0, GAME, true, 0, "showInventory"},
		{SDL_SCANCODE_I, 0, NONE, true, 1, "showInventory"},   // it decides: closed once fully open
		{SDL_SCANCODE_TAB, 0, NONE, true, 2, "hideInventory"},
		{SDL_SCANCODE_I, 0, NONE, false, 1, ""},   // no game to return to
		{SDL_SCANCODE_Q, KMOD_RCTRL, GAME, true, 0, "quit"},
		{SDL_SCANCODE_Q, 0, GAME, true, 0, ""},
		{SDL_SCANCODE_ESCAPE, 0, BUTTON, false, 0, "openMainMenu consoleClose guiCancel"},
		{SDL_SCANCODE_ESCAPE, 0, NONE, false, 0, "openMainMenu consoleClose guiCancel"},
		{SDL_SCANCODE_ESCAPE, 0, GAME, false, 0, "guiCancel"},
		{SDL_SCANCODE_ESCAPE, 0, BUTTON, true, 0, "guiCancel"},
		{SDL_SCANCODE_GRAVE, 0, GAME, true, 0, "consoleOpen"},
		{SDL_SCANCODE_F12, 0, BUTTON, false, 0, "consoleOpen"},
		{SDL_SCANCODE_RETURN, 0, GAME, true, 0, ""},   // Enter acts when it is released
	};
	for (const auto &c : cases) {
		calls.clear();
		controlsReset();
		widgetFocused = c.focus == GAME ? gameScreen() : c.focus == BUTTON ? menuButton() : nullptr;
		gameRunning       = c.game;
		inventoryOpen = c.inventory;
		keyDown(c.sc, c.mod);
		EXPECT_EQ(joined(), c.want) << SDL_GetScancodeName(c.sc) << " case " << (&c - cases);
	}
	// Ctrl+Q quits without leaving the Q role held for the tick.
	controlsReset();
	keyDown(SDL_SCANCODE_Q, KMOD_LCTRL);
	EXPECT_EQ(keysPressed[6], 0);
	keyDown(SDL_SCANCODE_Q);
	EXPECT_EQ(keysPressed[6], 1);
}

TEST_F(InputTest, KeyUpActions) {
	const struct {
		SDL_Scancode sc;
		bool gameFocus;
		const char *want;
	} cases[] = {
		{SDL_SCANCODE_A, false, "nav -1 0 letter"},  {SDL_SCANCODE_LEFT, false, "nav -1 0"},
		{SDL_SCANCODE_D, false, "nav 1 0 letter"},   {SDL_SCANCODE_RIGHT, false, "nav 1 0"},
		{SDL_SCANCODE_S, false, "nav 0 -1 letter"},  {SDL_SCANCODE_DOWN, false, "nav 0 -1"},
		{SDL_SCANCODE_W, true, "nav 0 1 letter"},    {SDL_SCANCODE_UP, true, "nav 0 1"},
		{SDL_SCANCODE_RETURN, true, "chatOpen"},     {SDL_SCANCODE_KP_ENTER, true, "chatOpen"},
		{SDL_SCANCODE_RETURN, false, "click@button"},
		{SDL_SCANCODE_BACKSPACE, false, "altclick@button"}, {SDL_SCANCODE_DELETE, false, "altclick@button"},
		{SDL_SCANCODE_BACKSPACE, true, ""},          {SDL_SCANCODE_ESCAPE, false, ""},
	};
	for (const auto &c : cases) {
		calls.clear();
		widgetFocused = c.gameFocus ? gameScreen() : menuButton();
		keyUp(c.sc);
		EXPECT_EQ(joined(), c.want) << SDL_GetScancodeName(c.sc);
	}
	// Nothing focused: Enter has nothing to click.
	calls.clear();
	widgetFocused = nullptr;
	keyUp(SDL_SCANCODE_RETURN);
	keyUp(SDL_SCANCODE_DELETE);
	EXPECT_EQ(joined(), "");
}

TEST_F(InputTest, WindowResizeOnlyWhenTheSizeChanges) {
	screenWidth  = 800;
	screenHeight = 600;
	const struct {
		Uint8 event;
		int w, h;
		const char *want;
	} cases[] = {
		{SDL_WINDOWEVENT_RESIZED, 800, 600, ""},
		{SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600, ""},
		{SDL_WINDOWEVENT_RESIZED, 1024, 600, "initGL resizeUI saveOptions"},
		{SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768, "initGL resizeUI saveOptions"},
		{SDL_WINDOWEVENT_MOVED, 10, 10, ""},
	};
	for (const auto &c : cases) {
		calls.clear();
		SDL_Event e{};
		e.type         = SDL_WINDOWEVENT;
		e.window.event = c.event;
		e.window.data1 = c.w;
		e.window.data2 = c.h;
		inputHandleEvent(e);
		EXPECT_EQ(joined(), c.want) << c.w << "x" << c.h;
	}
	EXPECT_EQ(screenWidth, 1024);
	EXPECT_EQ(screenHeight, 768);

	calls.clear();
	SDL_Event q{};
	q.type = SDL_QUIT;
	inputHandleEvent(q);
	EXPECT_EQ(joined(), "quit");
}

TEST_F(InputTest, ControllerAxesAndButtons) {
	const float *axes[] = {&gamepadLeftAxisX, &gamepadLeftAxisY, &gamepadRightAxisX, &gamepadRightAxisY,
	                       &gamepadLeftTrigger, &gamepadRightTrigger};
	const Sint16 values[] = {-32768, 16384, 32767, -8192, 0, 24576};
	for (int a = 0; a < 6; a++) {
		SDL_Event e{};
		e.type        = SDL_CONTROLLERAXISMOTION;
		e.caxis.axis  = (Uint8)a;
		e.caxis.value = values[a];
		inputHandleEvent(e);
	}
	for (int a = 0; a < 6; a++) EXPECT_FLOAT_EQ(*axes[a], values[a] / 32768.f) << a;

	EXPECT_EQ(sdlGamepadEverPressed, 0);
	for (int b : {0, 3, 15, 16, 20}) {
		SDL_Event e{};
		e.type           = SDL_CONTROLLERBUTTONDOWN;
		e.cbutton.button = (Uint8)b;
		inputHandleEvent(e);
	}
	for (int b = 0; b < 16; b++) EXPECT_EQ(gamepadButtons[b], b == 0 || b == 3 || b == 15 ? 1 : 0) << b;
	EXPECT_EQ(sdlGamepadEverPressed, 1);
	SDL_Event up{};
	up.type           = SDL_CONTROLLERBUTTONUP;
	up.cbutton.button = 3;
	inputHandleEvent(up);
	EXPECT_EQ(gamepadButtons[3], 0);
	EXPECT_EQ(gamepadButtons[0], 1);
}

SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
	SDL_Event e{};
	e.type             = type;
	e.tfinger.fingerId = id;
	e.tfinger.x        = x;
	e.tfinger.y        = y;
	return e;
}

TEST_F(InputTest, TouchButtonsInTheUpperHalf) {
	const struct {
		float x, y;
		int zone;
	} cases[] = {
		{0.f, 0.f, 0}, {0.24f, 0.3f, 0}, {0.25f, 0.5f, 1}, {0.6f, 0.1f, 2}, {0.99f, 0.4f, 3},
		{1.f, 0.2f, 3},   // the right edge itself is still the last button
		{-0.1f, 0.2f, 0}, {NAN, 0.2f, 0},
	};
	for (const auto &c : cases) {
		inputReset();
		inputHandleEvent(finger(SDL_FINGERDOWN, 7, c.x, c.y));
		for (int z = 0; z < 4; z++) {
			EXPECT_EQ(touchzonesPressed[z], z == c.zone ? 1 : 0) << c.x << " zone " << z;
			EXPECT_EQ(touchzonesFingers[z], z == c.zone ? 7 : -1) << c.x;
		}
		EXPECT_EQ(leftFingerID, -1);
		EXPECT_EQ(rightFingerID, -1);
		inputHandleEvent(finger(SDL_FINGERUP, 7, c.x, c.y));
		for (int z = 0; z < 4; z++) EXPECT_EQ(touchzonesPressed[z], 0) << c.x;
	}
}

TEST_F(InputTest, TouchSticksInTheLowerHalf) {
	inputHandleEvent(finger(SDL_FINGERDOWN, 1, 0.2f, 0.8f));   // movement stick
	inputHandleEvent(finger(SDL_FINGERDOWN, 2, 0.7f, 0.9f));   // look stick
	inputHandleEvent(finger(SDL_FINGERDOWN, 3, 0.1f, 0.7f));   // both taken: ignored
	inputHandleEvent(finger(SDL_FINGERDOWN, 4, 0.9f, 0.6f));
	inputHandleEvent(finger(SDL_FINGERDOWN, 5, 0.5f, 0.2f));   // a touch button
	EXPECT_EQ(leftFingerID, 1);
	EXPECT_EQ(rightFingerID, 2);
	EXPECT_FLOAT_EQ(leftFingerX, 0.2f);
	EXPECT_FLOAT_EQ(rightFingerY, 0.9f);

	inputHandleEvent(finger(SDL_FINGERMOTION, 1, 0.3f, 0.75f));
	inputHandleEvent(finger(SDL_FINGERMOTION, 2, 0.8f, 0.55f));
	inputHandleEvent(finger(SDL_FINGERMOTION, 3, 0.0f, 0.0f));   // holds nothing
	EXPECT_FLOAT_EQ(leftFingerX, 0.3f);
	EXPECT_FLOAT_EQ(leftFingerY, 0.75f);
	EXPECT_FLOAT_EQ(rightFingerX, 0.8f);
	EXPECT_FLOAT_EQ(rightFingerY, 0.55f);

	inputHandleEvent(finger(SDL_FINGERUP, 1, 0.3f, 0.75f));
	EXPECT_EQ(leftFingerID, -1);
	EXPECT_EQ(rightFingerID, 2);
	EXPECT_EQ(touchzonesPressed[2], 1);   // a stick finger leaves the buttons alone
	inputHandleEvent(finger(SDL_FINGERUP, 5, 0.5f, 0.2f));
	EXPECT_EQ(touchzonesPressed[2], 0);
	EXPECT_EQ(touchzonesFingers[2], -1);
	// The freed movement stick is taken by the next finger on its side.
	inputHandleEvent(finger(SDL_FINGERDOWN, 6, 0.4f, 0.9f));
	EXPECT_EQ(leftFingerID, 6);
}

// The services wired to the real interface: events reach an actual text field and its editing keys.
TEST_F(InputTest, WiredToTheInterfaceKeysAndTextEditARealTextField) {
	widgetReset();
	inputWireUI();
	static std::string clip;
	static int submits;
	clip.clear();
	submits = 0;
	textInputPlatform = {};   // no SDL clipboard or text-input mode in this test
	textInputPlatform.clipboardSet = [](const char *t) { clip = t; };
	textInputPlatform.clipboardGet = [](char *out, size_t cap) {
		snprintf(out, cap, "%s", clip.c_str());
		return !clip.empty();
	};
	widget *field = widgetNew(WT_TEXT_INPUT);
	widgetBind(field, "submit", [](widget *) { submits++; });
	widgetFocused    = nullptr;
	widgetGameScreen = nullptr;
	widgetFocus(field);
	const char *text = static_cast<const char *>(field->data);
	SDL_Event t{};
	t.type = SDL_TEXTINPUT;
	snprintf(t.text.text, sizeof t.text.text, "hello");
	inputHandleEvent(t);
	EXPECT_STREQ(text, "hello");
	keyDown(SDL_SCANCODE_HOME);
	keyDown(SDL_SCANCODE_DELETE);
	EXPECT_STREQ(text, "ello");
	keyDown(SDL_SCANCODE_A, KMOD_LCTRL);
	keyDown(SDL_SCANCODE_C, KMOD_RCTRL);
	EXPECT_EQ(clip, "ello");
	keyDown(SDL_SCANCODE_END);
	keyDown(SDL_SCANCODE_V, KMOD_LCTRL);
	keyDown(SDL_SCANCODE_LEFT, KMOD_LSHIFT);
	keyDown(SDL_SCANCODE_BACKSPACE);
	EXPECT_STREQ(text, "elloell");
	EXPECT_EQ(keysPressed[2], 0) << "Left stayed with the field";
	keyDown(SDL_SCANCODE_A);   // a plain letter is left to its text event
	EXPECT_EQ(keysPressed[2], 1);
	EXPECT_STREQ(text, "elloell");
	keyUp(SDL_SCANCODE_RETURN);
	EXPECT_EQ(submits, 1);
	EXPECT_EQ(inputServices.resizeUI, &resizeUI);
	widgetReset();
	uiPassReset();
}

// A player's keys as SDL delivers them: the key down, its text only while the text-input mode runs (SDL
// drops text typed while it is off), the key up.
namespace player {
bool textMode;
void press(SDL_Scancode sc, Uint16 mod = 0, const char *text = nullptr) {
	const bool typed = textMode && text;
	keyDown(sc, mod);
	if (typed) {
		SDL_Event t{};
		t.type = SDL_TEXTINPUT;
		snprintf(t.text.text, sizeof t.text.text, "%s", text);
		inputHandleEvent(t);
	}
	keyUp(sc);
}
void type(const char *s) {
	for (; *s; s++) {
		const char c[2] = {*s, 0};
		switch (*s) {
		case '(': press(SDL_SCANCODE_9, KMOD_LSHIFT, c); break;
		case ')': press(SDL_SCANCODE_0, KMOD_LSHIFT, c); break;
		case '+': press(SDL_SCANCODE_EQUALS, KMOD_LSHIFT, c); break;
		case ' ': press(SDL_SCANCODE_SPACE, 0, c); break;
		case '0': press(SDL_SCANCODE_0, 0, c); break;
		default: press(SDL_Scancode(SDL_SCANCODE_1 + (*s - '1')), 0, c); break;   // digits 1..9
		}
	}
}
}   // namespace player

// The console opened from the game with the pointer resting where its input line slides past: every key
// typed afterwards arrives, and the pointer leaving the line later moves neither the cursor nor the mode.
TEST_F(InputTest, TheConsoleTakesEveryKeyTypedAfterItOpens) {
	widgetReset();
	lispPanelReset();
	inputWireUI();
	player::textMode       = false;   // off while the game view has the keyboard
	textInputPlatform      = {};
	textInputPlatform.start = [] { player::textMode = true; };
	textInputPlatform.stop  = [] { player::textMode = false; };
	inputServices.consoleOpen         = lispPanelOpen;
	inputServices.consoleAutocomplete = lispPanelAutocompleteTrigger;
	screenWidth = 800, screenHeight = 600;
	lInit();
	clRoot = lispCoreRoot();
	initUI();
	lispPanelInit();
	widgetFocus(widgetGameScreen);
	textMesh *m = textMeshNew(65536);
	ASSERT_NE(m, nullptr);
	const auto frames = [&](int n) {
		for (int i = 0; i < n; i++) widgetDraw(rootMenu, m, 0, 0, screenWidth, screenHeight);
	};
	mousex = 400, mousey = 150;
	frames(2);
	player::press(SDL_SCANCODE_GRAVE, 0, "`");
	ASSERT_EQ(widgetFocused, lispInput);
	mouseHidden = 0;   // the interface pass gives the pointer back once the game view loses the keyboard
	frames(80);        // the panel slides open; its input line passes under the pointer
	ASSERT_FALSE(lispPanel->flags & WF_ANIM);
	const char *line = static_cast<const char *>(lispInput->data);
	player::type("12");
	EXPECT_STREQ(line, "12");
	player::press(SDL_SCANCODE_RETURN);
	EXPECT_STREQ(widgetLogEntry(lispLog, 1), "> 12");
	player::type("(+ 1 2)");
	EXPECT_STREQ(line, "(+ 1 2)");
	player::press(SDL_SCANCODE_RETURN);
	EXPECT_STREQ(widgetLogEntry(lispLog, 1), "> (+ 1 2)");
	EXPECT_STREQ(widgetLogEntry(lispLog, 0), "  3");

	// Onto the line and off it again while editing in its middle.
	player::type("12");
	player::press(SDL_SCANCODE_LEFT);
	mousey = 430;
	frames(1);
	ASSERT_TRUE(lispInput->flags & WF_HOVER);
	mousey = 150;
	frames(1);
	player::type("3");
	EXPECT_STREQ(line, "132");
	EXPECT_TRUE(textInputStarted);

	textMeshFree(m);
	lispPanelReset();
	widgetReset();
	clRoot = nullptr;
}

// A click made within one frame (the press and the release both arrive before the interface reads the
// pointer, as on a slow frame) still clicks the button under the pointer, once, with each of the buttons.
namespace slowframe {
u32 (*platformRead)(int *x, int *y);
int pointerX, pointerY;
std::string events;
void record(widget *, const char *name) { events += std::string(name) + " "; }
}   // namespace slowframe

TEST_F(InputTest, AClickWithinOneFrameStillReachesTheButtonUnderThePointer) {
	fakeGLInstall();
	widgetReset();
	uiPassReset();
	inputWireUI();
	gameRunning = 0;
	screenWidth = 800, screenHeight = 600;
	// The pointer stands where the test puts it; the buttons come from the input's own reading.
	slowframe::platformRead = uiPlatform.mouseRead;
	uiPlatform.mouseRead    = [](int *x, int *y) {
		const u32 b = slowframe::platformRead(x, y);
		*x = slowframe::pointerX, *y = slowframe::pointerY;
		return b;
	};
	uiPlatform.mouseCapture = nullptr;
	guim                    = textMeshNew(65536);
	initUI();
	widget *exit = widgetNewCPLH(rootMenu, -1, 368, 256, "Exit to Menu", nullptr);
	widgetBind(exit, "click", [](widget *w) { slowframe::record(w, "click"); });
	widgetBind(exit, "altclick", [](widget *w) { slowframe::record(w, "altclick"); });
	widgetBind(exit, "midclick", [](widget *w) { slowframe::record(w, "midclick"); });
	widgetFocus(nullptr);
	slowframe::pointerX = 640, slowframe::pointerY = 384;
	const struct {
		Uint8 button;
		const char *want;
	} cases[] = {{SDL_BUTTON_LEFT, "click "}, {SDL_BUTTON_RIGHT, "altclick "}, {SDL_BUTTON_MIDDLE, "midclick "}};
	for (const auto &c : cases) {
		slowframe::events.clear();
		renderUI();
		renderUI();   // the pointer has come to rest on the button
		SDL_Event e{};
		e.type          = SDL_MOUSEBUTTONDOWN;
		e.button.button = c.button;
		e.button.x = 640, e.button.y = 384;
		inputHandleEvent(e);
		e.type = SDL_MOUSEBUTTONUP;
		inputHandleEvent(e);
		for (int frame = 0; frame < 4; frame++) renderUI();
		EXPECT_EQ(slowframe::events, c.want) << int(c.button);
		EXPECT_EQ(mouseClicked[0] | mouseClicked[1] | mouseClicked[2], 0u) << "released afterwards";
	}
	textMeshFree(guim);
	guim = nullptr;
	widgetReset();
	uiPassReset();
}

TEST_F(InputTest, HandleEventsDrainsTheQueue) {
	setenv("SDL_VIDEODRIVER", "dummy", 1);
	ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
	SDL_Event w = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W);
	SDL_Event b{};
	b.type          = SDL_MOUSEBUTTONDOWN;
	b.button.button = SDL_BUTTON_RIGHT;
	SDL_Event s = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
	SDL_Event r = keyEvent(SDL_KEYUP, SDL_SCANCODE_SPACE);
	for (SDL_Event *e : {&w, &b, &s, &r}) ASSERT_EQ(SDL_PushEvent(e), 1) << SDL_GetError();
	handleEvents();
	EXPECT_EQ(keysPressed[0], 1);
	EXPECT_EQ(mouseButtonsPressed[2], 1);
	EXPECT_EQ(keysPressed[4], 0);   // pressed and released within the frame, in order
	SDL_Event left;
	EXPECT_EQ(SDL_PollEvent(&left), 0);
	SDL_Quit();
}

}   // namespace
