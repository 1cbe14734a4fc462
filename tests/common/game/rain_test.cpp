// The shared rain store: the three position loops agree to the bit, the arrays suit the AVX loop, a full
// store replaces a live drop, and the cell pass removes and splashes drops over a small fake world.
#include "common/game/rain.h"
#include "common/game/rng.h"
#include "common/game/util.h"
#include "common/game/weather.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct RainTest : testing::Test {
	void SetUp() override {
		rainReset();
		weatherReset();
		RNGValue = 7;
	}
};

// Drops with varied positions, velocities and sizes under a side wind: every lane of the vector loops
// carries a different value.
void fill(u32 n) {
	windVel = {0.013f, 0.f, -0.021f};
	for (u32 i = 0; i < n; i++) rainNew(vec{float(i % 97) * 1.37f, 300.f + float(i % 13), float(i % 31) * 0.71f});
	for (u32 i = 0; i < n; i++) {
		rainDrops[i].vel.x += rngFloat() * 0.01f;
		rainDrops[i].vel.y -= rngFloat() * 0.05f;
		rainDrops[i].sizeChange -= rngFloat();
	}
}

TEST_F(RainTest, TheThreeLoopsGiveBitIdenticalDrops) {
	using loop = void (*)();
	const loop forms[3] = {rainPosUpdatePlain, rainPosUpdateSSE, rainPosUpdateAVX};
	for (u32 n : {1u, 2u, 3u, 4u, 5u, 1001u, RAIN_MAX}) {
		SCOPED_TRACE(n);
		std::vector<rainDrop> pos[3];
		std::vector<rainDropVel> vel[3];
		for (int f = 0; f < 3; f++) {
			rainReset();
			RNGValue = 7;
			fill(n);
			rainVelRefresh();
			for (int t = 0; t < 40; t++) forms[f]();
			pos[f].assign(glRainDrops, glRainDrops + n);
			vel[f].assign(rainDrops, rainDrops + n);
		}
		for (int f = 1; f < 3; f++) {
			EXPECT_EQ(memcmp(pos[0].data(), pos[f].data(), n * sizeof(rainDrop)), 0) << "form " << f + 1;
			EXPECT_EQ(memcmp(vel[0].data(), vel[f].data(), n * sizeof(rainDropVel)), 0) << "form " << f + 1;
		}
	}
	// The step through the selector moves the drops the same way.
	for (int want : {1, 2, 3}) {
		rainReset();
		RNGValue = 7;
		fill(9);
		asmRoutineSupport = want;
		rainPosStep();
		rainDrop one[9];
		memcpy(one, glRainDrops, sizeof one);
		rainReset();
		RNGValue = 7;
		fill(9);
		rainVelRefresh();
		rainPosUpdatePlain();
		EXPECT_EQ(memcmp(one, glRainDrops, sizeof one), 0) << want;
	}
	asmRoutineSupport = 0;
}

TEST_F(RainTest, TheArraysAreAlignedForTheAvxLoop) {
	EXPECT_EQ(reinterpret_cast<uintptr_t>(glRainDrops) % 32, 0u);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(rainDrops) % 32, 0u);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(rainVel) % 32, 0u);
}

TEST_F(RainTest, ANewDropTakesTheWindAndAFullStoreReplacesALiveOne) {
	windVel = {0.5f, 9.f, -0.25f};
	rainNew(vec{1, 2, 3});
	ASSERT_EQ(rainCount, 1u);
	EXPECT_EQ(glRainDrops[0].size, 256.f);
	EXPECT_EQ(rainDrops[0].vel.x, 0.5f);
	EXPECT_EQ(rainDrops[0].vel.y, -0.1f);
	EXPECT_EQ(rainDrops[0].vel.z, -0.25f);
	EXPECT_EQ(rainDrops[0].sizeChange, -0.1f);
	EXPECT_EQ(rainCoords[0], 0u);

	for (u32 i = 1; i < RAIN_MAX; i++) rainNew(vec{float(i), 0, 0});
	ASSERT_EQ(rainCount, RAIN_MAX);
	// Seeds whose next draw has bits 16..31 at 65,535 and elsewhere: the slot is always a live one.
	u64 edge = 0;
	while (((edge * 1103515245ull + 12345ull) & 0xFFFF) != 0xFFFF) edge++;
	for (u64 seed : {u64(7), edge}) {
		SCOPED_TRACE(seed);
		RNGValue       = seed;
		const u32 slot = (rngNext() >> 16) % RAIN_MAX;
		RNGValue       = seed;
		rainCoords[slot] = 99;
		rainNew(vec{-5, -6, -7});
		EXPECT_EQ(rainCount, RAIN_MAX);
		EXPECT_LT(slot, RAIN_MAX);
		EXPECT_EQ(glRainDrops[slot].pos.x, -5.f);
		EXPECT_EQ(rainCoords[slot], 0u);
		EXPECT_EQ(glRainDrops[RAIN_MAX].pos.x, 0.f);   // the slot past the live ones stays unused
	}
	EXPECT_EQ(glRainDrops[0].pos.x, -5.f);   // the edge seed's 65,535 wraps to the first drop
}

// A fake world: column x 10 is solid, chunguses with x of 2 or more (blocks 512 up) are not in memory.
std::vector<vec> splashes;
std::vector<int> asked;
struct FakeWorld {
	static bool loaded(int x, int, int) { return x < 512; }
	static bool solid(int x, int y, int z) {
		asked.push_back(x);
		return x == 10 && y == 0 && z == 0;
	}
	static void splash(vec p, int, int, int) { splashes.push_back(p); }
};

TEST_F(RainTest, TheCellPassRemovesDropsThatLeftTheAir) {
	struct Row {
		const char *what;
		vec pos;
		float size;
		bool expires, kept, splashed;
	} rows[] = {
	    {"air", {5.5f, 0.5f, 0.5f}, 10, true, true, false},
	    {"block", {10.5f, 0.5f, 0.5f}, 10, true, false, true},
	    {"unloaded", {600.f, 0.5f, 0.5f}, 10, true, false, false},
	    {"outside", {-0.5f, 0.5f, 0.5f}, 10, true, false, false},
	    {"far outside", {70000.f, 0.5f, 0.5f}, 10, true, false, false},
	    {"not a number", {NAN, 0.5f, 0.5f}, 10, true, false, false},
	    {"below 0, client", {5.5f, -0.1f, 0.5f}, 10, true, false, false},
	    {"shrunk, client", {5.5f, 3.f, 0.5f}, -0.1f, true, false, false},
	    {"shrunk, server", {5.5f, 3.f, 0.5f}, -0.1f, false, true, false},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		rainReset();
		splashes.clear();
		rainNew(vec{1.5f, 1.5f, 1.5f});   // a drop that stays, so removals move it
		rainNew(r.pos);
		glRainDrops[1].size = r.size;
		const rainWorld w   = {r.expires, FakeWorld::loaded, FakeWorld::solid, FakeWorld::splash};
		rainCellPass(w);
		EXPECT_EQ(rainCount, r.kept ? 2u : 1u);
		EXPECT_EQ(glRainDrops[0].pos.x, 1.5f);
		ASSERT_EQ(splashes.size(), r.splashed ? 1u : 0u);
		if (r.splashed) {
			EXPECT_EQ(splashes[0].x, 10.5f);
		}
	}
}

TEST_F(RainTest, TheCellPassAsksOnlyForCellsThatChanged) {
	const rainWorld w = {true, FakeWorld::loaded, FakeWorld::solid, FakeWorld::splash};
	rainNew(vec{5.5f, 7.5f, 3.5f});
	asked.clear();
	rainCellPass(w);
	ASSERT_EQ(asked.size(), 1u);
	EXPECT_EQ(rainCoords[0], u64(5) | u64(7) << 16 | u64(3) << 32);
	glRainDrops[0].pos.y = 7.9f;   // same cell
	rainCellPass(w);
	EXPECT_EQ(asked.size(), 1u);
	glRainDrops[0].pos.y = 6.9f;
	rainCellPass(w);
	EXPECT_EQ(asked.size(), 2u);
	EXPECT_EQ(rainCount, 1u);
}

}   // namespace
