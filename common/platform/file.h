// Files and folders for both programs over POSIX: the one crash-safe whole-file writer, whole-file reads,
// making a folder, an exclusive lock on a file, and removing a folder tree without following links. Nothing here prints; a failure
// comes back with its errno value so the caller can say what went wrong in its own words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Which step of an atomic write failed.
enum fileWriteStep {
	FILE_WRITE_DONE,     // nothing failed
	FILE_WRITE_CREATE,   // the temporary file could not be created
	FILE_WRITE_DATA,     // writing, syncing, closing or renaming the temporary file failed
};
struct fileWriteError {
	fileWriteStep step = FILE_WRITE_DONE;
	int err            = 0;   // errno of the failure, 0 when there was none
};

// The temporary file an atomic write of path goes through: path plus ".tmp", in the same folder.
std::string fileTempPath(const char *path);

// Removes every entry of the folder dir whose name is some fileTempPath (left by a crash in the middle of
// an atomic write) and that is not a folder. Returns how many were removed, or -1 with errno set when the
// folder cannot be read; an entry that cannot be removed is skipped and *failed (when given) counts it.
int fileRemoveTempFiles(const char *dir, int *failed = nullptr);

// Replaces path with data[0..len): writes fileTempPath(path) (created with mode, less the umask), fsyncs
// it, renames it over path and fsyncs the folder, so a crash at any moment leaves either the old or the
// new file whole. On failure the old file is untouched, a temporary file this call made is removed,
// errno and *why (when given) tell the reason, and false is returned. A failed fsync of the folder after
// the rename does not count: the new file is in place.
bool fileWriteAtomic(const char *path, const void *data, size_t len, fileWriteError *why = nullptr,
                     unsigned mode = 0644);
// fileWriteAtomic that says what failed on standard error: "Error opening <temporary> for writing: <why>"
// or "Error writing <path>: <why>".
bool fileWriteAtomicReport(const char *path, const void *data, size_t len);

enum fileReadResult {
	FILE_READ_OK,
	FILE_READ_MISSING,      // no such file, or a part of the path that is not a folder
	FILE_READ_UNREADABLE,   // it exists but could not be opened or read, or it is not a regular file
};
// The whole regular file at path into *out (replacing what it held; cleared on failure). errno and
// *err (when given) hold the reason of a failure; a folder gives EISDIR, another non-regular file EINVAL.
fileReadResult fileReadAll(const char *path, std::vector<uint8_t> *out, int *err = nullptr);
fileReadResult fileReadAll(const char *path, std::string *out, int *err = nullptr);

// Makes the folder path (mode 0755, less the umask). True when it was made or is already a folder (a link
// to a folder counts); false with errno set when it cannot be made, or EEXIST when something else of that
// name is there. The parent must exist.
bool fileMakeDir(const char *path);

// Takes the kernel's exclusive advisory lock (flock) on path, creating the file (mode 0644) when it is
// missing, without waiting. Returns the descriptor that holds the lock, or -1 with errno set: EWOULDBLOCK
// when another open of the file (in this or any process) holds it, else why the file could not be opened.
// The kernel drops the lock when the descriptor is closed or the process ends in any way, so a crash never
// leaves it behind; the file itself stays.
int fileLockExclusive(const char *path);
// Gives up a lock of fileLockExclusive: closes *fd (when it is not -1) and sets it to -1.
void fileLockRelease(int *fd);

// Removes the folder path and everything in it. Symbolic links inside are removed as links and their
// targets never touched; a link given as path itself is not a folder and is left alone (ENOTDIR). True
// when path is gone afterwards (a missing path counts); on failure it removes what it can, sets errno to
// the first failure and returns false.
bool fileRemoveTree(const char *path);
