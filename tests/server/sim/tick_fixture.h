// A fresh, empty server world with the server's being lookups, and chunguses placed in the table
// without generation so that a test sets every block itself.
#pragma once
#include "common/game/animal.h"
#include "common/game/being.h"
#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"
#include "common/game/rng.h"
#include "server/sim/being.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/worldgen.h"
#include "server/sim/worldstartup.h"

#include <gtest/gtest.h>

class ServerWorldTest : public ::testing::Test {
protected:
	void SetUp() override {
		worldStartup(0x1234, false);
		RNGValue           = 0;
	}
	// An empty chungus entered into the table at chungus coordinates, as a loaded one would be.
	static chungus *place(int x, int y, int z) {
		chungus *c = chungusNew(uint8_t(x), uint8_t(y), uint8_t(z));
		world.chungi[x][y][z] = c;
		return c;
	}
	static void set(int x, int y, int z, uint8_t b) {
		chungusSetB(world.chungi[x >> 8][y >> 8][z >> 8], x & 255, y & 255, z & 255, b);
	}
};
