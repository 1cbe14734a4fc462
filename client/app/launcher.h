// The singleplayer launcher: finds the server program, starts it as a child with the chosen world, joins it
// on this machine once it listens, and ends it (politely, then firmly, always reaped) when the game ends.
#pragma once
#include "common/game/util.h"

extern u8 spSpawned;          // a server process has been started and not yet ended
extern int singlePlayerPID;   // its pid; PROCESS_NONE (-1) when there is none
// How long the launcher waits: for a server that is still starting to accept a connection (retried every
// launcherRetryMs while the child lives), for a leaving server to quit by itself, and after SIGTERM.
extern u32 launcherConnectTimeoutMs, launcherRetryMs, launcherQuitWaitMs, launcherTermWaitMs;

// "skyvara-server" in the working directory, the client's own directory (optionExecPath) or PATH, in that
// order; the first hit is remembered. Null when there is none (and nothing is remembered).
const char *clientGetServerExecutable();
// Null when name may be a savegame folder, else the reason it may not: a '/', '\\', ':' or control byte,
// a leading '.', or "." and "..".
const char *savegameNameProblem(const char *name);

// Starts the server for optionSavegame (a zero optionWorldSeed becomes 16 bits of the clock) unless one is
// running, and begins joining it. Errors (no server program, a bad world name) are shown at once and end
// the game.
void startSingleplayerServer();
// Once per frame: while the started server does not accept yet, retries the connection; gives up with a
// message when the child ends or launcherConnectTimeoutMs pass.
void singleplayerUpdate();
bool singleplayerConnecting();   // started, not yet connected
// Ends the server process and forgets it: once joined it gets launcherQuitWaitMs to quit by itself (it does
// once its player left, after saving), then SIGTERM and launcherTermWaitMs, then SIGKILL; always reaped.
void closeSingleplayerServer();

// Forgets the cached program path and every state; the child, if any, is ended first (tests).
void launcherReset();
