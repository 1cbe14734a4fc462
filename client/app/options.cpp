// The command line, the limits on the options, and the options scripts: "client.lum" composed and replaced
// whole, "client.lum" and "custom.lum" evaluated at start-up.
#include "client/app/options.h"

#include "client/app/clientnatives.h"
#include "client/app/network.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "common/platform/file.h"
#include "common/script/root.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

float optionSoundVolume    = 0.5f;
i32 optionWorldSeed        = 0;
u8 optionDebugInfo         = 0;
u8 optionMute              = 0;
char optionSavegame[32];
u8 optionNoSave            = 0;
float optionMouseSensitivy = 0.5f;
u8 optionFullscreen        = 0;
i32 optionWindowWidth = 800, optionWindowHeight = 600;
i32 optionWindowX = -1, optionWindowY = -1;

char serverlistName[16][32];
char serverlistIP[16][64];
int serverlistCount;

void (*optionsWindowPos)(int *x, int *y) = nullptr;

void optionsReset() {
	optionSoundVolume = 0.5f;
	optionWorldSeed   = 0;
	optionDebugInfo = optionMute = optionNoSave = optionFullscreen = optionThirdPerson = 0;
	memset(optionSavegame, 0, sizeof optionSavegame);
	optionMouseSensitivy = 0.5f;
	optionWindowWidth    = 800;
	optionWindowHeight   = 600;
	optionWindowX = optionWindowY = -1;
	memset(serverlistName, 0, sizeof serverlistName);
	memset(serverlistIP, 0, sizeof serverlistIP);
	serverlistCount  = 0;
	optionsWindowPos = nullptr;
}

// The value text of arg when it is the option `key`: after one dash, or after two.
static const char *optionValue(const char *arg, const char *key) {
	const size_t n = strlen(key);
	if (strncmp(arg + 1, key, n) == 0) return arg + 1 + n;
	if (arg[1] == '-' && strncmp(arg + 2, key, n) == 0) return arg + 2 + n;
	return nullptr;
}

// A leading decimal integer, 0 when there is none; out-of-range values saturate.
static i32 optionInt(const char *s) {
	char *end;
	errno        = 0;
	const long v = strtol(s, &end, 10);
	if (end == s) return 0;
	if (v > INT32_MAX) return INT32_MAX;
	if (v < INT32_MIN) return INT32_MIN;
	return static_cast<i32>(v);
}

static void copyText(char *dst, size_t size, const char *src) { snprintf(dst, size, "%s", src); }

bool parseOptions(int argc, const char *const argv[]) {
	for (int i = 1; i < argc; i++) {
		const char *a = argv[i];
		if (!a || a[0] != '-') continue;
		const char *v;
		if ((v = optionValue(a, "soundVolume="))) optionSoundVolume = static_cast<float>(optionInt(v)) * 0.01f;
		else if ((v = optionValue(a, "worldSeed="))) optionWorldSeed = optionInt(v);
		else if ((v = optionValue(a, "debugInfo="))) optionDebugInfo = optionInt(v) != 0;
		else if ((v = optionValue(a, "mute="))) optionMute = optionInt(v) != 0;
		else if ((v = optionValue(a, "playerName="))) copyText(playerName, 28, v);
		else if ((v = optionValue(a, "serverName="))) copyText(serverName, sizeof serverName, v);
		else if ((v = optionValue(a, "savegame="))) copyText(optionSavegame, sizeof optionSavegame, v);
		else if (optionValue(a, "noSave")) optionNoSave = 1;
		else if (optionValue(a, "version")) return false;
	}
	return true;
}

void sanityCheckOptions() {
	if (optionSoundVolume < 0.f) {
		printf("Using Minimum soundVolume of 0\n");
		optionSoundVolume = 0.f;
	} else if (optionSoundVolume > 1.f) {
		printf("Using Maximum soundVolume of 100\n");
		optionSoundVolume = 1.f;
	}
	if (optionWindowWidth <= 0) optionWindowWidth = 800;
	if (optionWindowHeight <= 0) optionWindowHeight = 480;
}

void loadOptionFile(const char *path) {
	std::string text;
	if (fileReadAll(path, &text) != FILE_READ_OK || text.empty() || !clRoot) return;
	lispEval(text.c_str());
}

void loadOptions() {
	if (optionNoSave) return;
	loadOptionFile("client.lum");
	loadOptionFile("custom.lum");
}

namespace {

// Appends to a fixed buffer; once something does not fit the whole text counts as failed.
struct composer {
	char *buf;
	size_t cap, len = 0;
	bool full = false;

	void put(const char *s, size_t n) {
		if (full || len + n >= cap) {
			full = true;
			return;
		}
		memcpy(buf + len, s, n);
		len += n;
		buf[len] = 0;
	}
	void put(const char *s) { put(s, strlen(s)); }
	void printf(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
		char tmp[256];
		va_list ap;
		va_start(ap, fmt);
		const int n = vsnprintf(tmp, sizeof tmp, fmt, ap);
		va_end(ap);
		if (n < 0 || static_cast<size_t>(n) >= sizeof tmp) full = true;
		else put(tmp, static_cast<size_t>(n));
	}
	// A string literal the reader gives back as exactly this text: quotes and backslashes escaped, and
	// line breaks, so a name can end neither the string nor the line.
	void literal(const char *s) {
		put("\"", 1);
		for (; *s; s++) {
			switch (*s) {
			case '"': put("\\\"", 2); break;
			case '\\': put("\\\\", 2); break;
			case '\n': put("\\n", 2); break;
			case '\r': put("\\r", 2); break;
			case '\t': put("\\t", 2); break;
			default: put(s, 1);
			}
		}
		put("\"", 1);
	}
};

} // namespace

size_t optionsCompose(char *buf, size_t cap, int windowX, int windowY) {
	if (!buf || cap == 0) return 0;
	composer c{buf, cap};
	buf[0] = 0;
	c.put(";; This file gets automatically overwritten by the client.\n"
	      ";; Do not edit this file, your changes will get lost!\n"
	      ";; \n"
	      ";; Instead, write everything into custom.lum which the client will never change, only read and eval.\n\n");
	c.put("(player-name!  ");
	c.literal(playerName);
	c.put(")\n");
	c.printf("(sound-vol!    %f)\n", static_cast<double>(optionSoundVolume));
	c.printf("(view-dist!    %f)\n", static_cast<double>(renderDistance));
	c.printf("(mouse-sens!   %f)\n", static_cast<double>(optionMouseSensitivy));
	if (optionFullscreen) c.put("(fullscreen    #t)\n");
	else
		c.printf("(windowed      %u %u %u %u)\n", static_cast<u32>(screenWidth), static_cast<u32>(screenHeight),
		         static_cast<u32>(windowX), static_cast<u32>(windowY));
	c.printf("(third-person! %s)\n", optionThirdPerson ? "#t" : "#f");
	c.printf("(debug-info!   %s)", optionDebugInfo ? "#t" : "#f");
	const int servers = serverlistCount < 0 ? 0 : serverlistCount > SERVERLIST_MAX ? SERVERLIST_MAX : serverlistCount;
	for (int i = 0; i < servers; i++) {
		c.put("\n(server-add! ");
		c.literal(serverlistIP[i]);
		c.put(" ");
		c.literal(serverlistName[i]);
		c.put(")");
	}
	c.put("\n");
	if (c.full) {
		buf[0] = 0;
		return 0;
	}
	return c.len;
}

bool saveOptions() {
	if (optionNoSave) return true;
	int x = optionWindowX, y = optionWindowY;
	if (optionsWindowPos) optionsWindowPos(&x, &y);
	char buf[4096];
	const size_t len = optionsCompose(buf, sizeof buf, x, y);
	if (len == 0) {
		fprintf(stderr, "The options do not fit client.lum; the old file stays\n");
		return false;
	}
	return fileWriteAtomicReport("client.lum", buf, len);
}
