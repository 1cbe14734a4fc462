// The particle work of a frame at full pools (65,536 particles and 16,384 smoke particles): the tick step in
// each of its three forms, the pass that uploads and draws both pools (GL calls that do nothing), and a
// 60 Hz frame of both (about four 4 ms ticks). Also the longest beam a message can ask for.
#include <benchmark/benchmark.h>

#include "bench/render/noopgl.h"
#include "client/game/fx.h"
#include "client/game/particle.h"
#include "client/render/matrix.h"
#include "client/render/particledraw.h"
#include "client/render/shader.h"
#include "common/game/rng.h"
#include "common/platform/cpu.h"

namespace {

// Both pools full of particles that outlive the benchmark, so every tick does the full work.
void fillPools() {
	particleReset();
	for (u32 i = 0; i < PARTICLE_MAX; i++)
		newParticleV(vecNew(rngFloat() * 512, rngFloat() * 64, rngFloat() * 512), vecNew(1e-3f, 1e-3f, 1e-3f), 64.f,
		             -1e-4f, 0xFF44AAFF, 1 << 30);
	for (u32 i = 0; i < SPARTICLE_MAX; i++)
		newSparticleV(vecNew(rngFloat() * 512, rngFloat() * 64, rngFloat() * 512), vecZero(), 0.1f, 1e-4f,
		              0x00303030, 1 << 30);
}

bool formAvailable(int form) {
	return form == 1 || (form == 2 && platformCpuHasSSE()) || (form == 3 && platformCpuHasAVX());
}

void BM_ParticleTick(benchmark::State &state) {
	const int form = (int)state.range(0);
	if (!formAvailable(form)) {
		state.SkipWithError("form not supported by this processor");
		return;
	}
	fillPools();
	asmRoutineSupport = form;
	for (auto _ : state) {
		particleUpdate();
		benchmark::ClobberMemory();
	}
	state.SetLabel(form == 1 ? "portable" : form == 2 ? "SSE" : "AVX");
	state.SetItemsProcessed(state.iterations() * (PARTICLE_MAX + SPARTICLE_MAX));
}
BENCHMARK(BM_ParticleTick)->Arg(1)->Arg(2)->Arg(3);

void setUpDraw() {
	installNoopGL();
	shaderInit();
	particleInit();
	matIdentity(matView);
	matIdentity(matProjection);
}

void BM_ParticleDraw(benchmark::State &state) {
	setUpDraw();
	fillPools();
	for (auto _ : state) particleDraw();
	shaderFreeAll();
}
BENCHMARK(BM_ParticleDraw);

// What a 60 Hz frame spends on particles: four ticks in the form the processor chooses, then the pass.
void BM_ParticleFrame(benchmark::State &state) {
	setUpDraw();
	fillPools();
	asmRoutineSupport = 0;
	for (auto _ : state) {
		for (int t = 0; t < 4; t++) particleUpdate();
		particleDraw();
		benchmark::ClobberMemory();
	}
	state.SetLabel(asmRoutineSupport == 3 ? "AVX" : asmRoutineSupport == 2 ? "SSE" : "portable");
	shaderFreeAll();
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMicrosecond);

// A beam 8,191 blocks long at size 0.25: 512 steps of 1,024 particles through a full pool.
void BM_BeamBlasterLong(benchmark::State &state) {
	fillPools();
	for (auto _ : state) fxBeamBlaster(vecNew(0, 100, 0), vecNew(8191, 100, 0), 0.25f, 8.f);
	state.SetItemsProcessed(state.iterations() * 512 * 1024);
}
BENCHMARK(BM_BeamBlasterLong)->Unit(benchmark::kMillisecond);

}   // namespace
