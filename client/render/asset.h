// The embedded files the renderer decodes at start-up (images and models), looked up by name.
#pragma once

#include <cstdint>
#include <span>

#ifndef SKYVARA_EMBEDDED_FILE
#define SKYVARA_EMBEDDED_FILE
// The same record the embedding step generates for its file tables.
struct EmbeddedFile {
	const char *name;
	const unsigned char *data;
	unsigned int len;
};
#endif

// Sets the table of embedded files (names without folders, as the embedding step stores them).
void assetSetFiles(const EmbeddedFile *files, unsigned count);
// The bytes of the file whose name is the last path component of `path` ("client/gfx/blocks.png" finds
// "blocks.png"); an empty span when there is none.
std::span<const uint8_t> assetFind(const char *path);
