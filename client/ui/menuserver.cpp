// The multiplayer menu: the stored servers (join with a click, remove in the X zone) and the new-server
// form; every change of the list rewrites the options file.
#include "client/ui/menu.h"

#include "client/ui/widget.h"

#include <cstdio>
#include <cstring>

// Shows the servers stored behind menuServices and edits those arrays in place. A button keeps its
// row number in vali and its label points straight into serverlistName, so after a row is moved or
// added refreshServerList has to rebuild the buttons before they are used again. Deleting and
// adding both follow the same path: change the rows, set the count, refresh, then storeServers.
widget *multiplayerMenu, *serverList, *buttonNewServer, *newServer, *newServerName, *newServerIP;

static int serverCount() {
	const int n = menuServices.serverlistCount ? *menuServices.serverlistCount : 0;
	// Limits the stored count to 0..16, so that it can bound row indexes: 20 counts as 16, -1 as
	// 0. A null count pointer gives an empty list, which also keeps the loops off the arrays.
	return n < 0 ? 0 : n > 16 ? 16 : n;
}

static char *fieldText(widget *w) { return w && w->data ? static_cast<char *>(w->data) : nullptr; }

static void storeServers() {
	if (!(menuServices.noSave && *menuServices.noSave) && menuServices.saveOptions) menuServices.saveOptions();
}

// The list's focus entry: its last server, else "New Server".
static widget *focusEntry() {
	widget *last = nullptr;
	for (widget *c = serverList ? serverList->firstChild : nullptr; c; c = c->next) last = c;
	return last ? last : buttonNewServer;
}

static void handlerJoinServer(widget *w) {
	const int i = w->vali;
	if (i < 0 || i >= serverCount() || !menuServices.serverName) return;
	menuEndConnection();
	openMainMenu();
	snprintf(menuServices.serverName, 64, "%.63s", menuServices.serverlistIP[i]);
	menuStartGame(false);
}

static void handlerDeleteServer(widget *w) {
	const int n = serverCount();
	const int i = w->vali;
	if (i < 0 || i >= n) return;
	// Closes the gap by moving later rows down one. With n = 3 and i = 0, rows 1 and 2 move to 0
	// and 1, row 2 is cleared and the count becomes 2. The sizes 32 and 64 are the full row widths
	// of the name and the address.
	for (int j = i; j + 1 < n; j++) {
		memcpy(menuServices.serverlistName[j], menuServices.serverlistName[j + 1], 32);
		memcpy(menuServices.serverlistIP[j], menuServices.serverlistIP[j + 1], 64);
	}
	memset(menuServices.serverlistName[n - 1], 0, 32);
	memset(menuServices.serverlistIP[n - 1], 0, 64);
	*menuServices.serverlistCount = n - 1;
	// Empties the list that holds w, so w must not be used from here on.
	refreshServerList();
	storeServers();
}

void refreshServerList() {
	if (!serverList) return;
	widgetEmpty(serverList);
	const int n = serverCount();
	for (int i = 0; i < n; i++) {
		widget *e = widgetNew(WT_DELETE_BUTTON);
		// If a widget cannot be made, the rows built so far stay usable.
		if (!e) break;
		e->x = 16, e->y = 48 * i, e->w = 256, e->h = 32;
		e->vali  = i;
		e->label = menuServices.serverlistName[i];
		widgetBind(e, "click", handlerJoinServer);
		widgetBind(e, "altclick", handlerDeleteServer);
		widgetChild(serverList, e);
	}
	serverList->h = 48 * n;
	menuLayout(multiplayerMenu);
	widgetFocus(focusEntry());
}

static void handlerNewServer(widget *) {
	widgetSlideH(newServer, MENU_FORM_H);
	widgetFocus(newServerName);
}

static void handlerNewServerNext(widget *) { widgetFocus(newServerIP); }

static void handlerNewServerSubmit(widget *) {
	char *name = fieldText(newServerName);
	char *ip   = fieldText(newServerIP);
	// Both fields must be filled in; otherwise the form stays open and the list is unchanged.
	if (!name || !ip || !name[0] || !ip[0] || !menuServices.serverlistCount) return;
	// The count is also the first free row: with two servers the new one goes to row 2 and the
	// count becomes 3.
	const int n = serverCount();
	if (n < MENU_SERVER_ADD) {
		snprintf(menuServices.serverlistName[n], 32, "%.31s", name);
		snprintf(menuServices.serverlistIP[n], 64, "%.63s", ip);
		*menuServices.serverlistCount = n + 1;
	}
	refreshServerList();
	storeServers();
	menuFormClose(newServer, newServerName, newServerIP);
	// refreshServerList has already set the focus, but the form is closed after that, so it is set
	// once more.
	widgetFocus(focusEntry());
}

static void handlerNewServerCancel(widget *) { menuFormClose(newServer, newServerName, newServerIP); }

void menuServerInit() {
	multiplayerMenu = menuNewListPanel(&serverList, &buttonNewServer, "New Server", handlerNewServer);
	newServer = menuNewForm(&newServerName, "Server Name", handlerNewServerNext, &newServerIP, "IP / Domain",
	                        handlerNewServerSubmit, handlerNewServerCancel);
	// Needs the list and the panel made above: it returns at once without serverList and lays out
	// multiplayerMenu.
	refreshServerList();
	menuLayout(multiplayerMenu);
}
