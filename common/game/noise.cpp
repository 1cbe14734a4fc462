// Value noise: per octave a lattice of random values, interpolated bilinearly over its cells and added
// into the map modulo 256.
#include "common/game/noise.h"
#include "common/game/rng.h"

#include <cstring>

noiseMap cloudTex;

// Lattice values of the octave in progress. Points on the borders (index 0 and n) are zero by construction,
// so what an earlier map left here never leaks into the next one.
static uint8_t tmp[257][257];

void perlin_step(unsigned amplitude, float persistence, noiseMap map) {
	unsigned a = amplitude;
	for (int octave = 0, shift = 4; octave < 5 && a != 0; octave++, shift--) {
		const int s = 1 << shift;
		const int n = 256 >> shift;
		for (int r = 0; r <= n; r++) {
			for (int c = 0; c <= n; c++) {
				if (r == 0 || c == 0 || r == n || c == n) tmp[r][c] = 0;
				else tmp[r][c] = static_cast<uint8_t>(rngNext() % a);
			}
		}
		// Integer form of floor(G00 (1 - u) + G10 u) with u = j / s: exact, as s is a power of two.
		for (int i = 0; i < n; i++) {
			for (int k = 0; k < n; k++) {
				const int g00 = tmp[i][k], g10 = tmp[i + 1][k], g01 = tmp[i][k + 1], g11 = tmp[i + 1][k + 1];
				for (int j = 0; j < s; j++) {
					const int e0 = ((g00 * (s - j) + g10 * j) >> shift) & 255;
					const int e1 = ((g01 * (s - j) + g11 * j) >> shift) & 255;
					uint8_t *row = &map[i * s + j][k * s];
					for (int l = 0; l < s; l++) row[l] = static_cast<uint8_t>(row[l] + ((e0 * (s - l) + e1 * l) >> shift));
				}
			}
		}
		a = static_cast<unsigned>(static_cast<float>(a) * persistence);
	}
}

void generateNoise(uint32_t seed, noiseMap map) {
	const uint64_t saved = RNGValue;
	memset(map, 0, sizeof(noiseMap));
	RNGValue = seed;
	perlin_step(142, 0.5f, map);
	RNGValue = saved;
}
