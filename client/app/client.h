// The client program: start-up in its fixed order, the window and its GL context, the version text, the
// automatic start of a game from the command line, how a game ends, and the shutdown.
#pragma once
#include "client/game/session.h"
#include "common/game/util.h"

#include <csignal>

extern volatile sig_atomic_t quit;   // set by the user or a signal; the loop ends once no game runs
extern u8 singleplayer;              // the running game uses a server this client started
extern char optionExecPath[256];     // the client program's directory

// The whole program: start-up, the frame loop, shutdown. Returns 0 after an orderly shutdown.
extern "C" int SDL_main(int argc, char *argv[]);

// "Skyvara Pre-Alpha", the version, build date and revision, and the attribution text, on standard output.
void printVersion();
// The bounded formatter stops at the end of its buffer.
bool selfTest();
// playerName from the user name (at most 26 characters), else the host name.
void defaultPlayerName();
// optionExecPath: the directory of the running program, from its resolved path (so a relative start still
// works after the change into the data directory); argv0 is used only when that cannot be read.
void getExecPath(const char *argv0);

// The menus' services: starting and ending games here, the program's settings, the attribution text; and
// the network client's failures to the menu's error line.
void clientWireMenus();
void startSingleplayer();
void startMultiplayer();
// A message for the player: on standard error, and on the menu's error line when the menus are set up.
void clientShowError(const char *text);
// The game is over without a connection to drop (nothing could be joined): back to the menus.
void clientGameEnded();
// Set as the network client's hook at the end of clientFree: the game stops running and the singleplayer
// server is ended.
void clientConnectionEnded();
