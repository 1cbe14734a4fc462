// The rain's position step over a full store (65,535 drops) in each of its three forms, in ns per drop.
#include "common/game/rain.h"
#include "common/game/weather.h"

#include <benchmark/benchmark.h>

namespace {

void fullStore() {
	rainReset();
	windVel = {0.01f, 0.f, -0.02f};
	for (u32 i = 0; i < RAIN_MAX; i++) rainNew(vec{float(i % 256), 500.f, float(i / 256)});
	rainVelRefresh();
}

template <void (*Loop)()> void BM_RainPosUpdate(benchmark::State &state) {
	fullStore();
	for (auto _ : state) {
		Loop();
		benchmark::DoNotOptimize(glRainDrops[RAIN_MAX - 1].pos.y);
		benchmark::ClobberMemory();
	}
	state.counters["ns/drop"] = benchmark::Counter(double(state.iterations()) * RAIN_MAX,
	                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RainPosUpdate<rainPosUpdatePlain>)->Name("rainPosUpdatePlain");
BENCHMARK(BM_RainPosUpdate<rainPosUpdateSSE>)->Name("rainPosUpdateSSE");
BENCHMARK(BM_RainPosUpdate<rainPosUpdateAVX>)->Name("rainPosUpdateAVX");

}   // namespace
