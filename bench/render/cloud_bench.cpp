// The cloud pass per frame: the world walk's generation of one part and the pass that uploads it and draws
// all 32 (GL calls that do nothing): every texel clouded (at the largest view distance the scratch fills) and
// the real texture at the start-up threshold.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/render/noopgl.h"
#include "client/game/player.h"
#include "client/game/world.h"
#include "client/render/cloud.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "common/game/character.h"
#include "common/game/noise.h"
#include "common/game/weather.h"

namespace {

void cloudFrames(benchmark::State &state, bool full, float distance) {
	installNoopGL();
	worldInit();
	cloudsReset();
	setRenderDistance(distance);
	if (full) memset(cloudTex, 255, sizeof(noiseMap));
	else generateNoise(0x84407db3, cloudTex);
	cloudDensityMin = full ? 128 : 154;
	skyBrightness   = 1.f;
	cloudsCalcColors();
	static character me{};
	me.pos = {128 * 256 + 128.5f, 16 * 256 + 40.f, 128 * 256 + 128.5f};   // just above a cloud layer
	me.zoom = 1.f;
	player  = &me;
	u64 points = 0, frames = 0, worst = 0;
	for (auto _ : state) {
		cloudsWalk(me.pos);
		const u64 n = CLOUD_POINT_MAX - parts[cloudFrame & 31].start;
		points += n;
		worst = n > worst ? n : worst;
		frames++;
		cloudsRender();
	}
	state.counters["points/frame"] = (double)points / (double)frames;
	state.counters["most points"]  = (double)worst;
	player = nullptr;
}

void BM_CloudFrameAllClouded(benchmark::State &state) { cloudFrames(state, true, 384); }
void BM_CloudFrameAllCloudedFarView(benchmark::State &state) { cloudFrames(state, true, 512); }
void BM_CloudFrameNoiseTexture(benchmark::State &state) { cloudFrames(state, false, 384); }
BENCHMARK(BM_CloudFrameAllClouded)->Unit(benchmark::kMicrosecond)->Iterations(320);
BENCHMARK(BM_CloudFrameAllCloudedFarView)->Unit(benchmark::kMicrosecond)->Iterations(320);
BENCHMARK(BM_CloudFrameNoiseTexture)->Unit(benchmark::kMicrosecond)->Iterations(320);

}   // namespace
