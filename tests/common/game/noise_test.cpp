// Value noise: purity, the number of draws, the zero border and agreement with the floating-point formula.
#include "common/game/noise.h"
#include "common/game/rng.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Checks the noise generator for repeatability, generator use and exact cell values. A 64-bit
// FNV-1a hash pins one whole map, and a slow floating-point version of the octave sum serves as
// the yardstick for the integer one. Both versions draw from the global RNGValue, so a test that
// compares them must set it to the same state before each run. Octaves add into the map they are
// given, so the caller also has to fill it first.
uint64_t mapHash(const noiseMap m) {
	uint64_t h = 0xcbf29ce484222325ULL;
	for (int a = 0; a < 256; a++) {
		for (int b = 0; b < 256; b++) h = (h ^ m[a][b]) * 0x100000001b3ULL;
	}
	return h;
}

// The octave sum written straight from its formula in doubles, with an explicit lattice of n + 1 points.
void referenceStep(unsigned a, float p, noiseMap map) {
	// Five octaves at most, with lattices of 16, 32, 64, 128 and 256 cells a side; an amplitude of
	// 0 ends the sum early.
	for (int s = 16; s >= 1 && a != 0; s /= 2) {
		const int n = 256 / s;
		std::vector<std::vector<uint8_t>> g(n + 1, std::vector<uint8_t>(n + 1, 0)); // the lattice holds bytes
		// Only interior points are drawn, (n - 1) squared of them, so the border stays 0. The
		// row-by-row order matters because it decides which draw lands on which point.
		for (int r = 1; r < n; r++) {
			for (int c = 1; c < n; c++) g[r][c] = uint8_t(rngNext() % a);
		}
		for (int i = 0; i < n; i++) {
			for (int k = 0; k < n; k++) {
				for (int j = 0; j < s; j++) {
					for (int l = 0; l < s; l++) {
						const double u = double(j) / s, w = double(l) / s;
						// Rounds down after each of the two interpolations: 100 and 50 at u = 0.25
						// give 87.5, hence 87. Rounding once at the end could differ by one.
						const unsigned e0 = unsigned(std::floor(g[i][k] * (1 - u) + g[i + 1][k] * u)) & 255;
						const unsigned e1 = unsigned(std::floor(g[i][k + 1] * (1 - u) + g[i + 1][k + 1] * u)) & 255;
						uint8_t &cell     = map[i * s + j][k * s + l];
						cell              = uint8_t(cell + unsigned(std::floor(e0 * (1 - w) + e1 * w)));
					}
				}
			}
		}
		// Truncates, so 26 at persistence 0.25 runs 26, 6, 1, 0.
		a = unsigned(float(a) * p);
	}
}

TEST(NoiseTest, MapIsAPureFunctionOfTheSeedAndLeavesTheGeneratorAlone) {
	static noiseMap a, b, c;
	RNGValue = 0;
	generateNoise(0x84407db3u, a);
	EXPECT_EQ(RNGValue, 0u);
	RNGValue = 0xdeadbeefcafef00dULL;
	// Garbage in the target must not show through in the result.
	memset(b, 0x5a, sizeof(b));
	generateNoise(0x84407db3u, b);
	EXPECT_EQ(RNGValue, 0xdeadbeefcafef00dULL);
	EXPECT_EQ(memcmp(a, b, sizeof(a)), 0);
	generateNoise(0x84407db4u, c);
	EXPECT_NE(memcmp(a, c, sizeof(a)), 0);
	EXPECT_EQ(a[0][0], 0);
	EXPECT_EQ(c[0][0], 0);
	// Pinned: the cloud texture of every program and every build.
	EXPECT_EQ(mapHash(a), 0x6ad839a51a21ad95ULL);
}

TEST(NoiseTest, OctavesDrawTheirLatticeRowByRow) {
	struct Case {
		unsigned amplitude;
		float persistence;
		unsigned draws;
		bool adds;
	};
	const Case cases[] = {
	    {142, 0.5f, 15 * 15 + 31 * 31 + 63 * 63 + 127 * 127 + 255 * 255, true},
	    {26, 0.25f, 15 * 15 + 31 * 31 + 63 * 63, true}, // 26, 6, then 1: drawn, adds nothing
	    {1, 0.5f, 15 * 15, false},
	    {0, 0.5f, 0, false},
	    {1000, 1.0f, 15 * 15 + 31 * 31 + 63 * 63 + 127 * 127 + 255 * 255, true}, // never more than five
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.amplitude);
		static noiseMap m;
		memset(m, 0, sizeof(m));
		RNGValue = 0x1234;
		perlin_step(k.amplitude, k.persistence, m);
		const uint64_t after = RNGValue;
		RNGValue             = 0x1234;
		// Replays the expected number of draws from the same state; equal end states show that the
		// step drew just as many.
		for (unsigned i = 0; i < k.draws; i++) rngNext();
		EXPECT_EQ(after, RNGValue);
		bool any = false;
		for (int a = 0; a < 256; a++) {
			for (int b = 0; b < 256; b++) any |= m[a][b] != 0;
		}
		EXPECT_EQ(any, k.adds);
	}
}

TEST(NoiseTest, IntegerInterpolationMatchesTheFloatingPointFormula) {
	struct Case {
		unsigned amplitude;
		float persistence;
		uint64_t state;
		uint8_t start;
	};
	const Case cases[] = {{142, 0.5f, 1, 0}, {26, 0.25f, 0xa39c13f1, 77}, {255, 0.9f, 42, 200}, {300, 0.5f, 7, 3}};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.amplitude);
		static noiseMap got, want;
		// A start value other than 0 shows that octaves are added to the map, wrapping at 256, and
		// do not overwrite it.
		memset(got, k.start, sizeof(got));
		memset(want, k.start, sizeof(want));
		RNGValue = k.state;
		perlin_step(k.amplitude, k.persistence, got);
		RNGValue = k.state;
		referenceStep(k.amplitude, k.persistence, want);
		EXPECT_EQ(memcmp(got, want, sizeof(got)), 0);
	}
}

TEST(NoiseTest, AnEarlierMapLeavesNoTraceInTheNextOne) {
	static noiseMap first, second, big;
	generateNoise(99, first);
	generateNoise(1, big); // fills the whole lattice grid
	generateNoise(99, second);
	EXPECT_EQ(memcmp(first, second, sizeof(first)), 0);
}

} // namespace
