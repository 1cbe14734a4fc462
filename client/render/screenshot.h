// The screenshot file: an uncompressed 24-bit TGA of the back buffer, rows bottom-up, pixels blue, green, red.
#pragma once

#include <cstddef>

#include "common/game/util.h"

constexpr size_t SCREENSHOT_HEADER = 18;

// The 18-byte TGA header for a w x h picture (sizes stored as their low 16 bits).
void screenshotHeader(u8 out[SCREENSHOT_HEADER], int w, int h);
// 18 + 3 * w * h.
size_t screenshotSize(int w, int h);
// Reads the current back buffer (w x h from the lower left, rows tightly packed) into a pending picture;
// call it before the buffer swap, which leaves the back buffer undefined.
void screenshotRead(int w, int h);
// Writes the pending picture to path, replacing the file through a temporary one, and releases it. False
// when nothing was pending or the file could not be written; the request is dropped either way.
bool screenshotWrite(const char *path);
