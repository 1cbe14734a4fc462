// CPU time of one server tick with a full animal pool (4,096 bunnies, werebunnies and guardians spread
// in a walled yard above the generated spawn island) against the 4 ms a tick may take: median and 99th percentile in µs.
#include "common/game/animal.h"
#include "common/game/rng.h"
#include "common/platform/clock.h"
#include "server/sim/animal.h"
#include "server/sim/tick.h"
#include "server/sim/worldstartup.h"
#include "server/world/bigchungus.h"

#include <algorithm>
#include <benchmark/benchmark.h>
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

}   // namespace
