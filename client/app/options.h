// The client's settings: the option globals, the command line, the limits applied after each source, and
// the options scripts "client.lum" (written by the client) and "custom.lum" (the user's, only read).
// playerName and serverName live with the network client, renderDistance with the renderer.
#pragma once
#include "common/game/util.h"

#include <cstddef>

extern float optionSoundVolume;     // 0..1
extern i32 optionWorldSeed;         // 0: the launcher takes one from the clock
extern u8 optionDebugInfo;
extern u8 optionMute;               // the audio device is never opened
extern char optionSavegame[32];     // non-empty at start-up: start that singleplayer world
extern u8 optionNoSave;             // neither options script is read or written
extern float optionMouseSensitivy;
extern u8 optionFullscreen;
extern i32 optionWindowWidth, optionWindowHeight;
extern i32 optionWindowX, optionWindowY;   // -1: centred
// optionThirdPerson lives with the frame order, which reads it.

// The saved server list that the server menu shows and edits and the `server-add!` native fills while the
// options script runs; written into "client.lum".
constexpr int SERVERLIST_MAX = 15;
extern char serverlistName[16][32];
extern char serverlistIP[16][64];
extern int serverlistCount;

// Reads the options from the arguments after the program name. Returns false when `version` was given,
// at which point parsing stopped: the caller prints the version text and exits.
bool parseOptions(int argc, const char *const argv[]);
// Keeps the volume within 0..1 (with a message) and the window size positive.
void sanityCheckOptions();
// Evaluates "client.lum", then "custom.lum", from the working directory; nothing when optionNoSave is set.
void loadOptions();
// Evaluates every form of one script file in the root closure; a missing or empty file does nothing.
void loadOptionFile(const char *path);

// Composes the text of "client.lum" into buf with the current settings; windowX and windowY are the
// window's current position. Strings are written as escaped string literals, so any name reads back as
// itself. Returns the length, or 0 when the text does not fit (nothing is cut).
size_t optionsCompose(char *buf, size_t cap, int windowX, int windowY);
// Rewrites "client.lum" in the working directory (not while optionNoSave is set): the new text goes to a
// temporary file that is flushed and renamed over the old one, so a failed write leaves the old file.
// The window position comes from optionsWindowPos when set, else optionWindowX/Y. False when the file
// could not be written (a message says why).
bool saveOptions();
extern void (*optionsWindowPos)(int *x, int *y);

// Every option back to its default (tests).
void optionsReset();
