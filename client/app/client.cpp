// The client program's start-up, in the order the modules depend on each other, and its shutdown.
#include "client/app/client.h"

#include "client/app/handler.h"
#include "client/app/input.h"
#include "client/app/launcher.h"
#include "client/app/mainloop.h"
#include "client/app/network.h"
#include "client/app/options.h"
#include "client/app/playerupdate.h"
#include "client/app/recipenatives.h"
#include "client/app/sender.h"
#include "client/game/action.h"
#include "client/game/beam.h"
#include "client/game/character.h"
#include "client/game/controls.h"
#include "client/game/explode.h"
#include "client/game/hook.h"
#include "client/game/itemdrop.h"
#include "client/game/player.h"
#include "client/game/sfx.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "client/render/asset.h"
#include "client/render/blockmesh.h"
#include "client/render/cloud.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/render/gl.h"
#include "client/render/mesh.h"
#include "client/render/meshobj.h"
#include "client/render/shader.h"
#include "client/render/shadow.h"
#include "client/render/textmesh.h"
#include "client/render/texture.h"
#include "client/render/worlddraw.h"
#include "client/ui/chat.h"
#include "client/ui/console.h"
#include "client/ui/hud.h"
#include "client/ui/inventory.h"
#include "client/ui/menu.h"
#include "client/ui/uipass.h"
#include "client/ui/widget.h"
#include "common/game/being.h"
#include "common/game/block.h"
#include "common/game/gamenatives.h"
#include "common/game/item.h"
#include "common/game/noise.h"
#include "common/game/recipe.h"
#include "common/game/rng.h"
#include "common/platform/clock.h"
#include "common/platform/exitcode.h"
#include "common/platform/process.h"
#include "common/platform/socket.h"
#include "common/platform/user.h"
#include "common/script/eval.h"
#include "common/script/gc.h"
#include "common/script/reader.h"
#include "common/script/root.h"

#include "embedded/clientattr.h"
#include "embedded/gfx.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef SKYVARA_VERSION
#define SKYVARA_VERSION "unknown"
#endif
#ifndef SKYVARA_BUILD_DATE
#define SKYVARA_BUILD_DATE "unknown"
#endif
#ifndef SKYVARA_COMMIT
#define SKYVARA_COMMIT "unknown"
#endif

volatile sig_atomic_t quit;
u8 singleplayer;
char optionExecPath[256];
static SDL_Window *clientWindow;
static u8 sdlGamepadInit, sdlHapticInit;

static SDL_GLContext glContext;
static bool audioOpened;

void printVersion() {
	printf("Skyvara Pre-Alpha\n");
	printf("Version:   %s\n", SKYVARA_VERSION);
	printf("Builddate: %s\n", SKYVARA_BUILD_DATE);
	printf("Commit:    %s\n", SKYVARA_COMMIT);
	printf("\nAttribution:\n%s\n", reinterpret_cast<const char *>(clientattr_attribution_txt_data));
}

// Kept apart so the compiler cannot prove the result and drop the check.
__attribute__((noinline)) static int testSnprintf(char *buf, size_t size, const char *text) {
	return snprintf(buf, size, "%s", text);
}

bool selfTest() {
	char buf[8];
	memset(buf, 'x', sizeof buf);
	volatile size_t size = 4;   // unknown to the compiler, which would warn about the truncation it tests
	testSnprintf(buf, size, "asdf");
	return buf[3] == 0;
}

void defaultPlayerName() {
	char name[28];
	if (platformUserName(name, sizeof name)) {
		// The bounded copy into 27 bytes keeps 26 characters.
		const size_t n = strnlen(name, 26);
		memcpy(playerName, name, n);
		playerName[n]  = 0;
		playerName[27] = 0;
	} else {
		platformHostName(playerName, 28);
	}
}

void getExecPath(const char *argv0) {
	char path[sizeof optionExecPath];
	if (!processExecutablePath(path, sizeof path)) {
		char cwd[256];
		if (!processWorkingDir(cwd, sizeof cwd)) cwd[0] = 0;
		if (argv0 && strncmp(argv0, "./", 2) == 0) snprintf(path, sizeof path, "%s/%s", cwd, argv0 + 2);
		else snprintf(path, sizeof path, "%s", argv0 ? argv0 : "");
	}
	char *slash = strrchr(path, '/');
	if (slash) *slash = 0;
	memcpy(optionExecPath, path, sizeof optionExecPath);
}

static void fatalSDL(const char *what) {
	fprintf(stderr, "%s SDL Error: %s\n", what, SDL_GetError());
	exit(EXITCODE_FAILED);
}

// The window, GL context, audio device and controllers; exits with code 1 when SDL, the window or the
// context cannot be had.
static void initSDL() {
	char title[64];
	snprintf(title, sizeof title, "%s - Skyvara", playerName);
	SDL_SetHint("SDL_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR", "0");
	SDL_SetHint("SDL_TOUCH_MOUSE_EVENTS", "0");
	if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_EVENTS) < 0)
		fatalSDL("SDL could not initialize!");
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);

	SDL_DisplayMode dm;
	const bool haveMode = SDL_GetDesktopDisplayMode(0, &dm) == 0;
	if (haveMode) {
		screenWidth       = dm.w;
		screenHeight      = dm.h;
		screenRefreshRate = dm.refresh_rate;
	}
	Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_INPUT_GRABBED;
	if (optionFullscreen) {
		flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS;
	} else {
		screenWidth  = optionWindowWidth;
		screenHeight = optionWindowHeight;
	}
	if (optionWindowX < 0 || optionWindowY < 0) optionWindowX = optionWindowY = SDL_WINDOWPOS_CENTERED;
	clientWindow = SDL_CreateWindow(title, optionWindowX, optionWindowY, screenWidth, screenHeight, flags);
	if (!clientWindow) fatalSDL("Window could not be created!");
	SDL_SetWindowGrab(clientWindow, SDL_FALSE);
	glContext = SDL_GL_CreateContext(clientWindow);
	if (!glContext) fatalSDL("OpenGL context could not be created!");
	if (SDL_GL_SetSwapInterval(-1) != 0 && SDL_GL_SetSwapInterval(1) != 0)
		fprintf(stderr, "Warning: Unable to set VSync! SDL Error: %s\n", SDL_GetError());
	mousex = screenWidth / 2;
	mousey = screenHeight / 2;
	SDL_ShowCursor(SDL_DISABLE);
	SDL_DisableScreenSaver();
	if (!optionMute) {
		if (Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024) != 0) {
			printf("Mix_OpenAudio: %s\n", Mix_GetError());
		} else {
			if ((Mix_Init(MIX_INIT_OGG) & MIX_INIT_OGG) == 0) fprintf(stderr, "Mix_Init Error\n");
			Mix_AllocateChannels(128);
			audioOpened = true;
			sfxEnable   = 1;
		}
	}
	initGL();
	if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) == 0) {
		sdlGamepadInit = 1;
		checkForGamepad();
	}
	// A controller opened above gets its rumble device once the haptic subsystem is up.
	if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) {
		sdlHapticInit = 1;
		checkForGamepad();
	}
}

// Frees the GPU records, the connection, the window and SDL, ends the singleplayer server, says goodbye.
static int closeSDL() {
	sfxFreeAll();
	meshFreeAll();
	textureFreeAll();
	shaderFreeAll();
	clientFree();
	if (glContext) SDL_GL_DeleteContext(glContext);
	if (clientWindow) SDL_DestroyWindow(clientWindow);
	glContext    = nullptr;
	clientWindow = nullptr;
	if (gamepad && SDL_GameControllerGetAttached(gamepad)) SDL_GameControllerClose(gamepad);
	gamepad = nullptr;
	if (haptic) SDL_HapticClose(haptic);
	haptic = nullptr;
	if (audioOpened) Mix_CloseAudio();
	Mix_Quit();
	SDL_Quit();
	if (singleplayer) closeSingleplayerServer();
	printf("[CLI] Exiting cleanly\n");
	return EXITCODE_OK;
}

void clientShowError(const char *text) {
	fprintf(stderr, "%s\n", text);   // the log keeps it after the error line has changed
	if (clientMenuSetError) clientMenuSetError(text);
}

void clientGameEnded() {
	gameRunning = 0;
	if (clientWindow) SDL_SetRelativeMouseMode(SDL_FALSE);
	mouseHidden = 0;
	widgetFocus(nullptr);   // the interface pass would capture the pointer again for the game screen
	inventoryOpen = 0;
	initInventory();        // hidden without a game
	openMainMenu();
}

void clientConnectionEnded() {
	gameRunning = 0;
	if (singleplayer) closeSingleplayerServer();
	clientGameEnded();
}

// What both kinds of start share: the game view takes over the pointer and the keyboard.
static void startGame() {
	gameRunning = 1;
	lastPing    = clientClockMs();   // the time-out runs from here, with or without a connection
	closeAllMenus();
	showInventoryPanel();
	widgetFocus(widgetGameScreen);
	if (!mouseHidden && clientWindow) {
		SDL_SetRelativeMouseMode(SDL_TRUE);
		SDL_WarpMouseInWindow(clientWindow, screenWidth / 2, screenHeight / 2);
	}
	mouseHidden = 1;
}

void startSingleplayer() {
	singleplayer = 1;
	startGame();
	// The network client's singleplayer step: the server is started first and joined once it listens.
	startSingleplayerServer();
}

void startMultiplayer() {
	// A game that follows a singleplayer one must not end a server it did not start.
	singleplayer = 0;
	startGame();
	clientInit();
}

// Starts the game that the command line asks for: a singleplayer world (savegame=) or a server (serverName=).
static void checkAutostart() {
	if (optionSavegame[0]) startSingleplayer();
	else if (serverName[0]) startMultiplayer();
}

static void requestQuit() { quit = 1; }
static float mouseSensitivity() { return optionMouseSensitivy; }
static void saveOptionsNow() { saveOptions(); }
static void windowPosition(int *x, int *y) {
	if (clientWindow) SDL_GetWindowPosition(clientWindow, x, y);
}

static void requestChungus(u8 x, u8 y, u8 z) { msgSendRequestChungus(x, y, z); }
static void characterSfxPlay(u32 effect) { sfxPlay(sfxByID(effect)); }
static void characterSfxLoop(u32 effect, float volume) { sfxLoop(sfxByID(effect), volume); }
static void characterSfxPlayVolume(u32 effect, float volume) { sfxPlayPos(sfxByID(effect), volume, player ? player->pos : vec{}); }

static bool menuConnected() { return serverSocket != SOCKET_NONE; }
static bool menuGoodbyeSent() { return goodbyeSent; }

void clientWireMenus() {
	menuServicesT &m    = menuServices;
	m.startSingleplayer = startSingleplayer;
	m.startMultiplayer  = startMultiplayer;
	m.connected         = menuConnected;
	m.goodbyeSent       = menuGoodbyeSent;
	m.sayGoodbye        = clientGoodbye;
	m.freeConnection    = clientFree;
	m.requestQuit       = requestQuit;
	m.saveOptions       = saveOptionsNow;
	m.soundVolume       = &optionSoundVolume;
	m.mouseSensitivity  = &optionMouseSensitivy;
	m.noSave            = &optionNoSave;
	m.playerName        = playerName;
	m.savegame          = optionSavegame;
	m.serverName        = serverName;
	m.worldSeed         = &optionWorldSeed;
	m.serverlistName    = serverlistName;
	m.serverlistIP      = serverlistIP;
	m.serverlistCount   = &serverlistCount;
	m.attribution       = reinterpret_cast<const char *>(clientattr_attribution_txt_data);
	clientMenuSetError  = menuSetError;
}

// A text mesh of the interface with its texture; a failed allocation has printed its message.
static textMesh *uiMesh(u32 capacity, texture *tex, u32 usage) {
	textMesh *m = textMeshNew(capacity);
	if (!m) return nullptr;
	m->tex   = tex;
	m->usage = usage;
	return m;
}

// The renderer's block cubes and icons take their tiles from the shared block table.
static std::array<blockTiles, BLOCK_TYPE_MAX> blockTileRows() {
	std::array<blockTiles, BLOCK_TYPE_MAX> rows{};
	for (u32 i = 0; i < BLOCK_TYPE_MAX; i++) {
		rows[i].name = blocks[i].name;
		memcpy(rows[i].tex, blocks[i].tex, sizeof rows[i].tex);
	}
	return rows;
}

static void evalText(const char *text) {
	if (!clRoot) return;
	for (lVal *forms = lRead(text); lIsPair(forms); forms = lCdr(forms))
		if (lCar(forms)) lEval(clRoot, lCar(forms));
}

static void yieldRun() { evalText("(yield-run)"); }
static void spawnEvent() { evalText("(event-fire \"on-spawn\")"); }

// Where the modules call into each other through hooks, the program connects them.
static void wireServices() {
	clientOpenMainMenu             = clientConnectionEnded;
	tickServices.collectorCheck    = lClosureGC;
	tickServices.yieldRun          = yieldRun;
	inputWireUI();
	inputServices.openMainMenu     = openMainMenu;
	inputServices.guiCancel        = guiCancel;
	hudSources.lastPing            = &lastPing;
	hudSources.lastLatency         = &lastLatency;
	hudSources.goodbyeSent         = &goodbyeSent;
	hudSources.debugInfo           = &optionDebugInfo;
	hudSources.chatLog             = chatLog;
	hudSources.playerNames         = playerNames;
	inputServices.requestQuit      = requestQuit;
	inputServices.mouseSensitivity = mouseSensitivity;
	inputServices.saveOptions      = saveOptionsNow;
	characterServices.rumble       = inputRumble;
	characterServices.sfxPlay      = characterSfxPlay;
	characterServices.sfxLoop      = characterSfxLoop;
	characterServices.sfxPlayVolume = characterSfxPlayVolume;
	actionReset();
	actionInstall();
	itemDropClientInstall();
	senderInstall();
	hookInstall();
	explodeInstall();
	actionServices.spawnEvent      = spawnEvent;
	optionsWindowPos               = windowPosition;
	renderWindow                   = clientWindow;
	worldDrawSendRequest           = requestChungus;
	frameServices.handleEvents     = handleEvents;
	frameServices.playerUpdate     = playerUpdate;
	frameServices.renderFrame      = renderFrame;
	frameServices.menuUpdate       = doGamepadMenuUpdate;
	inputServices.consoleOpen         = lispPanelOpen;
	inputServices.consoleClose        = lispPanelClose;
	inputServices.consoleAutocomplete = lispPanelAutocompleteTrigger;
	inputServices.chatOpen            = chatOpen;
	inputServices.showInventory       = showInventory;
	inputServices.hideInventory       = hideInventory;
	inventoryServices.sfxPlay         = characterServices.sfxPlay;
	chatServices.send                 = msgSendChat;
	consoleServices.sendSExpr         = msgSendLispSExpr;
	clientConsoleReply                = lispPanelShowReply;
}

extern "C" int SDL_main(int argc, char *argv[]) {
	if (!selfTest()) {
		fprintf(stderr, "Unsafe snprintf detected, exiting!\n");
		exit(EXITCODE_FAILED);
	}
	defaultPlayerName();
	lInit();
	randomValueSeed = platformMonoMs();
	gameNativesInstall(GAME_CLIENT);   // the shared game natives and the game library join every root
	clRoot          = lispCommonRoot();
	recipeNativesAdd(clRoot);
	lAddNativeFunc(clRoot, "s", "(...body)", "Evaluates ...body on the serverside and returns the last result", lispPanelSEval);
	beamNativesAdd(clRoot);
	// Gap: the client natives are registered and the embedded client script is evaluated here.
	lClosureGC();
	getExecPath(argc > 0 ? argv[0] : nullptr);
	if (!parseOptions(argc, argv)) {
		printVersion();
		exit(EXITCODE_OK);
	}
	sanityCheckOptions();
	clientGetServerExecutable();
	if (!changeToDataDir()) exit(EXITCODE_FAILED);   // before the window: nothing to show it in yet
	if (!optionNoSave) {
		loadOptions();
		sanityCheckOptions();
	}
	initSDL();
	RNGValue = static_cast<u64>(platformWallSeconds());
	setvbuf(stdout, nullptr, _IONBF, 0);
	setvbuf(stderr, nullptr, _IONBF, 0);
	processQuitSignals(&quit, "[CLI] Exiting immediatly due to multiple signals\n");

	shaderInit();
	assetSetFiles(gfx_files, gfx_file_count);
	textureInit();
	sfxMasterVolume = &optionSoundVolume;
	sfxInit();
	beingListEntryInit();
	worldInit();
	generateNoise(0x84407db3, cloudTex);
	// Gap: the weather defaults are made here as their module arrives.
	clientWireMenus();
	initMenu();
	cursorMesh    = uiMesh(8, tCursor, GL_STATIC_DRAW);
	logoMesh      = uiMesh(8, tSkyvara, GL_STATIC_DRAW);
	crosshairMesh = uiMesh(16, tCrosshair, GL_STREAM_DRAW);
	guim          = uiMesh(65536, tGui, GL_STREAM_DRAW);
	initUI();
	resizeUI();
	// Gap: the menus' widgets and the chat and console panels come here.
	chatInit();
	lispPanelInit();
	chatResize();
	lispPanelResize();
	initSky();
	shadowInit();
	blockTypeInit();
	const auto rows = blockTileRows();
	std::array<mesh *, BLOCK_TYPE_MAX> cubes{};
	blockTypeGenMeshes(rows, cubes);
	for (u32 i = 0; i < BLOCK_TYPE_MAX; i++) blocks[i].mesh = cubes[i];
	// Gap: the mining overlay mesh (blockMiningInit) comes here.
	initMeshobjs();
	characterMesh = meshPear;
	hookMesh      = meshHook;
	// Gap: the particle buffers are made here.
	itemTypeInit();
	recipeInit();
	evalText("(event-fire \"on-init\")");
	textureBuildBlockIcons(rows);
	// Gap: the rope mesh comes here.
	if (!gameRunning) openMainMenu();
	cloudsInitGfx();
	// Gap: the rain buffers come here.
	player = characterNew();
	if (player) characterInit(player);
	initInventory();
	gameTime = 524288;

	wireServices();
	checkAutostart();
	mainloop();
	return closeSDL();
}
