// Chungus files: the chunks that changed since generation and the beings living in a chungus, as one
// raw LZ4 block in "save/<savegame>/XXYYZZ.chunk".
#pragma once
#include <cstddef>
#include <cstdint>

struct chungus;

// Largest decoded file: every chunk changed plus every being pool full of records for this chungus.
constexpr size_t CHUNGUS_FILE_MAX = 4096 * 4100 + 16384 * 32 + 4096 * 48 + 16384 * 14 + 2048 * 44;

// "save/<savegame>/%02X%02X%02X.chunk" into buf (64 bytes).
void chungusFilePath(char *buf, size_t size, const chungus *c);

// A failed save is retried after a delay that starts at the first and doubles up to the longest, so a
// folder that refuses every write costs a few tries a minute per chungus, not one per main-loop pass.
constexpr uint32_t CHUNGUS_RETRY_FIRST_MS = 1000;
constexpr uint32_t CHUNGUS_RETRY_MAX_MS   = 60000;

// Writes the file of c atomically, whatever its retry delay (the forced saves of a leave and the shutdown
// call it directly). False when it could not be written: the old file then stays as it was, the failure
// goes to the folder's report (saveFileWrite) and the next unforced try waits the grown delay.
bool chungusSave(chungus *c);
// Whether an unforced save may try c at now (bigchungusClock): always, unless its last save failed and
// the retry delay has not passed.
bool chungusSaveDue(const chungus *c, uint64_t now);

// Applies the file of c, if there is one, over the freshly generated chungus: saved chunks replace
// generated ones, saved beings replace the generated animals. False when a file exists but could not be
// read or held damaged records; it is then renamed to "<name>.bad" and reported, and what was applied
// before the damage stays.
bool chungusLoad(chungus *c);
