// Lumil speed: one lambda call in a full root, and reader throughput on a 4 KB text.
#include "common/script/eval.h"
#include "common/script/reader.h"
#include "common/script/root.h"
#include "common/script/value.h"

#include <benchmark/benchmark.h>
#include <string>

// In the full root 75 natives precede λ, which every lookup of λ walks past; the natives not built yet
// are stood in for by as many bindings in front of the root's list.
static constexpr int LATER_NATIVES_BEFORE_LAMBDA = 75 - 8;

// There is no collector here, so the runtime is rebuilt (outside the timing) before its pools fill up.
static void freshRoot() {
	lInit();
	clRoot = lispCommonRoot();
	for (int i = 0; i < LATER_NATIVES_BEFORE_LAMBDA; i++) {
		std::string name = "later-" + std::to_string(i);
		lVal *bind       = lCons(lValSym(name.c_str()), lCons(lValInt(i), nullptr));
		clRoot->data     = lCons(bind, clRoot->data);
	}
}

static void BM_LambdaCall(benchmark::State &state) {
	const char *text = "((λ (a b) b) 1 2)";
	freshRoot();
	lVal *form = lCar(lRead(text));
	for (auto _ : state) {
		if (lValActive > VAL_LAST - 64 || lClosureActive > CLO_LAST - 8) {
			state.PauseTiming();
			freshRoot();
			form = lCar(lRead(text));
			state.ResumeTiming();
		}
		benchmark::DoNotOptimize(lEval(clRoot, form));
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LambdaCall);

static std::string text4k() {
	const char *chunk = "(def item-list (λ (name @body ...rest) \"Registers an item\" (cat name 12 -3.25 #x1F \"s\\n\")))\n"
	                    "'(quote-me #(1 2 3) #t #f #nil) ; a comment line\n";
	std::string t;
	while (t.size() < 4096) t += chunk;
	t.resize(4096);
	return t;
}

static void BM_Reader4K(benchmark::State &state) {
	const std::string text = text4k();
	lInit();
	for (auto _ : state) {
		if (lValActive > VAL_LAST / 2 || lStringActive > STR_LAST - 64) {
			state.PauseTiming();
			lInit();
			state.ResumeTiming();
		}
		benchmark::DoNotOptimize(lRead(text.c_str()));
	}
	state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_Reader4K);
