// Save-file plumbing shared by the chungus, world and player files.
#include "server/world/savefile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

char optionSavegame[32] = "";

namespace {
// Closes the descriptor when the scope ends, whatever path it leaves by.
struct fdGuard {
	int fd;
	~fdGuard() {
		if (fd >= 0) close(fd);
	}
};
}   // namespace

uint8_t *loadFile(const char *path, size_t *len) {
	fdGuard f{open(path, O_RDONLY | O_CLOEXEC)};
	if (f.fd < 0) return nullptr;
	struct stat st;
	if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
	const size_t size = (size_t)st.st_size;
	auto *buf         = static_cast<uint8_t *>(malloc(size + 1));
	if (buf == nullptr) return nullptr;
	size_t got = 0;
	while (got < size) {
		const ssize_t r = read(f.fd, buf + got, size - got);
		if (r < 0 && errno == EINTR) continue;
		if (r <= 0) {
			free(buf);
			return nullptr;
		}
		got += (size_t)r;
	}
	buf[size] = 0;
	*len      = size;
	return buf;
}

// Makes the rename itself durable; a failure here only weakens that, the new file is in place.
static void saveFileSyncDir(const std::string &path) {
	const size_t slash     = path.rfind('/');
	const std::string dir  = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
	fdGuard d{open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
	if (d.fd >= 0) fsync(d.fd);
}

bool saveFile(const char *path, const void *data, size_t len) {
	// Same folder, so the rename never crosses file systems; never a leading '.', which would be hidden
	// and keep a deleted world's folder from going away.
	const std::string tmp = std::string(path) + ".tmp";
	int fd                = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0) {
		fprintf(stderr, "Error opening %s for writing: %s\n", tmp.c_str(), strerror(errno));
		return false;
	}
	const auto *p = static_cast<const uint8_t *>(data);
	size_t done   = 0;
	int err       = 0;   // errno of the first failure
	while (done < len) {
		const ssize_t w = write(fd, p + done, len - done);
		if (w < 0 && errno == EINTR) continue;
		if (w <= 0) {
			err = w < 0 ? errno : EIO;
			break;
		}
		done += (size_t)w;
	}
	if (err == 0 && fsync(fd) != 0) err = errno;
	if (close(fd) != 0 && err == 0) err = errno;
	if (err == 0 && rename(tmp.c_str(), path) != 0) err = errno;
	if (err != 0) {
		fprintf(stderr, "Error writing %s: %s\n", path, strerror(err));
		unlink(tmp.c_str());
		return false;
	}
	saveFileSyncDir(tmp);
	return true;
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
