// Save-file plumbing shared by the chungus, world and player files.
#include "server/world/savefile.h"

#include "common/platform/file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

char optionSavegame[32] = "";

uint8_t *loadFile(const char *path, size_t *len) {
	std::vector<uint8_t> data;
	if (fileReadAll(path, &data) != FILE_READ_OK) return nullptr;
	auto *buf = static_cast<uint8_t *>(malloc(data.size() + 1));
	if (buf == nullptr) return nullptr;
	if (!data.empty()) memcpy(buf, data.data(), data.size());
	buf[data.size()] = 0;
	*len             = data.size();
	return buf;
}

char **splitArgs(const char *line, int *count) {
	static char buf[1024];
	static char *args[32];
	int n = 0;
	strncpy(buf, line, sizeof(buf) - 1);
	buf[sizeof(buf) - 1] = 0;
	bool open            = false;
	for (char *s = buf; *s != 0; s++) {
		if (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') {
			*s   = 0;
			open = false;
			continue;
		}
		if (open) continue;
		if (n == 32) break;   // the rest of the line is ignored
		if (*s == '"') {
			args[n++] = s + 1;
			char *e   = strchr(s + 1, '"');
			if (e == nullptr) break;   // runs to the end of the line
			*e   = 0;
			s    = e;
			open = false;   // the next character starts a new token
			continue;
		}
		args[n++] = s;
		open      = true;
	}
	*count = n;
	return args;
}

void savefileForEachLine(char *text, size_t len, void (*fn)(void *ctx, const char *line), void *ctx) {
	char *start = text;
	for (size_t i = 0; i < len; i++) {
		if (text[i] == '\r') text[i] = 0;
		if (text[i] != '\n') continue;
		text[i] = 0;
		fn(ctx, start);
		start = &text[i + 1];
	}
	if (start < text + len) {
		text[len] = 0;
		fn(ctx, start);
	}
}
