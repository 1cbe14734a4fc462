// A fresh, empty server world for every test, and a hash of a chungus's blocks.
#pragma once
#include "common/game/animal.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/rng.h"
#include "server/world/worldgen.h"
#include "server/sim/worldstartup.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <gtest/gtest.h>

class WorldTest : public ::testing::Test {
protected:
	void SetUp() override {
		worldStartup(0x1234, false);
		RNGValue        = 0;
	}
};

// FNV-1a over every block, chunk by chunk in [cx][cy][cz] order, missing chunks counting as air.
inline uint64_t chungusHash(const chungus *c) {
	static const uint8_t air[4096] = {};
	uint64_t h                     = 0xcbf29ce484222325ULL;
	for (int i = 0; i < 4096; i++) {
		const chunk *ch  = (&c->chunks[0][0][0])[i];
		const uint8_t *p = ch == nullptr ? air : &ch->data[0][0][0];
		for (int j = 0; j < 4096; j++) h = (h ^ p[j]) * 0x100000001b3ULL;
	}
	return h;
}

// FNV-1a over the animals of slots from..animalCount-1 (and below to): type, flags and position bits.
inline uint64_t animalHash(uint32_t from, uint32_t to = UINT32_MAX) {
	uint64_t h = 0xcbf29ce484222325ULL;
	for (uint32_t i = from; i < animalCount && i < to; i++) {
		const animal &a = animalList[i];
		uint32_t bits[3];
		static_assert(sizeof bits == sizeof a.pos);
		memcpy(bits, &a.pos, sizeof bits);
		for (const uint32_t v : {uint32_t(a.type), uint32_t(a.flags), bits[0], bits[1], bits[2]}) {
			h = (h ^ v) * 0x100000001b3ULL;
		}
	}
	return h;
}

// A generation context for a chungus made by hand, as chungusWorldGenLoad would set it up.
inline worldgen worldgenFixture(chungus *c, uint8_t biome = 4) {
	worldgen w    = {};
	w.chungus     = c;
	w.gx          = c->x * 256;
	w.gy          = c->y * 256;
	w.gz          = c->z * 256;
	w.layer       = c->y;
	w.vegetation  = biome;
	w.rockVariety = 64;
	return w;
}

inline int chungusChunkCount(const chungus *c) {
	int n = 0;
	for (int i = 0; i < 4096; i++) n += (&c->chunks[0][0][0])[i] != nullptr;
	return n;
}
