// Value noise over 256 × 256 byte maps: the world's noise maps, the layer-17 surface detail and the cloud
// density texture all come from it. Depends only on the shared random generator.
#pragma once
#include <cstdint>

using noiseMap = uint8_t[256][256];

extern noiseMap cloudTex; // cloud density, made once at start-up with generateNoise(0x84407db3, cloudTex)

// Clears map and fills it from seed with five octaves (amplitude 142, persistence 0.5). RNGValue is given
// back as it was, so the map is a pure function of the seed.
void generateNoise(uint32_t seed, noiseMap map);

// Adds up to five octaves of bilinear value noise (cells 16, 8, 4, 2, 1; each octave's amplitude the
// previous one times persistence, ending at 0) into map, drawing from RNGValue and leaving it advanced.
// The lattice is zero along all four borders. An amplitude of 0 adds and draws nothing.
void perlin_step(unsigned amplitude, float persistence, noiseMap map);
