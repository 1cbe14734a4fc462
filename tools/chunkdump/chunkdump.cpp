// skyvara-chunkdump <seed> <cx> <cy> <cz> <out-file>: generates one chungus from the world seed with the
// server's world code and writes its non-empty chunks, so that a client-side test can fill its own store.
//
// File, little-endian: "SKCD", u16 version 1, u16 chungus x, y, z, u16 top block y of the chungus's centre
// column (world coordinates; 0xFFFF when the column is all air), u32 chunk count; then per chunk u16 x, y, z
// (block origin) and its 4096 block ids in [x][y][z] order, x slowest.
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/worldgen.h"
#include "server/sim/worldstartup.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static bool parseInt(const char *s, long lo, long hi, long *out) {
	char *end = nullptr;
	errno     = 0;
	const long v = strtol(s, &end, 0);
	if (errno != 0 || end == s || *end != 0 || v < lo || v > hi) return false;
	*out = v;
	return true;
}

static void put16(std::vector<uint8_t> &b, uint32_t v) {
	b.push_back((uint8_t)v);
	b.push_back((uint8_t)(v >> 8));
}

int main(int argc, char **argv) {
	long seed = 0, cx = 0, cy = 0, cz = 0;
	if (argc != 6 || !parseInt(argv[1], INT32_MIN, UINT32_MAX, &seed) || !parseInt(argv[2], 0, 255, &cx) ||
	    !parseInt(argv[3], 0, 127, &cy) || !parseInt(argv[4], 0, 255, &cz)) {
		fprintf(stderr, "usage: skyvara-chunkdump <seed> <cx 0..255> <cy 0..127> <cz 0..255> <out-file>\n");
		return 2;
	}
	FILE *out = fopen(argv[5], "wb");
	if (!out) {
		fprintf(stderr, "cannot write %s: %s\n", argv[5], strerror(errno));
		return 1;
	}
	// Generation overlays a chungus file found under "save/" of the working directory; an empty directory
	// of our own makes sure the dump is what the seed alone gives.
	char tmp[] = "/tmp/skyvara-chunkdumpXXXXXX";
	if (!mkdtemp(tmp) || chdir(tmp) != 0) {
		fprintf(stderr, "cannot make a scratch directory: %s\n", strerror(errno));
		fclose(out);
		return 1;
	}

	worldStartup((int32_t)(uint32_t)seed);
	const chungus *c = bigchungusGetChungus((int)cx, (int)cy, (int)cz);
	rmdir(tmp);
	if (!c) {
		fprintf(stderr, "chungus %ld %ld %ld could not be generated\n", cx, cy, cz);
		fclose(out);
		return 1;
	}

	uint32_t top = 0xFFFF;
	for (int y = 255; y >= 0; y--) {
		if (chungusGetB(c, 128, y, 128) != 0) {
			top = (uint32_t)(cy * 256 + y);
			break;
		}
	}
	std::vector<uint8_t> body;
	uint32_t count = 0;
	for (int i = 0; i < 16; i++)
		for (int j = 0; j < 16; j++)
			for (int k = 0; k < 16; k++) {
				const chunk *ch = c->chunks[i][j][k];
				if (!ch) continue;
				const uint8_t *b = &ch->data[0][0][0];
				bool any         = false;
				for (int n = 0; n < 4096 && !any; n++) any = b[n] != 0;
				if (!any) continue;
				put16(body, ch->x);
				put16(body, ch->y);
				put16(body, ch->z);
				body.insert(body.end(), b, b + 4096);   // the client's chunk is [x][y][z] as well
				count++;
			}

	std::vector<uint8_t> head = {'S', 'K', 'C', 'D'};
	put16(head, 1);
	put16(head, (uint32_t)cx);
	put16(head, (uint32_t)cy);
	put16(head, (uint32_t)cz);
	put16(head, top);
	put16(head, count & 0xFFFF);
	put16(head, count >> 16);
	const bool ok = fwrite(head.data(), 1, head.size(), out) == head.size() &&
	                fwrite(body.data(), 1, body.size(), out) == body.size();
	if (fclose(out) != 0 || !ok) {
		fprintf(stderr, "cannot write %s\n", argv[5]);
		return 1;
	}
	printf("chungus %ld %ld %ld of seed %ld: %u chunks, centre top at y %u\n", cx, cy, cz, seed, count, top);
	return 0;
}
