// CPU time of one server tick over the generated spawn area, against the 4 ms a tick may take: the mean
// from the framework and the median and 99th percentile per tick as counters (µs).
#include "common/game/being.h"
#include "common/platform/clock.h"
#include "server/core/being.h"
#include "server/core/tick.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/worldgen.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

void spawnWorld() {
	static bool made = false;
	if (made) return;
	made = true;
	chunkInit();
	chungusInit();
	bigchungusInit();
	beingListEntryInit();
	beingServerSetLookups();
	optionWorldSeed = 0x1234;
	bigchungusGenNoiseMaps();
	bigchungusGenSpawn();
}

void reportPercentiles(benchmark::State &state, std::vector<double> &us) {
	if (us.empty()) return;
	std::sort(us.begin(), us.end());
	state.counters["p50_us"]    = us[us.size() / 2];
	state.counters["p99_us"]    = us[std::min(us.size() - 1, us.size() * 99 / 100)];
	state.counters["budget_us"] = 4000;
}

void BM_WorldTick(benchmark::State &state) {
	spawnWorld();
	tickReset();
	std::vector<double> us;
	us.reserve(1 << 16);
	for (auto _ : state) {
		const u64 t0 = platformMonoNs();
		worldTick();
		us.push_back(double(platformMonoNs() - t0) / 1000.0);
	}
	reportPercentiles(state, us);
}
BENCHMARK(BM_WorldTick)->Unit(benchmark::kMicrosecond);

}   // namespace
