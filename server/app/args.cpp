// The server's command line and its defaults.
#include "server/app/args.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Parsing and defaulting are separate passes over one serverArgs: argsParse stores only what was
// typed, and argsApplyDefaults later replaces values still zero or empty.
int32_t optionPort         = 6309;
uint8_t optionProfileWG    = 0;
uint8_t optionSingleplayer = 0;

// The offset counts from the start of the whole argument: for "-port=7000", arg is "port=7000",
// the result is 5 + 1 = 6, and argv[i] + 6 is "7000".
int checkString(const char *arg, const char *name) {
	const size_t len = strlen(name);
	if (strncmp(arg, name, len) == 0) return (int)len + 1;
	if (arg[0] == '-' && strncmp(arg + 1, name, len) == 0) return (int)len + 2;
	return 0;
}

// The integer after "key=": leading digits in the C locale, 0 for none. Out-of-range values keep their low
// 32 bits, as a seed typed as an unsigned number would.
static int32_t argInt(const char *text) {
	// strtoll leaves errno alone on success, so a stale ERANGE would otherwise look like an
	// overflow.
	errno = 0;
	const long long v = strtoll(text, nullptr, 10);
	if (errno == ERANGE) return v < 0 ? INT32_MIN : INT32_MAX;
	// Keeps the low 32 bits: 4294967295 becomes -1.
	return (int32_t)(uint32_t)(unsigned long long)v;
}

void argsParse(int argc, const char *const *argv, serverArgs *out) {
	for (int i = 0; i < argc; i++) {
		const char *a = argv[i];
		if (a == nullptr || a[0] != '-') continue;
		a++;
		int off;
		if (checkString(a, "version")) {
			out->version = true;
			return;
		} else if ((off = checkString(a, "worldSeed="))) {
			out->worldSeed = argInt(argv[i] + off);
		} else if ((off = checkString(a, "port="))) {
			out->port = argInt(argv[i] + off);
		} else if ((off = checkString(a, "savegame="))) {
			snprintf(out->savegame, sizeof out->savegame, "%.31s", argv[i] + off);
		} else if (checkString(a, "profileWG")) {
			out->profileWG = true;
		} else if (checkString(a, "singleplayer")) {
			out->singleplayer = true;
		} else {
			return;
		}
	}
}

void argsApplyDefaults(serverArgs *a, int64_t wallSeconds) {
	if (a->worldSeed == 0) a->worldSeed = (int32_t)(wallSeconds & 0xFFFF);
	// Must follow the seed default, since the name derives from it: seed 0x5678 gives "5678".
	if (a->savegame[0] == 0) snprintf(a->savegame, sizeof a->savegame, "%04X", (unsigned)a->worldSeed);
	if (a->port < 1) a->port = 6309;
}

const char *argsSavegameProblem(const char *name) {
	if (name[0] == 0) return "the name is empty";
	if (name[0] == '.') return "it must not start with '.'";
	// Unsigned, so bytes from 0x80 up, as in UTF-8, are not taken for control characters where
	// char is signed.
	for (const unsigned char *s = (const unsigned char *)name; *s; s++) {
		if (*s == '/' || *s == '\\' || *s == ':') return "it must not contain '/', '\\' or ':'";
		if (*s < 0x20 || *s == 0x7F) return "it must not contain control characters";
	}
	return nullptr;
}
