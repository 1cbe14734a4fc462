// CPU time of one server tick with every projectile slot live (8,192 straight shots in the air) and
// 1,000 fires burning on a stone slab; the median and 99th percentile per tick as counters (µs).
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/projectile.h"
#include "common/game/rng.h"
#include "common/platform/clock.h"
#include "server/sim/fire.h"
#include "server/sim/projectile.h"
#include "server/sim/tick.h"
#include "server/sim/worldstartup.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int CX = 100, CY = 40, CZ = 100;   // a 4 x 1 x 4 block of empty chunguses, placed by hand

void violenceWorld() {
	worldStartup(0x1234, false);
	blockTypeInit();
	tickReset();
	RNGValue = 1;
	for (int x = 0; x < 4; x++)
		for (int z = 0; z < 4; z++) {
			chungus *c                        = chungusNew(uint8_t(CX + x), uint8_t(CY), uint8_t(CZ + z));
			world.chungi[CX + x][CY][CZ + z] = c;
		}
	// The slab the fires sit on.
	for (int i = 0; i < 1000; i++) {
		const int x = CX * 256 + 100 + i % 40, y = CY * 256 + 10, z = CZ * 256 + 100 + i / 40;
		bigchungusSetB(x, y, z, BLOCK_STONE);
		fireNew(u16(x), u16(y), u16(z), 1000);
	}
}

// Every slot live, spread over the chunguses high above the slab, each with a long time to live.
void projectilesEverywhere() {
	for (u32 i = 0; i < PROJECTILE_MAX; i++) {
		projectile &p = projectileList[i];
		const float x = float(CX * 256) + 8.f + float(i % 128) * 7.5f;
		const float z = float(CZ * 256) + 8.f + float((i / 128) % 64) * 16.f;
		p             = projectile{vec{x, float(CY * 256 + 240), z}, vec{0.01f, 0.f, -0.01f}, 0, 0, PROJ_BLASTER, 30000};
	}
}

void BM_TickWithProjectilesAndFires(benchmark::State &state) {
	violenceWorld();
	projectilesEverywhere();
	std::vector<double> us;
	us.reserve(1 << 16);
	u32 n = 0;
	for (auto _ : state) {
		if (++n % 256 == 0) {   // before they fall into the slab or their fires change too much
			state.PauseTiming();
			projectilesEverywhere();
			for (u32 i = 0; i < fireCount; i++) fireList[i].strength = 1000;
			state.ResumeTiming();
		}
		const u64 t0 = platformMonoNs();
		worldTick();
		us.push_back(double(platformMonoNs() - t0) / 1000.0);
	}
	std::sort(us.begin(), us.end());
	state.counters["p50_us"]   = us[us.size() / 2];
	state.counters["p99_us"]   = us[std::min(us.size() - 1, us.size() * 99 / 100)];
	state.counters["fires"]    = fireCount;
	state.counters["budget_us"] = 4000;
}
BENCHMARK(BM_TickWithProjectilesAndFires)->Unit(benchmark::kMicrosecond);


}   // namespace
