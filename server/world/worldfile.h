// The text save files: world.global (seed, time of day, weather) and one file per player name.
#pragma once
#include <cstdint>

struct character;

enum savegameLoadResult {
	SAVEGAME_ABSENT,       // missing or empty: derive time and weather from the seed
	SAVEGAME_LOADED,       // its lines were applied
	SAVEGAME_UNREADABLE,   // exists but cannot be read: start-up must stop rather than write over it
	SAVEGAME_NO_SEED,      // not empty, but without a readable WorldSeed line: every saved chunk belongs to
	                       // a seed nobody knows, so start-up must stop as for an unreadable file
};

// Reads "save/<savegame>/world.global" and applies its lines; says on standard error why it stops when the
// result is SAVEGAME_UNREADABLE or SAVEGAME_NO_SEED.
savegameLoadResult savegameLoad();
// Writes world.global; false when it could not be written (reported through saveFileWrite).
bool savegameSave();
// Applies one line of world.global; unknown, short or out-of-range lines change nothing. True when it
// was a readable WorldSeed line.
bool savegameParseLine(const char *line);

// Player files are only for names that characterNameIsSafe (common/game/character.h) allows.
// Reads "save/<savegame>/<name>.player" into c line by line; false when the name is unsafe or the file
// is missing, empty or unreadable (c is then unchanged).
bool characterLoadData(character *c, const char *name);
// Writes the player file of name; false when the name is unsafe or the file could not be written (the
// failure is reported through saveFileWrite and counted until a later write of that file succeeds).
bool characterSaveData(const character *c, const char *name);
// The player files whose latest write failed: players whose state is lost unless a later save succeeds.
uint32_t characterUnsavedCount();
// Applies one line of a player file; unknown, short, non-finite or out-of-range lines change nothing.
void characterParseDataLine(character *c, const char *line);
