// Whole-file reads, crash-safe whole-file writes, and the line and token walk of the text save formats.
#pragma once
#include <cstddef>
#include <cstdint>

extern char optionSavegame[32];   // the savegame name: files go to "save/<name>/"

// The whole file in a new buffer (free() it), or nullptr when it cannot be opened or read. *len is set on
// success. One zero byte follows the data (not counted), so text readers may treat it as a string.
uint8_t *loadFile(const char *path, size_t *len);


// The whitespace-separated tokens of line (at most 32; a token starting with '"' runs to the next '"').
// The array and its strings are static and overwritten by the next call.
char **splitArgs(const char *line, int *count);

// Hands every line of text[0..len) to fn: a carriage return ends the text of a line, a line feed ends the
// line, and text after the last line feed is a final line. Changes the buffer; text[len] must exist.
void savefileForEachLine(char *text, size_t len, void (*fn)(void *ctx, const char *line), void *ctx);
