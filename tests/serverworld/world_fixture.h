// A fresh, empty server world for every test, and a hash of a chungus's blocks.
#pragma once
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/rng.h"
#include "server/world/worldgen.h"

#include <cstdint>
#include <gtest/gtest.h>

class WorldTest : public ::testing::Test {
protected:
	void SetUp() override {
		chunkInit();
		chungusInit();
		bigchungusInit();
		optionWorldSeed = 0x1234;
		freeTime        = 0;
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

inline int chungusChunkCount(const chungus *c) {
	int n = 0;
	for (int i = 0; i < 4096; i++) n += (&c->chunks[0][0][0])[i] != nullptr;
	return n;
}
