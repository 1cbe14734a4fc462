// The art generator: paints every texture, builds every model and synthesises every sound effect.
// Usage: skyvara-artgen <gfx-folder> <sfx-folder>; the outputs are committed and embedded by the build.
// Model files are described in tools/art/model_format.h.
#include <cstdio>
#include <string>

#include "tools/art/art.h"

int main(int argc, char **argv) {
	if (argc != 3) {
		fprintf(stderr, "usage: %s <gfx-folder> <sfx-folder>\n", argv[0]);
		return 2;
	}
	const std::string gfx = argv[1], sfx = argv[2];
	bool ok = artBlocks(gfx) && artGui(gfx) && artMisc(gfx) && artModels(gfx) && artSounds(sfx);
	return ok ? 0 : 1;
}
