// Writes a top-down PNG of a generated region: for every column the highest block of a range of chungus
// layers, in a colour per block, lit by its height. For looking at islands, trees and labyrinths.
//   skyvara-worldmap <out.png> <seed> <layer>[-<layer>] <chungus x> <chungus z> [<count x> <count z> [<zoom>]]
#include "common/game/animal.h"
#include "common/game/blockid.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/worldgen.h"
#include "server/sim/worldstartup.h"

#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Map colours, 0xRRGGBB, chosen to tell the blocks apart rather than to match their textures.
constexpr unsigned palette[23] = {
    0x101828, // air: the void below
    0x7a5230, // dirt
    0x4caf3c, // grass
    0x8c8c8c, // stone
    0x262626, // coal
    0x5a3a1e, // spruce log
    0x1f5a32, // spruce leaves
    0x6e4a2a, // roots
    0xb8a54a, // dry grass
    0x503c78, // obsidian
    0x8a6236, // oak log
    0x2f8a2a, // oak leaves
    0xf0f0f0, // marble block
    0xa0605a, // hematite ore
    0xdcdcdc, // marble pillar
    0xc8c8d2, // marble blocks
    0xc86e1e, // acacia leaves
    0xb08850, // boards
    0xb070f0, // crystals
    0xf0a0c8, // sakura leaves
    0xd8d8c8, // birch log
    0xe04090, // flower bush
    0xd0a020, // date bush
};

struct column {
	int top;   // world y of the highest block, -1 when the column is empty
	uint8_t block;
};

} // namespace

int main(int argc, char **argv) {
	if (argc != 6 && argc != 8 && argc != 9) {
		fprintf(stderr,
		        "usage: %s <out.png> <seed> <layer>[-<layer>] <chungus x> <chungus z> [<count x> <count z> [<zoom>]]\n",
		        argv[0]);
		return 1;
	}
	const char *out = argv[1];
	const int seed  = int(strtol(argv[2], nullptr, 0));
	int layerLo = 0, layerHi = 0;
	if (sscanf(argv[3], "%d-%d", &layerLo, &layerHi) < 2) layerHi = layerLo;
	const int cx0 = atoi(argv[4]), cz0 = atoi(argv[5]);
	const int nx = argc >= 8 ? atoi(argv[6]) : 1, nz = argc >= 8 ? atoi(argv[7]) : 1;
	const int zoom = argc == 9 ? atoi(argv[8]) : 1; // pixels per block
	if (layerLo < 0 || layerHi > 127 || layerLo > layerHi || nx < 1 || nz < 1 || nx > 16 || nz > 16 || cx0 < 0 ||
	    cz0 < 0 || cx0 + nx > 256 || cz0 + nz > 256 || zoom < 1 || zoom > 8) {
		fprintf(stderr, "%s: region outside the world, larger than 16 x 16 chunguses or zoom not 1..8\n", argv[0]);
		return 1;
	}

	worldStartup(seed);

	const int W = nx * 256, H = nz * 256;
	std::vector<column> cols(size_t(W) * H, column{-1, 0});
	unsigned long counts[256] = {};
	for (int ccx = cx0; ccx < cx0 + nx; ccx++) {
		for (int ccz = cz0; ccz < cz0 + nz; ccz++) {
			for (int layer = layerHi; layer >= layerLo; layer--) {
				const chungus *c = bigchungusGetChungus(ccx, layer, ccz);
				if (c == nullptr) continue;
				for (int x = 0; x < 256; x++) {
					for (int z = 0; z < 256; z++) {
						column &col = cols[size_t(ccz - cz0) * 256 * W + size_t(z) * W + size_t(ccx - cx0) * 256 + x];
						for (int y = 255; y >= 0; y--) {
							const uint8_t b = chungusGetB(c, x, y, z);
							if (b == 0) continue;
							counts[b]++;
							if (col.top < 0) col = {layer * 256 + y, b};
						}
					}
				}
			}
		}
	}

	int lo = 1 << 30, hi = -1;
	for (const column &c : cols) {
		if (c.top < 0) continue;
		lo = c.top < lo ? c.top : lo;
		hi = c.top > hi ? c.top : hi;
	}
	const int IW = W * zoom, IH = H * zoom;
	std::vector<unsigned char> image(size_t(IW) * IH * 4);
	for (int iz = 0; iz < IH; iz++) {
		for (int ix = 0; ix < IW; ix++) {
			const int x = ix / zoom, z = iz / zoom;
			const column &c   = cols[size_t(z) * W + x];
			const unsigned rgb = palette[c.block < 23 ? c.block : 0];
			double light       = 1.0;
			if (c.top >= 0) {
				light = 0.55 + 0.45 * (hi > lo ? double(c.top - lo) / double(hi - lo) : 1.0);
				// Relief: a column lower than its north-west neighbour lies in its shadow.
				if (x > 0 && z > 0 && cols[size_t(z - 1) * W + x - 1].top > c.top) light *= 0.8;
			}
			unsigned char *p = &image[(size_t(iz) * IW + ix) * 4];
			p[0]             = static_cast<unsigned char>(((rgb >> 16) & 255) * light);
			p[1]             = static_cast<unsigned char>(((rgb >> 8) & 255) * light);
			p[2]             = static_cast<unsigned char>((rgb & 255) * light);
			p[3]             = 255;
		}
	}
	const unsigned err = lodepng_encode32_file(out, image.data(), unsigned(IW), unsigned(IH));
	if (err != 0) {
		fprintf(stderr, "%s: %s\n", out, lodepng_error_text(err));
		return 1;
	}

	unsigned animals[4] = {};
	for (unsigned i = 0; i < animalCount; i++) animals[animalList[i].type & 3]++;
	printf("%s: %d x %d blocks, layers %d-%d, tops at y %d..%d, %u chunks\n", out, W, H, layerLo, layerHi, lo, hi,
	       chunkCount);
	printf("animals: %u bunnies, %u guardians, %u werebunnies\n", animals[ANIMAL_BUNNY], animals[ANIMAL_GUARDIAN],
	       animals[ANIMAL_WEREBUNNY]);
	printf("blocks:");
	for (int b = 1; b < 23; b++) {
		if (counts[b] != 0) printf(" %d:%lu", b, counts[b]);
	}
	printf("\n");
	return 0;
}
