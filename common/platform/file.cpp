// Whole-file writes that survive a crash, whole-file reads, and folders, over POSIX descriptors.
#include "common/platform/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Closes the descriptor when the scope ends, whatever path it leaves by; close() is for when its
// result matters.
struct fileFd {
	int fd;
	explicit fileFd(int f) : fd(f) {}
	fileFd(const fileFd &)            = delete;
	fileFd &operator=(const fileFd &) = delete;
	~fileFd() {
		if (fd >= 0) ::close(fd);
	}
	int close() {
		const int r = ::close(fd);
		fd          = -1;
		return r;
	}
};
}   // namespace

std::string fileTempPath(const char *path) {
	// Same folder, so the rename never crosses file systems; never a leading '.', so a file left by a crash
	// stays visible and the game's own tree removal, which keeps hidden entries, still empties the folder.
	return std::string(path ? path : "") + ".tmp";
}

int fileRemoveTempFiles(const char *dir, int *failed) {
	if (failed) *failed = 0;
	const std::string suffix = fileTempPath("");
	DIR *d = opendir(dir);
	if (d == nullptr) return -1;
	int removed = 0;
	while (const dirent *e = readdir(d)) {
		const size_t n = strlen(e->d_name);
		if (n <= suffix.size() || strcmp(e->d_name + n - suffix.size(), suffix.c_str()) != 0) continue;
		struct stat st;
		if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
		if (unlinkat(dirfd(d), e->d_name, 0) == 0) removed++;
		else if (failed) (*failed)++;
	}
	closedir(d);
	return removed;
}

static bool fileWriteFail(fileWriteError *why, fileWriteStep step, int err) {
	if (why) {
		why->step = step;
		why->err  = err;
	}
	errno = err;
	return false;
}

// Makes the rename itself durable; a failure here only weakens that, the new file is in place.
static void fileSyncFolderOf(const char *path) {
	const char *slash     = strrchr(path, '/');
	const std::string dir = slash == nullptr ? "." : std::string(path, slash == path ? 1 : (size_t)(slash - path));
	fileFd d(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	if (d.fd >= 0) fsync(d.fd);
}

bool fileWriteAtomic(const char *path, const void *data, size_t len, fileWriteError *why, unsigned mode) {
	if (why) *why = fileWriteError{};
	if (path == nullptr || (data == nullptr && len > 0)) return fileWriteFail(why, FILE_WRITE_CREATE, EINVAL);
	const std::string tmp = fileTempPath(path);
	// O_NONBLOCK: a FIFO of the temporary name must not hang the writer in open(); only a regular file is
	// written and renamed into place.
	fileFd f(open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode)));
	if (f.fd < 0) return fileWriteFail(why, FILE_WRITE_CREATE, errno);
	struct stat tst;
	if (fstat(f.fd, &tst) != 0) return fileWriteFail(why, FILE_WRITE_CREATE, errno);
	if (!S_ISREG(tst.st_mode)) return fileWriteFail(why, FILE_WRITE_CREATE, EINVAL);
	const auto *p = static_cast<const uint8_t *>(data);
	size_t done   = 0;
	int err       = 0;   // errno of the first failure
	while (done < len) {
		const ssize_t w = write(f.fd, p + done, len - done);
		if (w < 0 && errno == EINTR) continue;
		if (w <= 0) {
			err = w < 0 ? errno : EIO;
			break;
		}
		done += static_cast<size_t>(w);
	}
	if (err == 0 && fsync(f.fd) != 0) err = errno;
	if (f.close() != 0 && err == 0) err = errno;
	if (err == 0 && rename(tmp.c_str(), path) != 0) err = errno;
	if (err != 0) {
		unlink(tmp.c_str());
		return fileWriteFail(why, FILE_WRITE_DATA, err);
	}
	fileSyncFolderOf(path);
	return true;
}

static fileReadResult fileReadFail(int *errOut, int err, fileReadResult result) {
	if (errOut) *errOut = err;
	errno = err;
	return result;
}

template <class Buffer> static fileReadResult fileReadInto(const char *path, Buffer *out, int *errOut) {
	out->clear();
	if (errOut) *errOut = 0;
	// O_NONBLOCK: a FIFO of that name must not hang the caller in open(); regular files ignore it.
	fileFd f(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
	if (f.fd < 0) {
		const int e = errno;
		return fileReadFail(errOut, e, e == ENOENT || e == ENOTDIR ? FILE_READ_MISSING : FILE_READ_UNREADABLE);
	}
	struct stat st;
	if (fstat(f.fd, &st) != 0) return fileReadFail(errOut, errno, FILE_READ_UNREADABLE);
	if (!S_ISREG(st.st_mode)) return fileReadFail(errOut, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, FILE_READ_UNREADABLE);
	// One byte more than the size, so the end is found without growing; a file that grows meanwhile is
	// still read to its end.
	out->resize(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096);
	size_t got = 0;
	for (;;) {
		if (got == out->size()) out->resize(out->size() * 2);
		const ssize_t r = read(f.fd, out->data() + got, out->size() - got);
		if (r < 0 && errno == EINTR) continue;
		if (r < 0) {
			const int e = errno;
			out->clear();
			return fileReadFail(errOut, e, FILE_READ_UNREADABLE);
		}
		if (r == 0) break;
		got += static_cast<size_t>(r);
	}
	out->resize(got);
	return FILE_READ_OK;
}

fileReadResult fileReadAll(const char *path, std::vector<uint8_t> *out, int *err) { return fileReadInto(path, out, err); }

fileReadResult fileReadAll(const char *path, std::string *out, int *err) { return fileReadInto(path, out, err); }

bool fileMakeDir(const char *path) {
	if (mkdir(path, 0755) == 0) return true;
	const int err = errno;
	// Whatever mkdir said, a folder that is there is what was asked for.
	struct stat st;
	if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return true;
	errno = err;
	return false;
}

int fileLockExclusive(const char *path) {
	int fd;
	do fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
	while (fd < 0 && errno == EINTR);
	if (fd < 0) return -1;
	int r;
	do r = flock(fd, LOCK_EX | LOCK_NB);
	while (r != 0 && errno == EINTR);
	if (r != 0) {
		const int err = errno;
		close(fd);
		errno = err;
		return -1;
	}
	return fd;
}

void fileLockRelease(int *fd) {
	if (*fd < 0) return;
	close(*fd);
	*fd = -1;
}

static void fileNoteError(int *first, int err) {
	if (*first == 0) *first = err;
}

// Empties the folder open at fd, which it takes over. Every entry is looked at without following it and
// entered only through O_NOFOLLOW, so a link swapped in meanwhile is still never followed.
static void fileEmptyFolder(int fd, int *firstErr) {
	DIR *dir = fdopendir(fd);
	if (dir == nullptr) {
		fileNoteError(firstErr, errno);
		close(fd);
		return;
	}
	// The names first: removing entries while the stream is read could make it skip some.
	std::vector<std::string> names;
	for (;;) {
		errno                   = 0;
		const struct dirent *de = readdir(dir);
		if (de == nullptr) {
			if (errno != 0) fileNoteError(firstErr, errno);
			break;
		}
		if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0) continue;
		names.emplace_back(de->d_name);
	}
	const int dfd = dirfd(dir);
	for (const std::string &name : names) {
		struct stat st;
		if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
			if (errno != ENOENT) fileNoteError(firstErr, errno);
			continue;
		}
		if (S_ISDIR(st.st_mode)) {
			const int sub = openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
			if (sub < 0) {
				fileNoteError(firstErr, errno);
				continue;
			}
			fileEmptyFolder(sub, firstErr);
			if (unlinkat(dfd, name.c_str(), AT_REMOVEDIR) != 0) fileNoteError(firstErr, errno);
		} else if (unlinkat(dfd, name.c_str(), 0) != 0 && errno != ENOENT) {
			fileNoteError(firstErr, errno);
		}
	}
	closedir(dir);
}

bool fileRemoveTree(const char *path) {
	const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0) {
		if (errno == ENOENT) return true;
		struct stat st;
		if (errno == ELOOP && lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) errno = ENOTDIR;
		return false;
	}
	int first = 0;
	fileEmptyFolder(fd, &first);
	if (rmdir(path) != 0) fileNoteError(&first, errno);
	if (first != 0) {
		errno = first;
		return false;
	}
	return true;
}

bool fileWriteAtomicReport(const char *path, const void *data, size_t len) {
	fileWriteError why;
	if (fileWriteAtomic(path, data, len, &why)) return true;
	if (why.step == FILE_WRITE_CREATE)
		fprintf(stderr, "Error opening %s for writing: %s\n", fileTempPath(path).c_str(), strerror(why.err));
	else fprintf(stderr, "Error writing %s: %s\n", path, strerror(why.err));
	return false;
}
