// The menus' tree and the steps they share: the title with its error line, the main menu with its in-game
// and out-of-game buttons, the attribution screen, opening and closing, Escape's cancel step and the error
// path by which every failure comes back to the player.
#include "client/ui/menu.h"

#include "client/game/focus.h"
#include "client/game/session.h"
#include "client/ui/chat.h"
#include "client/ui/console.h"
#include "client/ui/inventory.h"
#include "client/ui/widget.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#ifndef SKYVARA_VERSION
// Must be a string literal, as versionLabel joins it to its prefix at compile time.
#define SKYVARA_VERSION "unknown"
#endif

// Builds the menus as panels under rootMenu and moves between them by sliding and hiding, without
// rebuilding them. Each handler that opens a screen first calls closeAllMenus, which puts
// everything into one known state, and then opens its own part and sets the focus. Starting,
// ending and leaving a game go through the function pointers in menuServices. Whether a game runs
// decides which buttons appear and what Escape does. Failures end in menuSetError, which drops the
// connection before it opens the main menu.
menuServicesT menuServices;

widget *menuBackground, *menuText, *menuErrorLabel, *menuAttribution;
widget *mainMenu, *buttonSP, *buttonQuit, *buttonExitToMenu, *buttonReturnToGame;
char menuErrorText[MENU_ERROR_LEN];

static const char versionLabel[] = "Version " SKYVARA_VERSION;

static void call(void (*fn)()) {
	if (fn) fn();
}

static bool connected() { return menuServices.connected && menuServices.connected(); }

// Hidden children take their room too, so showing or hiding a button moves nothing. A child whose
// height changes needs a new call. A first child of height 0 sits at 16 and the next one at 32.
void menuLayout(widget *menu) {
	if (!menu) return;
	int y = 16;
	for (widget *c = menu->firstChild; c; c = c->next) {
		c->y = y;
		y += c->h + 16;
	}
}

void menuEndConnection() {
	// The goodbye goes out at most once and before the connection is freed, as it could not be
	// sent afterwards.
	if (connected() && !(menuServices.goodbyeSent && menuServices.goodbyeSent())) call(menuServices.sayGoodbye);
	// Without a socket a game may still be waiting for its server: freeing ends it all the same.
	if (connected() || gameRunning) call(menuServices.freeConnection);
}

void menuStartGame(bool single) { call(single ? menuServices.startSingleplayer : menuServices.startMultiplayer); }

void menuFormClose(widget *form, widget *a, widget *b) {
	widgetSlideH(form, 0);
	// The data of a text field is its character buffer; a zero first byte empties it.
	for (widget *f : {a, b})
		if (f && f->data) static_cast<char *>(f->data)[0] = 0;
	widgetFocus(nullptr);
}

// Openers call this first, as it would shut their own panel and clear their focus if it came
// later.
void closeAllMenus() {
	if (menuBackground) {
		if (gameRunning) menuBackground->flags |= WF_HIDDEN;
		else menuBackground->flags &= ~WF_HIDDEN;
	}
	if (menuText) menuText->flags &= ~WF_HIDDEN;
	if (menuAttribution) menuAttribution->flags |= WF_HIDDEN;
	for (widget *m : {mainMenu, singleplayerMenu, multiplayerMenu, optionsMenu})
		if (m) widgetSlideW(m, 0);
	for (widget *f : {newGame, newServer})
		if (f) widgetSlideH(f, 0);
	// The hot bar goes as well; focusing the game screen brings it back through handlerGameFocus.
	hideInventoryPanel();
	widgetFocus(nullptr);
}

static void showIf(widget *w, bool shown) {
	if (!w) return;
	if (shown) w->flags &= ~WF_HIDDEN;
	else w->flags |= WF_HIDDEN;
}

void openMainMenu() {
	closeAllMenus();
	if (!mainMenu) return;
	// Only visibility changes here: all three buttons exist from the start and keep their places.
	showIf(buttonQuit, !gameRunning);
	showIf(buttonExitToMenu, gameRunning);
	showIf(buttonReturnToGame, gameRunning);
	widgetSlideW(mainMenu, MENU_WIDTH);
	widgetFocus(gameRunning ? buttonReturnToGame : buttonSP);
}

// Closes one layer for each press, in this order. An open inventory must be tested first: its view
// leaves nothing focused, so the last step would otherwise take it for a menu.
void guiCancel() {
	if (!gameRunning) return;
	if (inventoryOpen) {
		hideInventory();
		return;
	}
	if (chatText && widgetFocused == chatText) {
		chatClose();
		return;
	}
	if (lispPanelVisible) {
		lispPanelClose();
		widgetFocus(widgetGameScreen);
		return;
	}
	if (gameScreenFocused()) {
		openMainMenu();
		return;
	}
	closeAllMenus();
	widgetFocus(widgetGameScreen);
}

void menuSetError(const char *message) {
	// The text is copied first, so it no longer depends on the caller's memory when the connection
	// is freed. The connection ends before the menu opens, so that openMainMenu finds no game
	// running and offers "Quit".
	snprintf(menuErrorText, sizeof menuErrorText, "%s", message ? message : "");
	menuEndConnection();
	openMainMenu();
}

static void handlerRoot(widget *) {
	// A click on the attribution screen leads back only outside a game; during one, Escape leaves
	// it through guiCancel.
	if (gameScreenFocused() || gameRunning) return;
	openMainMenu();
	lispPanelClose();
}

static void handlerSingleplayer(widget *) {
	closeAllMenus();
	// Sets the focus while rebuilding the list, so it has to follow closeAllMenus, which clears
	// it.
	checkSavegames();
	widgetSlideW(singleplayerMenu, MENU_WIDTH);
}

static void handlerMultiplayer(widget *) {
	closeAllMenus();
	refreshServerList();   // focuses the list's last entry or "New Server"
	widgetSlideW(multiplayerMenu, MENU_WIDTH);
}

static void handlerAttribution(widget *) {
	closeAllMenus();
	// Reverses what closeAllMenus has just set: there the title is shown and the attribution
	// hidden.
	showIf(menuText, false);
	showIf(menuAttribution, true);
	widgetFocus(nullptr);
}

static void handlerQuit(widget *) { call(menuServices.requestQuit); }

static void handlerReturnToGame(widget *) {
	if (!gameRunning) return;
	closeAllMenus();
	widgetFocus(widgetGameScreen);
}

static void handlerExitToMenu(widget *) {
	if (!gameRunning) return;
	// Must come before openMainMenu, which picks its buttons by whether a game still runs.
	menuEndConnection();
	openMainMenu();
}

void menuBackToMain(widget *) { openMainMenu(); }

static widget *child(widget *parent, u32 type, int x, int y, int w, int h) {
	widget *c = widgetNew(type);
	if (!c) return nullptr;
	c->x = x, c->y = y, c->w = w, c->h = h;
	widgetChild(parent, c);
	return c;
}

static widget *label(widget *parent, int x, int y, int w, int h, const char *text) {
	widget *l = child(parent, WT_LABEL, x, y, w, h);
	// Keeps the pointer, not a copy: the text must live as long as the widget.
	if (l) l->label = text;
	return l;
}

// A menu panel at the right window edge, shut (width 0), and hidden unless it is the main menu.
static widget *menuPanel(bool hidden) {
	widget *p = child(rootMenu, WT_PANEL, -1, 0, 0, -1);
	if (p && hidden) p->flags |= WF_HIDDEN;
	return p;
}

widget *menuNewPanel() { return menuPanel(true); }

widget *menuNewRule(widget *menu) { return child(menu, WT_RULE, 16, 0, 256, 32); }

widget *menuNewListPanel(widget **list, widget **button, const char *label, void (*handler)(widget *)) {
	widget *p = menuPanel(true);
	*list     = child(p, WT_CONTAINER, 0, 16, MENU_WIDTH, 0);
	// The rule and both buttons are created at y 0 and get their places only when menuLayout runs
	// on the panel, again after each change of the list's height.
	menuNewRule(p);
	*button = widgetNewCPLH(p, 16, 0, 256, label, handler);
	widgetNewCPLH(p, 16, 0, 256, "Back to Menu", menuBackToMain);
	return p;
}

// A form at the bottom of the window, shut (height 0) and hidden, with its two fields and two buttons.
widget *menuNewForm(widget **a, const char *placeA, void (*nextA)(widget *), widget **b, const char *placeB,
                    void (*submit)(widget *), void (*cancel)(widget *)) {
	widget *f = child(rootMenu, WT_PANEL, 32, -1, MENU_WIDTH, 0);
	// On failure neither *a nor *b is written, so callers must have set them to null beforehand.
	if (!f) return nullptr;
	f->flags |= WF_HIDDEN;
	*a = child(f, WT_TEXT_INPUT, 16, 16, 256, 32);
	*b = child(f, WT_TEXT_INPUT, 16, 64, 256, 32);
	if (*a) {
		(*a)->label = placeA;
		widgetBind(*a, "submit", nextA);
	}
	if (*b) {
		(*b)->label = placeB;
		widgetBind(*b, "submit", submit);
	}
	widgetNewCPLH(f, 16, 112, 120, "Cancel", cancel);
	widgetNewCPLH(f, 148, 112, 120, "Create", submit);
	return f;
}

void initMenu() {
	if (!rootMenu) {
		// An existing root is reused, so other screens may have created it already.
		rootMenu = widgetNew(WT_CONTAINER);
		if (!rootMenu) return;
		rootMenu->w = rootMenu->h = -1;
	}
	menuBackground = child(rootMenu, WT_CONTAINER, 0, 0, -1, -1);
	menuText       = child(menuBackground, WT_CONTAINER, 32, 32, 256, -65);
	if (widget *title = label(menuText, 0, 0, 256, 32, "Skyvara")) title->flags |= WF_BIG;
	label(menuText, 0, 32, 256, 32, versionLabel);
	menuErrorLabel = label(menuText, 1, -97, 256, 16, nullptr);
	// The label reads the shared buffer, so menuSetError only has to rewrite the text.
	if (menuErrorLabel) menuErrorLabel->data = menuErrorText;

	menuAttribution = child(rootMenu, WT_SCROLL_TEXT, 0, 0, -1, -1);
	if (menuAttribution) {
		menuAttribution->flags |= WF_HIDDEN;
		// Read once here, so menuServices has to be filled before initMenu runs.
		menuAttribution->label = menuServices.attribution ? menuServices.attribution : "";
		widgetBind(menuAttribution, "click", handlerRoot);
	}

	mainMenu = menuPanel(false);
	child(mainMenu, WT_CONTAINER, 16, 16, 256, 0);
	// The order of these calls is the order on screen, since menuLayout walks the children in
	// sequence.
	buttonSP = widgetNewCPLH(mainMenu, 16, 0, 256, "Singleplayer", handlerSingleplayer);
	widgetNewCPLH(mainMenu, 16, 0, 256, "Multiplayer", handlerMultiplayer);
	menuNewRule(mainMenu);
	widgetNewCPLH(mainMenu, 16, 0, 256, "Options", menuOptionsOpen);
	widgetNewCPLH(mainMenu, 16, 0, 256, "Attribution", handlerAttribution);
	menuNewRule(mainMenu);
	buttonQuit         = widgetNewCPLH(mainMenu, 16, 0, 256, "Quit", handlerQuit);
	buttonExitToMenu   = widgetNewCPLH(mainMenu, 16, 0, 256, "Exit to Menu", handlerExitToMenu);
	buttonReturnToGame = widgetNewCPLH(mainMenu, 16, 0, 256, "Return to Game", handlerReturnToGame);
	menuLayout(mainMenu);

	// These add their own panels under rootMenu, which therefore has to exist by now.
	menuSaveInit();
	menuServerInit();
	menuOptionsInit();
}

void menuReset() {
	// Lists only the tops of the subtrees; the pointers to widgets inside them are cleared below.
	// rootMenu itself stays.
	for (widget *w : {menuBackground, menuAttribution, mainMenu, singleplayerMenu, newGame, multiplayerMenu,
	                  newServer, optionsMenu})
		if (w) widgetFree(w);
	menuBackground = menuText = menuErrorLabel = menuAttribution = nullptr;
	mainMenu = buttonSP = buttonQuit = buttonExitToMenu = buttonReturnToGame = nullptr;
	singleplayerMenu = saveList = buttonNewGame = newGame = newGameName = newGameSeed = nullptr;
	multiplayerMenu = serverList = buttonNewServer = newServer = newServerName = newServerIP = nullptr;
	optionsMenu = optionsName = optionsVolume = optionsRenderDistance = optionsMouseSensitivity = nullptr;
	memset(savegameName, 0, sizeof savegameName);
	savegameCount     = 0;
	menuErrorText[0]  = 0;
	oldRenderDistance = 0;
	menuServices      = {};
}
