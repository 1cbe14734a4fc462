// Small services both programs share: fixed-width type names, size texts, the per-user data directory,
// recursive directory removal and the choice of the vector loops for particles and rain.
#pragma once
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t i8;
typedef int16_t i16;
typedef int32_t i32;
typedef int64_t i64;

// "%llu%s" of n with a K/M/G/T/P/E suffix (n shifted down accordingly). The text lives in one buffer
// owned by the function and is overwritten by the next call.
const char *getHumanReadableSize(u64 n);

// Makes the data directory the working directory: SKYVARA_DIR when it is set (never created), else the
// documents folder plus "Skyvara" (created on demand). False when SKYVARA_DIR cannot be entered, after a
// message that names it and says why: the program must not go on and save somewhere else. A default folder
// that cannot be made or entered is reported and the working directory stays (true).
bool changeToDataDir();

// Removes a directory tree except entries whose names begin with '.'. Symbolic links are removed as
// links and never followed; an entry whose path does not fit 512 bytes is skipped. Returns the result
// of removing the directory itself (0 on success), or 0 when path cannot be opened as a directory.
// fileRemoveTree (common/platform/file.h) removes a whole tree, hidden entries and long paths included.
int rmDirR(const char *path);

// Vector loops of particles and rain: 0 detect on first use, 1 plain, 2 SSE, 3 AVX.
extern int asmRoutineSupport;
// Resolves a 0 selector from the processor's features and returns the stored choice.
int asmRoutineSelect();
