// Whole-file reads, crash-safe whole-file writes, and the line and token walk of the text save formats.
#pragma once
#include <cstddef>
#include <cstdint>

extern char optionSavegame[32];   // the savegame name: files go to "save/<name>/"

// The whole file in a new buffer (free() it), or nullptr when it cannot be opened or read. *len is set on
// success. One zero byte follows the data (not counted), so text readers may treat it as a string.
uint8_t *loadFile(const char *path, size_t *len);

// Failed writes are reported per folder: the first one at once, later ones at most once per
// SAVE_REPORT_MS in one line with the number of files that could not be written since the last line, so a
// full disk or a read-only folder that fails every save cannot flood the log.
constexpr uint64_t SAVE_REPORT_MS = 60000;

// Replaces path atomically (fileWriteAtomic); false when it could not be written, which is counted for the
// folder and reported when its line is due at now (milliseconds of the caller's clock). Any call prints a
// line its folder still owes once the minute has passed.
bool saveFileWrite(const char *path, const void *data, size_t len, uint64_t now);
// How many files ending in suffix failed their latest write through saveFileWrite (a later good write of
// the same path takes it off).
uint32_t saveUnsavedCount(const char *suffix);
// Forgets every folder's count and schedule and every unsaved file.
void saveReportReset();

// The whitespace-separated tokens of line (at most 32; a token starting with '"' runs to the next '"').
// The array and its strings are static and overwritten by the next call.
char **splitArgs(const char *line, int *count);

// Hands every line of text[0..len) to fn: a carriage return ends the text of a line, a line feed ends the
// line, and text after the last line feed is a final line. Changes the buffer; text[len] must exist.
void savefileForEachLine(char *text, size_t len, void (*fn)(void *ctx, const char *line), void *ctx);
