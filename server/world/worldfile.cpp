// world.global and the player files: written whole, read line by line; each line's first token names its
// field and every number is checked, so a damaged file is applied as far as its lines are valid.
#include "server/world/worldfile.h"

#include "common/platform/file.h"
#include "common/game/character.h"
#include "common/game/weather.h"
#include "server/world/bigchungus.h"
#include "server/world/savefile.h"
#include "server/world/worldgen.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

// A whole token as a decimal integer within [lo, hi].
static bool parseInt(const char *s, long long lo, long long hi, long long *out) {
	// strtoll stops at the first character it can't use, so an empty token leaves end at s and
	// "12x" leaves it on the x; both are refused. A number too big for long long shows only in
	// errno, which must therefore be cleared first. On false, *out keeps its old value.
	char *end = nullptr;
	errno     = 0;
	const long long v = strtoll(s, &end, 10);
	if (end == s || *end != 0 || errno != 0 || v < lo || v > hi) return false;
	*out = v;
	return true;
}

// Overflow such as "1e99" comes back from strtof as infinity, so the finite check refuses it along
// with the words "inf" and "nan".
static bool parseFloat(const char *s, float *out) {
	char *end = nullptr;
	const float v = strtof(s, &end);
	if (end == s || *end != 0 || !std::isfinite(v)) return false;
	*out = v;
	return true;
}

// Reads args[0] to args[2], so callers check n >= 3 first. The result goes through a local: a line
// with one bad component changes nothing.
static bool parseVec(char **args, vec *out) {
	vec v;
	if (!parseFloat(args[0], &v.x) || !parseFloat(args[1], &v.y) || !parseFloat(args[2], &v.z)) return false;
	*out = v;
	return true;
}

static void worldGlobalPath(char *buf, size_t size) { snprintf(buf, size, "save/%s/world.global", optionSavegame); }

// Reads a whole text file and hands its lines to fn; false when it is missing, empty or unreadable, and
// *exists tells the first case from the others.
static bool worldfileReadLines(const char *path, void (*fn)(void *, const char *), void *ctx, bool *exists) {
	// Asked before the load, so *exists is set on every return path.
	struct stat st;
	*exists = stat(path, &st) == 0;
	size_t len   = 0;
	uint8_t *buf = loadFile(path, &len);
	if (buf == nullptr) return false;
	if (len == 0) {
		free(buf);
		return false;
	}
	// buf is freed right after this call, so fn must copy whatever it wants to keep from a line.
	savefileForEachLine(reinterpret_cast<char *>(buf), len, fn, ctx);
	free(buf);
	return true;
}

// Returns true only for a valid WorldSeed line. The other fields are stored in their globals as
// well but still give false, so false doesn't mean that the line was ignored. Unknown keys and
// lines with too few values change nothing; surplus values are skipped.
bool savegameParseLine(const char *line) {
	int argc    = 0;
	char **argv = splitArgs(line, &argc);
	if (argc == 0 || argv[0][0] == 0) return false;
	const char *key = argv[0];
	char **args     = argv + 1;
	const int n     = argc - 1;
	long long a = 0, b = 0;
	vec v;
	if (strcmp(key, "WorldSeed") == 0 && n >= 1) {
		if (!parseInt(args[0], INT32_MIN, INT32_MAX, &a)) return false;
		optionWorldSeed = (int32_t)a;
		return true;
	} else if (strcmp(key, "Time") == 0 && n >= 1) {
		if (parseInt(args[0], 0, UINT32_MAX, &a)) gameTime = (u32)a;
	} else if (strcmp(key, "Rain") == 0 && n >= 1) {
		if (parseInt(args[0], 0, 255, &a)) rainIntensity = (u8)a;
	} else if (strcmp(key, "CloudDensity") == 0 && n >= 2) {
		// Both values must pass before either is stored, so the pair never mixes old and new.
		if (parseInt(args[0], 0, 255, &a) && parseInt(args[1], 0, 255, &b)) {
			cloudDensityMin  = (u8)a;
			cloudGDensityMin = (u8)b;
		}
	} else if (strcmp(key, "CloudOffset") == 0 && n >= 3) {
		if (parseVec(args, &v)) cloudOff = v;
	} else if (strcmp(key, "WindVel") == 0 && n >= 3) {
		if (parseVec(args, &v)) windVel = v;
	} else if (strcmp(key, "WindGVel") == 0 && n >= 3) {
		if (parseVec(args, &v)) windGVel = v;
	}
	return false;
}

savegameLoadResult savegameLoad() {
	char path[128];
	worldGlobalPath(path, sizeof path);
	bool exists = false;
	bool seed   = false;
	auto line   = [](void *ctx, const char *l) {
		// Only ever raises the flag: one valid seed line anywhere in the file is enough, and a
		// later bad line can't take it back. With several valid ones the last wins.
		if (savegameParseLine(l)) *static_cast<bool *>(ctx) = true;
	};
	if (worldfileReadLines(path, line, &seed, &exists)) {
		if (seed) return SAVEGAME_LOADED;
		// A new seed would put every saved chunk on other terrain; a seed given on the command line is no
		// repair either (the singleplayer launcher always passes one).
		fprintf(stderr, "Error reading %s: it has no readable \"WorldSeed <number>\" line, not starting over it\n", path);
		// By now the file's other valid lines have already been applied to the globals.
		return SAVEGAME_NO_SEED;
	}
	struct stat st;
	// The reader returns false for an empty file as well as an unreadable one, so the size is
	// asked for here. A regular file of 0 bytes counts as no save yet; a directory of that name
	// does not.
	if (!exists || (stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)) return SAVEGAME_ABSENT;
	fprintf(stderr, "Error reading %s: it exists but cannot be read, not starting over it\n", path);
	return SAVEGAME_UNREADABLE;
}

// snprintf into a growing string, so that no value can be cut off.
static void appendf(std::string &s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void appendf(std::string &s, const char *fmt, ...) {
	char buf[512];
	va_list ap;
	va_start(ap, fmt);
	const int n = vsnprintf(buf, sizeof buf, fmt, ap);
	va_end(ap);
	// vsnprintf returns the length it wanted, which can exceed what it wrote, hence the cap at
	// 511. The longest vector line stays far below: a float printed with %f takes at most 47
	// characters, so CloudOffset needs at most 156 with its newline.
	if (n > 0) s.append(buf, (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
}

bool savegameSave() {
	std::string s;
	// savegameParseLine has no case for this key, so loading passes over the line.
	appendf(s, "SaveFormat 1\n");
	appendf(s, "WorldSeed %i\n", optionWorldSeed);
	appendf(s, "Time %u\n", gameTime);
	appendf(s, "CloudDensity %u %u\n", cloudDensityMin, cloudGDensityMin);
	appendf(s, "Rain %u\n", rainIntensity);
	appendf(s, "CloudOffset %f %f %f\n", cloudOff.x, cloudOff.y, cloudOff.z);
	appendf(s, "WindVel %f %f %f\n", windVel.x, windVel.y, windVel.z);
	appendf(s, "WindGVel %f %f %f\n", windGVel.x, windGVel.y, windGVel.z);
	char path[128];
	worldGlobalPath(path, sizeof path);
	return saveFileWrite(path, s.data(), s.size(), bigchungusClock());
}

// A cut path would name a different file, so one that doesn't fit is refused: with the callers'
// 128 bytes, at most 127 characters pass.
static bool characterPath(char *buf, size_t size, const char *name) {
	if (!characterNameIsSafe(name)) return false;
	const int n = snprintf(buf, size, "save/%s/%s.player", optionSavegame, name);
	return n > 0 && (size_t)n < size;
}

// Writes straight into c, field by field; a field whose line is absent or invalid keeps the value
// it had before.
void characterParseDataLine(character *c, const char *line) {
	int argc    = 0;
	char **argv = splitArgs(line, &argc);
	if (argc == 0 || argv[0][0] == 0) return;
	const char *key = argv[0];
	char **args     = argv + 1;
	const int n     = argc - 1;
	long long a = 0, b = 0, d = 0;
	vec v;
	if (strcmp(key, "Position") == 0 && n >= 3) {
		if (!parseVec(args, &v)) return;
		// Outside once truncated to whole blocks: -0.5 still counts as block 0.
		if (v.x <= -1 || v.x >= 65536 || v.y <= -1 || v.y >= 32768 || v.z <= -1 || v.z >= 65536) {
			// One axis out of range replaces the whole position, not just that axis: x = 70000
			// with good y and z still goes to the spawn. The upper limits are exclusive, so x =
			// 65535.5 is kept.
			v = bigchungusSpawnPos();
		}
		c->pos = v;
	} else if (strcmp(key, "Rotation") == 0 && n >= 3) {
		if (parseVec(args, &v)) c->rot = v;
	} else if (strcmp(key, "Velocity") == 0 && n >= 3) {
		if (parseVec(args, &v)) c->vel = v;
	} else if (strcmp(key, "Health") == 0 && n >= 1) {
		if (parseInt(args[0], INT16_MIN, INT16_MAX, &a)) c->hp = (i16)a;
	} else if (strcmp(key, "Flags") == 0 && n >= 1) {
		if (parseInt(args[0], 0, UINT32_MAX, &a)) c->flags = (u32)a;
	} else if (strcmp(key, "ActiveItem") == 0 && n >= 1) {
		// The value serves as a slot index, so the bound is the last slot, not the slot count.
		if (parseInt(args[0], 0, CHAR_INVENTORY_SLOTS - 1, &a)) c->activeItem = (u32)a;
	} else if (strcmp(key, "Item") == 0 && n >= 3) {
		if (parseInt(args[0], 0, CHAR_INVENTORY_SLOTS - 1, &a) && parseInt(args[1], 0, UINT16_MAX, &b) &&
		    parseInt(args[2], INT16_MIN, INT16_MAX, &d)) {
			// The range check on a is what keeps this write inside the array. A repeated slot
			// takes its last valid line.
			c->inventory[a] = {(u16)b, (i16)d};
		}
	} else if (strcmp(key, "Equipment") == 0 && n >= 3) {
		if (parseInt(args[0], 0, CHAR_EQUIPMENT_SLOTS - 1, &a) && parseInt(args[1], 0, UINT16_MAX, &b) &&
		    parseInt(args[2], INT16_MIN, INT16_MAX, &d)) {
			c->equipment[a] = {(u16)b, (i16)d};
		}
	}
}

uint32_t characterUnsavedCount() { return saveUnsavedCount(".player"); }

// True means the file was read, not that each line was valid. False covers a refused name and a
// missing, empty or unreadable file alike, and leaves c untouched.
bool characterLoadData(character *c, const char *name) {
	char path[128];
	if (!characterPath(path, sizeof path, name)) return false;
	bool exists = false;
	return worldfileReadLines(
	    path, [](void *ctx, const char *line) { characterParseDataLine(static_cast<character *>(ctx), line); }, c,
	    &exists);
}

bool characterSaveData(const character *c, const char *name) {
	char path[128];
	if (!characterPath(path, sizeof path, name)) return false;
	std::string s;
	appendf(s, "Position %f %f %f\n", c->pos.x, c->pos.y, c->pos.z);
	appendf(s, "Rotation %f %f %f\n", c->rot.x, c->rot.y, c->rot.z);
	appendf(s, "Velocity %f %f %f\n", c->vel.x, c->vel.y, c->vel.z);
	appendf(s, "ActiveItem %i\n", (int)c->activeItem);
	appendf(s, "Health %i\n", c->hp);
	appendf(s, "Flags %u\n", c->flags);
	for (u32 i = 0; i < CHAR_INVENTORY_SLOTS; i++) {
		const item it = c->inventory[i];
		// Each line carries its slot number, so gaps survive: items in slots 0 and 5 give two
		// lines. Empty slots are left out, so loading doesn't clear a slot that c already had
		// filled.
		if (it.ID != 0 && it.amount != 0) appendf(s, "Item %u %u %i\n", i, it.ID, it.amount);
	}
	for (u32 i = 0; i < CHAR_EQUIPMENT_SLOTS; i++) {
		const item it = c->equipment[i];
		if (it.ID != 0 && it.amount != 0) appendf(s, "Equipment %u %u %i\n", i, it.ID, it.amount);
	}
	return saveFileWrite(path, s.data(), s.size(), bigchungusClock());
}
