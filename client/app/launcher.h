// The singleplayer launcher: finds the server program, starts it as a child with the chosen world on a free
// loopback port of its own, joins it there once it listens, ends the game with a message when the child
// ends under it, and ends it (politely, then firmly, always reaped) when the game ends.
#pragma once
#include "common/game/util.h"

extern u8 spSpawned;          // a server process has been started and not yet ended
extern int singlePlayerPID;   // its pid; PROCESS_NONE (-1) when there is none
// How long the launcher waits: for a server that is still starting to accept a connection (retried every
// launcherRetryMs while the child lives; the child is looked at as often while it is played), for a leaving
// server to quit by itself, after SIGTERM, and for a server that closed the game unasked to be seen ended.
extern u32 launcherConnectTimeoutMs, launcherRetryMs, launcherQuitWaitMs, launcherTermWaitMs, launcherEndedWaitMs;
// How long startSingleplayerServer itself waits for the child to listen, trying every launcherListenPollMs
// (0: not at all; the frames then join it).
extern u32 launcherListenWaitMs, launcherListenPollMs;

// "skyvara-server" in the working directory, the client's own directory (optionExecPath) or PATH, in that
// order; the first hit is remembered. Null when there is none (and nothing is remembered).
const char *clientGetServerExecutable();
// Null when name may be a savegame folder, else the reason it may not: a '/', '\\', ':' or control byte,
// a leading '.', or "." and "..".
const char *savegameNameProblem(const char *name);

// Starts the server for optionSavegame (a zero optionWorldSeed becomes 16 bits of the clock) unless one is
// running, with -port= of a free loopback port (clientSingleplayerPort), and joins it on 127.0.0.1 once it
// listens (waiting up to launcherListenWaitMs here). Errors (a bad world name, no server program, a data
// folder whose "save" cannot be written, a child that ended) are shown at once and end the game.
void startSingleplayerServer();
// Once per frame: while the started server does not accept yet, retries the connection; gives up with a
// message when the child ends or launcherConnectTimeoutMs pass. Once joined, ends the game with "The server
// program ended" when the child ends before the player said goodbye.
void singleplayerUpdate();
bool singleplayerConnecting();   // started, not yet connected
// Ends the server process and forgets it: once joined it gets launcherQuitWaitMs to quit by itself (it does
// once its player left, after saving), then SIGTERM and launcherTermWaitMs, then SIGKILL; always reaped.
// When the game ended from the server's side without a reason and the child turns out to have ended, the
// player is told "The server program ended".
void closeSingleplayerServer();

// Forgets the cached program path and every state; the child, if any, is ended first (tests).
void launcherReset();
