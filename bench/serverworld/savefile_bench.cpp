// Chungus file speed: save and load of an untouched, a typical surface and a fully changed chungus.
// Reports the file size, files/s and MB/s of decoded records.
#include "common/game/animal.h"
#include "common/game/being.h"
#include "common/game/entity.h"
#include "common/game/util.h"
#include "server/sim/itemdrop.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chungusfile.h"
#include "server/world/chunk.h"
#include "server/world/savefile.h"
#include "server/world/worldgen.h"
#include "server/sim/worldstartup.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Kind { UNTOUCHED, SURFACE, FULL };

// One chungus of the given kind in a fresh world inside a temporary data folder; returns its record bytes.
size_t benchWorld(Kind kind, chungus **out) {
	static std::string dir;
	if (dir.empty()) {
		char tmpl[] = "/tmp/skyvara-bench-XXXXXX";
		if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) abort();
		dir = tmpl;
		mkdir("save", 0755);
		mkdir("save/bench", 0755);
		strcpy(optionSavegame, "bench");
		atexit([] {
			if (chdir("/") == 0) rmDirR(dir.c_str());
		});
	}
	worldStartup(0x1234);
	size_t chunks = 0;
	chungus *c    = nullptr;
	if (kind == SURFACE) {
		// The generated surface layer with every generated chunk marked as edited: a well-played area.
		c = bigchungusGetChungus(128, 17, 128);
		for (int i = 0; i < 4096; i++) {
			chunk *ch = (&c->chunks[0][0][0])[i];
			if (ch != nullptr) {
				ch->pristine = false;
				chunks++;
			}
		}
	} else {
		c                         = chungusNew(100, 0, 100);
		world.chungi[100][0][100] = c;
		if (kind == FULL) {
			uint32_t x = 1;
			for (int i = 0; i < 4096; i++) {
				chunk *ch = chungusChunkForWrite(c, i >> 8, (i >> 4) & 15, i & 15);
				for (int j = 0; j < 4096; j++) {
					x                            = x * 1664525u + 1013904223u;
					(&ch->data[0][0][0])[j] = (uint8_t)((x >> 28) < 3 ? (x >> 20) : 0);   // mostly air, some noise
				}
				ch->pristine = false;
			}
			chunks = 4096;
		}
	}
	*out = c;
	return chunks * 4100 + (size_t)animalUsedCount * 48;
}

void benchSave(benchmark::State &state) {
	chungus *c       = nullptr;
	const size_t raw = benchWorld((Kind)state.range(0), &c);
	for (auto _ : state) benchmark::DoNotOptimize(chungusSave(c));
	char path[64];
	chungusFilePath(path, sizeof path, c);
	struct stat st;
	stat(path, &st);
	state.counters["fileBytes"] = (double)st.st_size;
	state.counters["files/s"]   = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
	state.SetBytesProcessed((int64_t)(raw * state.iterations()));
}

void benchLoad(benchmark::State &state) {
	chungus *c       = nullptr;
	const size_t raw = benchWorld((Kind)state.range(0), &c);
	chungusSave(c);
	for (auto _ : state) benchmark::DoNotOptimize(chungusLoad(c));
	state.counters["files/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
	state.SetBytesProcessed((int64_t)(raw * state.iterations()));
}

BENCHMARK(benchSave)->Arg(UNTOUCHED)->Arg(SURFACE)->Arg(FULL)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(benchLoad)->Arg(UNTOUCHED)->Arg(SURFACE)->Arg(FULL)->Unit(benchmark::kMicrosecond)->UseRealTime();

}   // namespace
