// CPU time of one server tick with a full animal pool against the 4 ms a tick may take: median and 99th
// percentile in µs. Once with 4,096 bunnies, werebunnies and guardians in a walled yard above the generated
// spawn island (everything stays in the caches), once as on a loaded server: the animals scattered over a
// few hundred chunguses across the world table, in slot order unrelated to place, with 64 MiB of other
// memory touched between ticks as streaming does.
#include "common/game/animal.h"
#include "common/game/rng.h"
#include "common/platform/clock.h"
#include "server/sim/animal.h"
#include "server/sim/tick.h"
#include "server/sim/worldstartup.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <string_view>
#include <vector>

namespace {

void BM_TickWith4096Animals(benchmark::State &state) {
	static bool made = false;
	if (!made) {
		made = true;
		worldStartup(0x1234);
		bigchungusGenSpawn();
		RNGValue = 7;
		// A walled stone yard of 196 x 196 blocks above the spawn island keeps them on the ground, one animal
		// every 3 blocks each way (16 to a chunk).
		const int bx = world.spawn[0] - 98, by = world.spawn[1] + 20, bz = world.spawn[2] - 98;
		for (int x = 0; x < 196; x++)
			for (int z = 0; z < 196; z++) {
				bigchungusSetB(bx + x, by, bz + z, 3);
				if (x == 0 || z == 0 || x == 195 || z == 195)
					for (int y = 1; y <= 3; y++) bigchungusSetB(bx + x, by + y, bz + z, 3);
			}
		const float sx = float(world.spawn[0]), sy = float(by) + 1.5f, sz = float(world.spawn[2]);
		for (u32 i = 0; i < ANIMAL_MAX; i++) {
			const u32 type = i % 16 == 0 ? ANIMAL_GUARDIAN : i % 8 == 0 ? ANIMAL_WEREBUNNY : ANIMAL_BUNNY;
			animalNew(vec{sx + float(i % 64) * 3.f - 95.5f, sy, sz + float(i / 64) * 3.f - 95.5f}, type, -1);
		}
	}
	tickReset();
	std::vector<double> us;
	us.reserve(1 << 16);
	for (auto _ : state) {
		const u64 t0 = platformMonoNs();
		worldTick();
		us.push_back(double(platformMonoNs() - t0) / 1000.0);
	}
	std::sort(us.begin(), us.end());
	state.counters["p50_us"]    = us[us.size() / 2];
	state.counters["p99_us"]    = us[std::min(us.size() - 1, us.size() * 99 / 100)];
	state.counters["budget_us"] = 4000;
	state.counters["animals"]   = double(animalUsedCount);
}
BENCHMARK(BM_TickWith4096Animals)->Unit(benchmark::kMicrosecond)->Iterations(5000);

// 256 chunguses at random places of the table (x, z 64..191, y 1..4), each with a stone floor over x, z
// 0..254 of its layer 100, a wall round the part inside 8..247 and a few random stones on the floor to hop
// over; 16 animals on each, in slots shuffled against their chunguses.
void scatteredWorld() {
	worldStartup(0x1234);
	RNGValue = 11;
	constexpr u32 CHUNGI = 256;
	std::vector<chungus *> made;
	while (made.size() < CHUNGI) {
		const u32 r = rngNext();
		const int x = 64 + int(r & 127), y = 1 + int((r >> 7) & 3), z = 64 + int((r >> 9) & 127);
		if (world.chungi[x][y][z] != nullptr) continue;
		chungus *c            = chungusNew(u8(x), u8(y), u8(z));
		world.chungi[x][y][z] = c;
		chungusBoxF(c, 0, 100, 0, 255, 1, 255, 3);
		for (int k = 8; k < 248; k++) {
			chungusBoxF(c, k, 101, 8, 1, 3, 1, 3);
			chungusBoxF(c, k, 101, 247, 1, 3, 1, 3);
			chungusBoxF(c, 8, 101, k, 1, 3, 1, 3);
			chungusBoxF(c, 247, 101, k, 1, 3, 1, 3);
		}
		for (int k = 0; k < 64; k++) {
			const u32 q = rngNext();
			chungusSetB(c, 9 + int(q % 238), 101, 9 + int((q >> 8) % 238), 3);
		}
		made.push_back(c);
	}
	std::vector<u32> order(ANIMAL_MAX);
	for (u32 i = 0; i < ANIMAL_MAX; i++) order[i] = i;
	for (u32 i = ANIMAL_MAX - 1; i > 0; i--) std::swap(order[i], order[rngNext() % (i + 1)]);
	for (u32 i = 0; i < ANIMAL_MAX; i++) {
		const chungus *c = made[order[i] % CHUNGI];
		const u32 q      = rngNext();
		const float x = float(c->x * 256 + 12 + int(q % 232)) + 0.5f, z = float(c->z * 256 + 12 + int((q >> 8) % 232)) + 0.5f;
		const u32 type = i % 16 == 0 ? ANIMAL_GUARDIAN : i % 8 == 0 ? ANIMAL_WEREBUNNY : ANIMAL_BUNNY;
		animalNew(vec{x, float(c->y * 256 + 101) + 0.5f, z}, type, -1);
	}
}

// Writes a line of every 64 bytes of 64 MiB, pushing the world out of the caches.
void flushCaches() {
	static std::vector<u8> other(64u << 20);
	static u8 round = 0;
	round++;
	for (size_t i = 0; i < other.size(); i += 64) other[i] = round;
	benchmark::DoNotOptimize(other.data());
}

void BM_TickWith4096ScatteredAnimals(benchmark::State &state) {
	static bool made = false;
	if (!made) {
		made = true;
		scatteredWorld();
	}
	tickReset();
	u32 animalPass = 0;
	while (std::string_view(tickPassList[animalPass].name) != "animalUpdateAll") animalPass++;
	std::vector<double> us, animalUs;
	us.reserve(1 << 16);
	animalUs.reserve(1 << 16);
	for (auto _ : state) {
		flushCaches();
		const u64 t0 = platformMonoNs();
		u64 ta = 0;
		for (u32 i = 0; i < TICK_PASS_COUNT; i++) {
			if (tickPassList[i].run == nullptr) continue;
			const u64 p0 = platformMonoNs();
			tickPassList[i].run();
			if (i == animalPass) ta = platformMonoNs() - p0;
		}
		gameTime++;
		us.push_back(double(platformMonoNs() - t0) / 1000.0);
		animalUs.push_back(double(ta) / 1000.0);
	}
	std::sort(us.begin(), us.end());
	std::sort(animalUs.begin(), animalUs.end());
	state.counters["p50_us"]        = us[us.size() / 2];
	state.counters["p99_us"]        = us[std::min(us.size() - 1, us.size() * 99 / 100)];
	state.counters["animal_p50_us"] = animalUs[animalUs.size() / 2];
	state.counters["animal_p99_us"] = animalUs[std::min(animalUs.size() - 1, animalUs.size() * 99 / 100)];
	state.counters["budget_us"]     = 4000;
	state.counters["animals"]       = double(animalUsedCount);
}
BENCHMARK(BM_TickWith4096ScatteredAnimals)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}   // namespace
