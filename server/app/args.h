// The server's command line: prefix-matched keys after one or two dashes, their defaults, and the check of
// the savegame name before it becomes a folder.
#pragma once
#include <cstdint>

extern int32_t optionPort;         // listening port; below 1 means 6309
extern uint8_t optionProfileWG;    // generate the large spawn area, run one pass and quit
extern uint8_t optionSingleplayer; // quit when nobody is connected (the client's child server)

struct serverArgs {
	bool version = false;      // -version: print the version text and exit
	int32_t worldSeed = 0;     // 0: from the clock
	int32_t port = 0;          // below 1: 6309
	char savegame[32] = "";    // empty: the seed in hexadecimal
	bool profileWG = false;
	bool singleplayer = false;
};

// 0 when arg (already past its first dash) starts neither with name nor, after one more dash, with name;
// else the offset just past the name in the whole argument: strlen(name) + 1, or + 2 for the second form.
int checkString(const char *arg, const char *name);

// Reads argv[0..argc). Arguments not starting with '-' are skipped; an unknown key ends the parsing.
void argsParse(int argc, const char *const *argv, serverArgs *out);

// A zero seed becomes the low 16 bits of wallSeconds, an empty savegame name the seed as "%04X", a port
// below 1 becomes 6309.
void argsApplyDefaults(serverArgs *a, int64_t wallSeconds);

// Null when name may name a savegame folder, else why not. Refused: '/', '\\', ':' or control bytes, a
// leading '.' (which covers "." and ".."), and the empty name.
const char *argsSavegameProblem(const char *name);
