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

// Writes the file of c atomically. False (with a message) when it could not be written; the old file
// then stays as it was.
bool chungusSave(chungus *c);

// Applies the file of c, if there is one, over the freshly generated chungus: saved chunks replace
// generated ones, saved beings replace the generated animals. False when a file exists but could not be
// read or held damaged records; it is then renamed to "<name>.bad" and reported, and what was applied
// before the damage stays.
bool chungusLoad(chungus *c);
