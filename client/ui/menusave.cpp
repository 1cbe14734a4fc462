// The singleplayer menu: the saved worlds under "save/" (load with a click, delete in the X zone) and the
// new-game form, whose seed text is hashed into the world seed.
#include "client/ui/menu.h"

#include "client/ui/widget.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sha1.h>

// Lists the entries of "save/" as buttons and starts a world, either a listed one or a newly named
// one. checkSavegames fills savegameName and builds one button per name; the button keeps the
// index in vali and its label points into the array, so names and buttons have to be renewed
// together. Both ways into a game write menuServices.savegame before they call
// menuStartGame(true).
widget *singleplayerMenu, *saveList, *buttonNewGame, *newGame, *newGameName, *newGameSeed;
char savegameName[SAVEGAME_MAX][32];
int savegameCount;

i32 menuSeedFromText(const char *text) {
	SHA1_CTX ctx;
	SHA1Init(&ctx);
	SHA1Update(&ctx, reinterpret_cast<const uint8_t *>(text), strnlen(text, 256));
	uint8_t d[SHA1_DIGEST_LENGTH];
	SHA1Final(d, &ctx);
	// The first digest byte becomes bits 0..7 and the OR of the next seven becomes bits 8..15, so
	// seeds lie in 0..65535. With d[0] = 0x12 and an OR of 0xff the seed is 0xff12 = 65298.
	// Changing this formula gives a known seed text another world.
	return d[0] | ((d[1] | d[2] | d[3] | d[4] | d[5] | d[6] | d[7]) << 8);
}

static char *fieldText(widget *w) { return w && w->data ? static_cast<char *>(w->data) : nullptr; }

static void handlerLoadGame(widget *w) {
	const int i = w->vali;
	if (i < 0 || i >= savegameCount || !menuServices.savegame) return;
	menuEndConnection();
	openMainMenu();
	snprintf(menuServices.savegame, 32, "%s", savegameName[i]);
	menuStartGame(true);
}

static void handlerDeleteGame(widget *w) {
	const int i = w->vali;
	if (i < 0 || i >= savegameCount) return;
	char path[64];
	snprintf(path, sizeof path, "save/%s", savegameName[i]);
	rmDirR(path);
	// Rebuilding empties the list that w belongs to, so w must not be used after this call.
	checkSavegames();
}

void checkSavegames() {
	savegameCount = 0;
	DIR *dir      = opendir("save/");
	if (!dir) return;
	while (struct dirent *de = readdir(dir)) {
		if (savegameCount >= SAVEGAME_MAX) break;
		// Leaves out "." and "..", which must never get a delete button, along with other names
		// that start with a dot.
		if (de->d_name[0] == '.') continue;
		// A name cut to fit would load, or delete, another world than the one listed.
		if (strlen(de->d_name) >= sizeof savegameName[0]) continue;
		snprintf(savegameName[savegameCount], sizeof savegameName[0], "%s", de->d_name);
		savegameCount++;
	}
	closedir(dir);
	// The names are collected even when there is no list widget to show them.
	if (!saveList) return;
	widgetEmpty(saveList);
	widget *first = nullptr;
	for (int i = 0; i < savegameCount; i++) {
		widget *e = widgetNew(WT_DELETE_BUTTON);
		if (!e) break;
		// Rows are 32 high with a gap of 16: the third world (i = 2) sits at y = 96, and three
		// worlds make the list 144 high.
		e->x = 16, e->y = 48 * i, e->w = 256, e->h = 32;
		e->vali  = i;
		e->label = savegameName[i];
		widgetBind(e, "click", handlerLoadGame);
		widgetBind(e, "altclick", handlerDeleteGame);
		widgetChild(saveList, e);
		if (!first) first = e;
	}
	saveList->h = 48 * savegameCount;
	menuLayout(singleplayerMenu);
	widgetFocus(first ? first : buttonNewGame);
}

static void handlerNewGame(widget *) {
	widgetSlideH(newGame, MENU_FORM_H);
	widgetFocus(newGameName);
}

static void handlerNewGameSubmit(widget *) {
	char *name = fieldText(newGameName);
	char *seed = fieldText(newGameSeed);
	// An empty world name leaves the form open and starts nothing.
	if (!name || !name[0] || !menuServices.savegame) return;
	snprintf(menuServices.savegame, 32, "%s", name);
	// Without a seed text, worldSeed keeps the value it had.
	if (seed && seed[0] && menuServices.worldSeed) *menuServices.worldSeed = menuSeedFromText(seed);
	menuFormClose(newGame, newGameName, newGameSeed);
	menuStartGame(true);
}

static void handlerNewGameNext(widget *w) {
	// From the name field this moves on to the seed, filling in "New Game" if the name is empty;
	// from another widget it submits the form.
	if (w != newGameName) {
		handlerNewGameSubmit(w);
		return;
	}
	char *name = fieldText(newGameName);
	if (name && !name[0]) snprintf(name, TEXT_INPUT_LEN, "New Game");
	widgetFocus(newGameSeed);
}

static void handlerNewGameCancel(widget *) { menuFormClose(newGame, newGameName, newGameSeed); }

void menuSaveInit() {
	singleplayerMenu = menuNewListPanel(&saveList, &buttonNewGame, "New Game", handlerNewGame);
	newGame = menuNewForm(&newGameName, "World Name", handlerNewGameNext, &newGameSeed, "World Seed",
	                      handlerNewGameSubmit, handlerNewGameCancel);
	checkSavegames();
	menuLayout(singleplayerMenu);
}
