// Block lookups of the client world store, random and coherent, and the store's resident cost.
#include "client/game/world.h"
#include "common/game/rng.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

long residentBytes() {
	FILE *f = fopen("/proc/self/statm", "r");
	if (!f) return -1;
	long size = 0, rss = 0;
	const int n = fscanf(f, "%ld %ld", &size, &rss);
	fclose(f);
	return n == 2 ? rss * sysconf(_SC_PAGESIZE) : -1;
}

// Resident growth of start-up: the being-list entry pool, the world table and both pools.
void BM_StoreStartupResident(benchmark::State &state) {
	long grown = 0;
	for (auto _ : state) {
		const long before = residentBytes();
		beingListEntryInit();
		worldInit();
		grown = residentBytes() - before;
	}
	state.counters["resident_KiB"] = (double)grown / 1024.0;
}
// Registered first: it must see the store before anything is written into it.
BENCHMARK(BM_StoreStartupResident)->Iterations(1);

// A 512 x 64 x 512 block slab of 4 chunguses, every chunk present and every block set.
constexpr int SLAB_X = 512, SLAB_Y = 64, SLAB_Z = 512;
constexpr int BASE_X = 32768, BASE_Y = 8192, BASE_Z = 32768;

void buildSlab() {
	static bool built = false;
	if (built) return;
	built = true;
	beingListEntryInit();
	worldInit();
	for (int cx = 0; cx < SLAB_X / 256; cx++) {
		for (int cz = 0; cz < SLAB_Z / 256; cz++) {
			const int x = (BASE_X >> 8) + cx, y = BASE_Y >> 8, z = (BASE_Z >> 8) + cz;
			world[x][y][z] = chungusNew((u8)x, (u8)y, (u8)z);
		}
	}
	for (int x = 0; x < SLAB_X; x++)
		for (int y = 0; y < SLAB_Y; y++)
			for (int z = 0; z < SLAB_Z; z++) worldSetB(BASE_X + x, BASE_Y + y, BASE_Z + z, (u8)(1 + (x ^ y ^ z) % 22));
}

// Each iteration reads a batch of 4096 blocks; "per_get" is the time of one lookup.
constexpr int BATCH = 4096;

void reportPerGet(benchmark::State &state) {
	state.counters["per_get"] = benchmark::Counter((double)state.iterations() * BATCH,
	                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WorldGetBRandom(benchmark::State &state) {
	buildSlab();
	std::vector<int> xs(1 << 16), ys(1 << 16), zs(1 << 16);
	RNGValue = 1;
	for (size_t i = 0; i < xs.size(); i++) {
		xs[i] = BASE_X + (int)(rngNext() % SLAB_X);
		ys[i] = BASE_Y + (int)(rngNext() % SLAB_Y);
		zs[i] = BASE_Z + (int)(rngNext() % SLAB_Z);
	}
	size_t i = 0;
	for (auto _ : state) {
		u32 sum = 0;
		for (int n = 0; n < BATCH; n++, i = (i + 1) & 0xFFFF) sum += worldGetB(xs[i], ys[i], zs[i]);
		benchmark::DoNotOptimize(sum);
	}
	reportPerGet(state);
}
BENCHMARK(BM_WorldGetBRandom);

// Neighbouring blocks in storage order (z fastest), as probes around one body and the mesher read them.
void BM_WorldGetBCoherent(benchmark::State &state) {
	buildSlab();
	int x = 0, y = 0;
	for (auto _ : state) {
		u32 sum = 0;
		for (int k = 0; k < BATCH / SLAB_Z; k++) {
			for (int z = 0; z < SLAB_Z; z++) sum += worldGetB(BASE_X + x, BASE_Y + y, BASE_Z + z);
			if (++y == SLAB_Y) {
				y = 0;
				if (++x == SLAB_X) x = 0;
			}
		}
		benchmark::DoNotOptimize(sum);
	}
	reportPerGet(state);
}
BENCHMARK(BM_WorldGetBCoherent);

}   // namespace
