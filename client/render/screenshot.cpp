// Screenshot capture before the swap and TGA writing after it.
#include "client/render/screenshot.h"

#include <cstring>
#include <vector>

#include "client/render/gl.h"
#include "common/platform/file.h"

static std::vector<u8> pending;

void screenshotHeader(u8 out[SCREENSHOT_HEADER], int w, int h) {
	memset(out, 0, SCREENSHOT_HEADER);
	out[2]  = 2;   // uncompressed true colour
	out[12] = (u8)w;
	out[13] = (u8)(w >> 8);
	out[14] = (u8)h;
	out[15] = (u8)(h >> 8);
	out[16] = 24;
}

size_t screenshotSize(int w, int h) {
	if (w <= 0 || h <= 0) return SCREENSHOT_HEADER;
	return SCREENSHOT_HEADER + (size_t)3 * w * h;
}

void screenshotRead(int w, int h) {
	pending.assign(screenshotSize(w, h), 0);
	screenshotHeader(pending.data(), w, h);
	if (w <= 0 || h <= 0) return;
	// Rows of an odd width are not a multiple of 4 bytes; the file wants them without padding.
	gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
	gl.ReadPixels(0, 0, w, h, GL_BGR, GL_UNSIGNED_BYTE, pending.data() + SCREENSHOT_HEADER);
	gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
}

bool screenshotWrite(const char *path) {
	if (pending.empty()) return false;
	std::vector<u8> buf;
	buf.swap(pending);
	// 0666 less the umask, as any new file the user makes.
	return fileWriteAtomic(path, buf.data(), buf.size(), nullptr, 0666);
}
