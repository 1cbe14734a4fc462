// Console colours of the server's output: ANSI escapes when CLICOLOR asks for them, empty strings otherwise,
// so every printer can use them unconditionally.
#pragma once

extern const char *termReset;
// 0..7 normal black, red, green, yellow, blue, magenta, cyan, white; 8..15 the bright forms.
extern const char *termColors[16];

// Whether a CLICOLOR value turns colours on: set, not empty, and not an integer 0.
bool consoleWantsColors(const char *clicolor);
// Turns the colours on or off for every later print.
void consoleSetColors(bool on);
