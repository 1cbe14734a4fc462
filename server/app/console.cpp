// Console colours of the server's output.
#include "server/app/console.h"

#include <cstdlib>

// Printers read termReset and termColors, which start empty; consoleSetColors repoints them at
// these escapes or back at empty strings.
static const char *const ansiColors[16] = {
	"\033[0;30m", "\033[0;31m", "\033[0;32m", "\033[0;33m", "\033[0;34m", "\033[0;35m", "\033[0;36m", "\033[0;37m",
	"\033[1;30m", "\033[1;31m", "\033[1;32m", "\033[1;33m", "\033[1;34m", "\033[1;35m", "\033[1;36m", "\033[1;37m",
};

const char *termReset = "";
const char *termColors[16] = {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};

bool consoleWantsColors(const char *clicolor) {
	// Text without leading digits parses as 0, so "yes" leaves colours off while "1" turns them
	// on.
	return clicolor != nullptr && clicolor[0] != 0 && strtol(clicolor, nullptr, 10) != 0;
}

void consoleSetColors(bool on) {
	termReset = on ? "\033[0m" : "";
	for (int i = 0; i < 16; i++) termColors[i] = on ? ansiColors[i] : "";
}
