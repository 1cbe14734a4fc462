// The server's chat lines: the one function every chat line goes out through, the names every client
// keeps, and the escaping that keeps client text from driving the console.
#pragma once
#include "common/game/util.h"

#include <cstddef>

// Colour sequences of the console's chat lines; empty unless the start-up turns colours on.
extern const char *serverColourMsg;
extern const char *serverColourReset;

// Copies text into out with every control byte (below 32, and 127) written as \xNN, so that nothing a
// client sends can drive the console. Always NUL-terminated; returns out.
char *serverConsoleEscape(char *out, size_t cap, const char *text);

// One chat line (at most 253 characters) to every joined client, and printed.
void serverSendChatMsg(const char *text);
// charaterName of every slot that is not closed, to every slot.
void serverSendNames();
