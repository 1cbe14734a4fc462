// The menu screens, built once into the widget tree: the title with the error line, the main menu, the
// singleplayer menu with the saved worlds and the new-game form, the multiplayer menu with the server list
// and the new-server form, the options with their sliders, and the attribution screen. Games start and end
// through menuServices, which the client program fills at start-up.
#pragma once
#include "common/game/util.h"

#include <cstddef>

struct widget;

// What the menus reach in the client program and in the other screens; a null function does nothing (a
// null `connected` answers false), a null setting pointer leaves that setting alone.
struct menuServicesT {
	// Starting and ending a game: a start sets the game running, closes the menus, captures the pointer,
	// shows the hot bar, focuses the game view and connects (singleplayer: starts its server first).
	void (*startSingleplayer)();
	void (*startMultiplayer)();
	bool (*connected)();        // a connection is open
	bool (*goodbyeSent)();      // the goodbye of this connection went out
	void (*sayGoodbye)();
	void (*freeConnection)();   // drops the connection and the client world; the game ends
	void (*requestQuit)();
	void (*saveOptions)();      // rewrites the options file (itself nothing under noSave)
	// Settings the menus show and change; the program's own globals.
	float *soundVolume;        // 0..1
	float *mouseSensitivity;   // 0.01..1.01
	u8 *noSave;
	char *playerName;          // 32 bytes; the menu keeps at most 27 characters
	char *savegame;            // 32 bytes
	char *serverName;          // 64 bytes
	i32 *worldSeed;
	char (*serverlistName)[32];   // 16 entries
	char (*serverlistIP)[64];
	int *serverlistCount;
	const char *attribution;   // the attribution screen's text
};
extern menuServicesT menuServices;

constexpr int MENU_WIDTH      = 288;   // an open menu panel
constexpr int MENU_FORM_H     = 156;   // an open form
constexpr int SAVEGAME_MAX    = 16;
constexpr int MENU_SERVER_ADD = 15;    // the menu adds servers while fewer are stored
constexpr size_t MENU_ERROR_LEN = 64;

extern widget *menuBackground, *menuText, *menuErrorLabel, *menuAttribution;
extern widget *mainMenu, *buttonSP, *buttonQuit, *buttonExitToMenu, *buttonReturnToGame;
extern widget *singleplayerMenu, *saveList, *buttonNewGame, *newGame, *newGameName, *newGameSeed;
extern widget *multiplayerMenu, *serverList, *buttonNewServer, *newServer, *newServerName, *newServerIP;
extern widget *optionsMenu, *optionsName, *optionsVolume, *optionsRenderDistance, *optionsMouseSensitivity;

extern char savegameName[SAVEGAME_MAX][32];
extern int savegameCount;
extern char menuErrorText[MENU_ERROR_LEN];   // the error line's text
extern float oldRenderDistance;              // restored by the options' Cancel

// Builds the menu tree under rootMenu (made here when it does not exist yet), with both lists.
void initMenu();
// Closes everything, then slides the main menu open: in a game with "Exit to Menu" and "Return to Game"
// (focused), otherwise with "Quit" and "Singleplayer" focused.
void openMainMenu();
// Every menu, form and inventory panel shut, the title shown (the background only outside a game), no focus.
void closeAllMenus();
// Escape or the controller's Back during a game: the other screens first, then the main menu from the game
// view, or back to the game from anywhere else. Nothing when no game runs.
void guiCancel();
// A network or launcher failure: the error line shows message (at most 63 characters), a connection still
// open gets its goodbye and is dropped (the game ends), and the main menu opens.
void menuSetError(const char *message);

// Saved worlds: the folder names under "save/" not beginning with '.' (at most 16, cut to 31 characters),
// rebuilt into the list; the first one focused, else "New Game". A folder that cannot be read changes
// nothing but the count, which becomes 0.
void checkSavegames();
// The server list rebuilt from the stored servers; the last one focused, else "New Server".
void refreshServerList();
// The world seed of the new-game form's seed text: SHA-1 digest byte 0, and the OR of bytes 1..7 above it.
i32 menuSeedFromText(const char *text);
// Render distance of a slider value: min(512, v * 0.109375 + 64).
float menuRenderDistanceOf(int v);

// The pieces initMenu builds, each into its own panel.
void menuSaveInit();
void menuServerInit();
void menuOptionsInit();
void menuOptionsOpen(widget *w);   // the main menu's "Options"
// Lays a menu out from y = 16 down, 16 pixels between children.
void menuLayout(widget *menu);
// A hidden menu panel at the right window edge, shut (width 0); a rule (256 x 32 at x 16) appended to one.
widget *menuNewPanel();
widget *menuNewRule(widget *menu);
// A hidden list menu: the list container (0, 16, 288 wide, empty), a rule, the button, "Back to Menu".
widget *menuNewListPanel(widget **list, widget **button, const char *label, void (*handler)(widget *));
// A hidden form at the bottom of the window, shut (height 0): two fields with their placeholders (Enter in
// the first runs nextA, in the second submit), "Cancel" and "Create".
widget *menuNewForm(widget **a, const char *placeA, void (*nextA)(widget *), widget **b, const char *placeB,
                    void (*submit)(widget *), void (*cancel)(widget *));
void menuBackToMain(widget *w);   // "Back to Menu": openMainMenu
// Starts the game the menus chose (menuServices), after the forms are shut and the focus cleared.
void menuStartGame(bool single);
// Says goodbye to and drops a connection that is still open.
void menuEndConnection();
// Clears a form's two fields, slides it shut and clears the focus.
void menuFormClose(widget *form, widget *a, widget *b);

// Frees the menus' widgets and clears every state and service (tests).
void menuReset();
