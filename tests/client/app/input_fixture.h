// Shared set-up of the input tests: an own player standing at yaw 0 and pitch 0, the game view focused
// with the pointer captured, and every input service recording its call by name.
#pragma once
#include "client/app/input.h"
#include "client/app/playerupdate.h"
#include "client/app/sender.h"
#include "client/game/character.h"
#include "client/game/controls.h"
#include "client/game/focus.h"
#include "client/game/player.h"
#include "client/game/session.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace inputfix {

// Gives the input tests a known player and replaces the services behind the input code with
// recorders. A test sends SDL events through keyDown, keyUp or inputHandleEvent, the recorders
// append to the shared call list, and joined turns that list into one string to compare. SetUp
// resets the global state and installs the recorders anew before each test, so a test may
// overwrite single services or globals freely.
inline std::vector<std::string> calls;
// Keeps order and repeats: "begin" followed by "quit" gives "begin quit", and no calls give an
// empty string.
inline std::string joined() {
	std::string s;
	for (const std::string &c : calls) s += (s.empty() ? "" : " ") + c;
	return s;
}
// Read anew on each service call, so a test can change it between two events.
inline float sensitivity = 0.5f;
// Only its address is used, as a non-null mesh pointer; nothing may read through it.
inline int fakeMesh;
// Widgets are only compared by address here; the toolkit's record is not needed.
alignas(16) inline char gameScreenW[64], menuButtonW[64], textInputW[64], consoleInputW[64];
inline widget *gameScreen()   { return reinterpret_cast<widget *>(gameScreenW); }
inline widget *menuButton()   { return reinterpret_cast<widget *>(menuButtonW); }
inline widget *textInput()    { return reinterpret_cast<widget *>(textInputW); }
inline widget *consoleInput() { return reinterpret_cast<widget *>(consoleInputW); }
// Both text fields share one name, so a recorded "submit@text" does not tell which of them was
// meant. Null and unknown widgets give "?".
inline std::string widgetName(const widget *w) {
	if (w == gameScreen()) return "game";
	if (w == menuButton()) return "button";
	if (w == textInput() || w == consoleInput()) return "text";
	return "?";
}

inline SDL_Event keyEvent(Uint32 type, SDL_Scancode sc, Uint16 mod = 0) {
	SDL_Event e{};
	e.type                = type;
	e.key.keysym.scancode = sc;
	e.key.keysym.mod      = mod;
	// Any type other than SDL_KEYDOWN is marked as released.
	e.key.state           = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
	return e;
}
inline void keyDown(SDL_Scancode sc, Uint16 mod = 0) { inputHandleEvent(keyEvent(SDL_KEYDOWN, sc, mod)); }
inline void keyUp(SDL_Scancode sc) { inputHandleEvent(keyEvent(SDL_KEYUP, sc)); }

struct InputTest : testing::Test {
	void SetUp() override {
		inputReset();
		focusReset();
		playerListReset();
		// Has to run before characterNew below, or it would wipe the fresh player.
		characterReset();
		senderReset();
		characterMesh = (struct mesh *)&fakeMesh;
		player        = characterNew();
		// A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
		// null player.
		ASSERT_NE(player, nullptr);
		player->flags      = 0;   // spawned
		player->rot        = {0.f, 0.f, 0.f};
		player->inaccuracy = 0.f;
		widgetGameScreen = gameScreen();
		// Mouse look and the wheel need the game view focused and the pointer hidden; tests switch
		// off one of the two to see the events ignored.
		widgetFocused    = gameScreen();
		mouseHidden      = 1;
		gameRunning      = 1;
		sensitivity      = 0.5f;
		calls.clear();
		// The lambdas capture nothing so that they fit plain function pointers, which is why the
		// recorded state lives in namespace variables and not in the fixture.
		inputServicesT &s    = inputServices;
		s.requestQuit        = [] { calls.push_back("quit"); };
		s.mouseSensitivity   = [] { return sensitivity; };
		s.saveOptions        = [] { calls.push_back("saveOptions"); };
		s.initGL             = [] { calls.push_back("initGL"); };
		// Recorded as event@widget, for example "click@button".
		s.widgetEmit         = [](widget *w, const char *ev) {
			calls.push_back(std::string(ev) + "@" + widgetName(w));
			return 1;
		};
		s.widgetFocus        = [](widget *w) { calls.push_back("focus@" + widgetName(w)); };
		s.widgetIsTextInput  = [](const widget *w) { return w == textInput() || w == consoleInput(); };
		// The console's field counts as a text input too, so it gets the treatment of both kinds.
		s.widgetIsLisp       = [](const widget *w) { return w == consoleInput(); };
		// The A key gives "nav -1 0 letter" and the left arrow "nav -1 0".
		s.menuChangeFocus    = [](int dx, int dy, bool letter) {
			calls.push_back("nav " + std::to_string(dx) + " " + std::to_string(dy) + (letter ? " letter" : ""));
		};
		s.doGamepadMenuUpdate = [] { calls.push_back("gamepadMenu"); };
		s.textInputBegin      = [] { calls.push_back("begin"); };
		s.textInputAppend     = [](const char *t) { calls.push_back(std::string("append ") + t); };
		// The editing keys of a text field; Left stands for them all here.
		s.textInputKey        = [](SDL_Scancode sc, u16) {
			// False hands the key back to the input code, which may then hold its role; true keeps
			// it with the field, so Left starts no strafe.
			if (sc != SDL_SCANCODE_LEFT) return false;
			calls.push_back("edit");
			return true;
		};
		s.openMainMenu        = [] { calls.push_back("openMainMenu"); };
		s.guiCancel           = [] { calls.push_back("guiCancel"); };
		s.resizeUI            = [] { calls.push_back("resizeUI"); };
		s.consoleOpen         = [] { calls.push_back("consoleOpen"); };
		s.consoleClose        = [] { calls.push_back("consoleClose"); };
		s.consoleAutocomplete = [] { calls.push_back("autocomplete"); };
		s.chatOpen            = [] { calls.push_back("chatOpen"); };
		s.showInventory       = [] { calls.push_back("showInventory"); };
		s.hideInventory       = [] { calls.push_back("hideInventory"); };
		s.fireHook            = [](character *) { calls.push_back("fireHook"); };
	}
	void TearDown() override {
		// The services stay installed after a test; the next SetUp assigns them again.
		gameRunning = 0;
		inputReset();
		focusReset();
		playerListReset();
		characterReset();
	}
};

}   // namespace inputfix
