// The documents folder on Linux, following the XDG user-dirs convention.
#include "common/platform/datadir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Finds the documents folder by trying the environment, then the user's configuration file, then a
// default under HOME. The chosen path goes through one bounded copy into the caller's buffer; if
// it does not fit, the call fails without trying the next source.
static bool putText(char *buf, size_t len, const std::string &s) {
	if (s.empty() || s.size() >= len) return false;
	memcpy(buf, s.c_str(), s.size() + 1);
	return true;
}

// Reads XDG_DOCUMENTS_DIR="$HOME/..." from user-dirs.dirs; only $HOME is expanded, as that file allows.
static std::string userDirsDocuments(const char *home) {
	const char *cfg    = getenv("XDG_CONFIG_HOME");
	std::string path   = (cfg && *cfg) ? std::string(cfg) + "/user-dirs.dirs" : std::string(home) + "/.config/user-dirs.dirs";
	FILE *f            = fopen(path.c_str(), "r");
	std::string result = "";
	if (!f) return result;
	char line[1024];
	while (fgets(line, sizeof line, f)) {
		const char *p = line;
		while (*p == ' ' || *p == '\t') p++;
		if (strncmp(p, "XDG_DOCUMENTS_DIR=", 18) != 0) continue;
		p += 18;
		if (*p != '"') continue;
		p++;
		const char *end = strchr(p, '"');
		if (!end) continue;
		std::string v(p, end);
		// With home /home/u, $HOME/Docs becomes /home/u/Docs; the 5 skips the characters of $HOME.
		if (v.rfind("$HOME", 0) == 0) v = std::string(home) + v.substr(5);
		// Relative and empty values are ignored, and a later valid line replaces an earlier one.
		if (!v.empty() && v[0] == '/') result = v;
	}
	fclose(f);
	return result;
}

bool platformDocumentsDir(char *buf, size_t len) {
	const char *env = getenv("XDG_DOCUMENTS_DIR");
	if (env && env[0] == '/') return putText(buf, len, env);
	const char *home = getenv("HOME");
	if (!home || !*home) return false;
	std::string docs = userDirsDocuments(home);
	if (docs.empty()) docs = std::string(home) + "/Documents";
	return putText(buf, len, docs);
}
