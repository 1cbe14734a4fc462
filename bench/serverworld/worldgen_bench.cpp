// Generation cost: one chungus of each layer class, whole and (the surface and island clusters) in slices
// with the longest slice, the 27 spawn chunguses of start-up, and the resident memory once the spawn area stands.
#include "common/game/animal.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/worldgen.h"
#include "server/sim/worldstartup.h"
#include "common/platform/clock.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {

void freshWorld() {
	worldStartup(0x1234);
}

double residentMiB() {
	long pages = 0, resident = 0;
	FILE *f    = fopen("/proc/self/statm", "r");
	if (f == nullptr) return 0;
	if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
	fclose(f);
	return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Arg: the layer. Every iteration generates a chungus never generated before in this world.
void BM_GenerateLayer(benchmark::State &state) {
	const int layer = int(state.range(0));
	freshWorld();
	int n = 0;
	double chunks = 0;
	for (auto _ : state) {
		if (n == 64 * 64) {
			state.PauseTiming();
			chunks += chunkCount;
			freshWorld();
			n = 0;
			state.ResumeTiming();
		}
		chungus *c = bigchungusGetChungus(128 + n % 64, layer, 128 + n / 64);
		benchmark::DoNotOptimize(c);
		n++;
	}
	state.counters["chunks_per_chungus"] = (chunks + chunkCount) / double(state.iterations());
}
// 0: empty; 1, 2, 3, 7: islands (many mid-sized, few, the largest main islands, the most small ones);
// 12, 16: the sparsest and the densest labyrinth; 17: surface; 18: islands above it; 30: test pattern.
BENCHMARK(BM_GenerateLayer)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(7)
    ->Arg(12)
    ->Arg(16)
    ->Arg(17)
    ->Arg(18)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond);

// A generation of the layer in slices of budgetNs, as streaming runs it: the time per chungus, the longest
// slice and the slices a chungus takes.
void slicedGeneration(benchmark::State &state, int layer, uint64_t budgetNs) {
	freshWorld();
	int n          = 0;
	uint64_t worst = 0, slices = 0;
	for (auto _ : state) {
		if (n == 64 * 64) {
			state.PauseTiming();
			freshWorld();
			n = 0;
			state.ResumeTiming();
		}
		chungus *c = chungusNew(uint8_t(128 + n % 64), uint8_t(layer), uint8_t(128 + n / 64));
		worldgenJobBegin(c);
		for (bool done = false; !done; slices++) {
			const uint64_t t0 = platformMonoNs();
			done              = worldgenJobAdvance(budgetNs);
			worst             = std::max(worst, platformMonoNs() - t0);
		}
		n++;
	}
	state.counters["longest_slice_ms"]    = double(worst) / 1e6;
	state.counters["slices_per_chungus"] = double(slices) / double(state.iterations());
}

// Arg: the budget of a slice in microseconds, 0 for single steps. The surface.
void BM_GenerateSurfaceSliced(benchmark::State &state) { slicedGeneration(state, 17, uint64_t(state.range(0)) * 1000); }
BENCHMARK(BM_GenerateSurfaceSliced)->Arg(0)->Arg(3000)->Unit(benchmark::kMillisecond);

// Args: the layer and the budget of a slice in microseconds, 0 for single steps. Island clusters (the
// layers of BM_GenerateLayer); over many chunguses, so geo clusters and large main islands are among them.
// A budget of a second runs each generation whole.
void BM_GenerateClusterSliced(benchmark::State &state) {
	slicedGeneration(state, int(state.range(0)), uint64_t(state.range(1)) * 1000);
}
BENCHMARK(BM_GenerateClusterSliced)
    ->ArgsProduct({{1, 2, 3, 7, 18}, {0, 3000, 1000000}})
    ->Unit(benchmark::kMillisecond);

void BM_SpawnArea(benchmark::State &state) {
	double before = 0, after = 0;
	for (auto _ : state) {
		state.PauseTiming();
		freshWorld();
		before = residentMiB();
		state.ResumeTiming();
		bigchungusGenSpawn();
		state.PauseTiming();
		after = residentMiB();
		state.ResumeTiming();
	}
	state.counters["chunks"]       = double(chunkCount);
	state.counters["animals"]      = double(animalCount);
	state.counters["rss_MiB"]      = after;
	state.counters["rss_gain_MiB"] = after - before;
}
BENCHMARK(BM_SpawnArea)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
