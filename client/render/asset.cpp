// Lookup of the embedded files the renderer uses.
#include "client/render/asset.h"

#include <cstring>

static const EmbeddedFile *assetFiles = nullptr;
static unsigned assetCount            = 0;

// Only the pointer is kept, so the table must outlive the lookups; a null table forces the count
// to 0, leaving assetFind nothing to walk.
void assetSetFiles(const EmbeddedFile *files, unsigned count) {
	assetFiles = files;
	assetCount = files ? count : 0;
}

std::span<const uint8_t> assetFind(const char *path) {
	const char *slash = strrchr(path, '/');
	const char *base  = slash ? slash + 1 : path;
	for (unsigned i = 0; i < assetCount; i++) {
		// The first of several equal names wins.
		if (assetFiles[i].name && strcmp(assetFiles[i].name, base) == 0) return {assetFiles[i].data, assetFiles[i].len};
	}
	return {};
}
