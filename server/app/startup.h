// Start-up and shutdown of the dedicated server: the runtime self-test, signals, the version text and
// banner, the starting time of day and weather, and the whole ordered start, run and shutdown.
#pragma once
#include "common/game/vec.h"

#include <cstdint>
#include <cstdio>

extern const char *serverVersion;     // release number
extern const char *serverBuildId;     // commit the program was built from
extern const char *serverBuildDate;

// Whether the bounded formatter cuts "asdf" in a 4-byte buffer and ends it with NUL.
bool serverSelfTest();

// signalQuit for interrupt, termination, hang-up and abort; broken pipes are ignored.
void signalInstall();

void serverPrintVersion(FILE *f);
// "Skyvara <version> [<id>] Seed[<seed>] {<savegame>} built <date>", coloured through termColors.
void serverPrintBanner(FILE *f, uint32_t seed, const char *savegame);

struct startWeather {
	uint32_t gameTime;
	vec windGVel;           // the wind goal, which is also the current wind
	uint8_t cloudDensity;   // both cloud thresholds
	uint8_t rainIntensity;
};
// Half a day, a wind drawn from the shared generator, density 154, dry.
startWeather startWeatherDefault();
// A time of day within the first day and a weather drawn from the seed alone; the shared generator's
// state is left as it was.
startWeather startWeatherFromSeed(int32_t seed);

// Start-up in its order up to the banner; the listening socket comes right after the data directory, before
// the savegame folder is made, and the savegame's lock right after that folder, before anything in it is
// read. False when the program is to end at once with *exitCode (0 after the version text; 1 for a failed
// self-test, a refused savegame name, a SKYVARA_DIR that cannot be entered, a port that cannot be had, a
// savegame that another server holds, or an unreadable world.global).
bool serverStartup(int argc, char **argv, int *exitCode);
// The ordered shutdown after the main loop: world.global, every loaded chungus, goodbyes (with the leave
// saves), sockets, and last the savegame's lock. Returns the exit code: EXITCODE_OK ("Exiting cleanly")
// when everything was written, else EXITCODE_UNSAVED after a line that says what could not be written.
int serverShutdown();
struct mainLoopSteps;
// The main loop's steps wired to the world, the save files and the network server.
mainLoopSteps serverLoopSteps();
// The program: start-up, main loop and shutdown; returns the exit code.
int serverMain(int argc, char **argv);
