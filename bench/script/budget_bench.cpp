// What the collections before budgeted evaluations cost: a client sending many small evaluations, and one
// sending (make-list 3000 0 #nil) again and again, each followed by the trigger as the server calls it. The
// root holds a live list of the given length besides the language library: 7,100 more values make the
// 10,900 live values of a root with the game library, 20,000 more go past what leaves the value pool's
// allowance free, so that every budgeted evaluation collects first. Collections are counted per evaluation.
// Arguments: collect before budgeted evaluations (1) or not (0), live values added to the root.
#include "common/script/eval.h"
#include "common/script/gc.h"
#include "common/script/root.h"
#include "common/script/value.h"

#include <benchmark/benchmark.h>

// A fresh root with `live` more values bound in it, and a connection's closure below it.
static lClosure *remoteSetup(int64_t live) {
	lInit();
	clRoot          = lispCommonRoot();
	lVal *ballast   = nullptr;
	uint32_t target = lValActive + (uint32_t)live;
	while (lValActive + 2 <= target) ballast = lCons(lValInt(1), ballast);
	lDefineVal(clRoot, "ballast", ballast);
	lClosure *c = lClosureNew(clRoot);
	c->flags |= LF_ROOT;
	lDefineVal(c, "pid", lValInt(0));
	lGCCollect();
	return c;
}

static void remoteLoop(benchmark::State &state, const char *text) {
	optionBudgetCollect = state.range(0) != 0;
	lClosure *c         = remoteSetup(state.range(1));
	uint32_t runs = lGCRuns, failed = 0;
	for (auto _ : state) {
		lVal *r = lEvalTextBudget(c, text);
		failed += r == nullptr;
		lClosureGC();
	}
	state.counters["collections_per_eval"] = double(lGCRuns - runs) / double(state.iterations());
	state.counters["failed"]               = failed;
	optionBudgetCollect                    = true;
}

static void BM_RemoteSmall(benchmark::State &state) { remoteLoop(state, "(+ 1 2)"); }
BENCHMARK(BM_RemoteSmall)->ArgsProduct({{0, 1}, {0, 7100, 20000}});

static void BM_RemoteMakeList3000(benchmark::State &state) { remoteLoop(state, "(make-list 3000 0 #nil)"); }
BENCHMARK(BM_RemoteMakeList3000)->Args({1, 0})->Args({1, 7100})->Unit(benchmark::kMicrosecond);
