// Lumil speed in a full root: a lambda call, (+ 1 2), (fib 20) and its time per call, the library's list
// functions over 1,000 elements, start-up of the root and the language library's load alone, collection
// pauses, and reader throughput. Lookups are measured with the root's lookup cache on (1) and off (0).
#include "common/script/eval.h"
#include "common/script/gc.h"
#include "common/script/reader.h"
#include "common/script/root.h"
#include "common/script/value.h"
#include "embedded/lumil_script.h"

#include <benchmark/benchmark.h>
#include <string>

static void freshRoot() {
	lInit();
	clRoot = lispCommonRoot();
	lGCCollect();
}

static lVal *rootForm(const char *text) {
	lVal *form = lCar(lRead(text));
	if (form) form->flags |= LF_ROOT;   // survives the collections between iterations
	lGCCollect();
	return form;
}

// The collector runs between evaluations, never during one: outside the timing, once the pools fill.
static void collectWhenFull(benchmark::State &state, uint32_t room) {
	if (lValActive + room > VAL_LAST || lClosureActive + 64 > CLO_LAST || lStringActive + 64 > STR_LAST) {
		state.PauseTiming();
		lGCCollect();
		state.ResumeTiming();
	}
}

static void evalLoop(benchmark::State &state, const char *setup, const char *text, uint32_t room) {
	optionSymbolCache = state.range(0) != 0;
	freshRoot();
	if (setup) lEval(clRoot, lCar(lRead(setup)));
	lVal *form = rootForm(text);
	for (auto _ : state) {
		collectWhenFull(state, room);
		benchmark::DoNotOptimize(lEval(clRoot, form));
	}
	state.SetItemsProcessed(state.iterations());
	optionSymbolCache = true;
}

static void BM_LambdaCall(benchmark::State &state) { evalLoop(state, nullptr, "((λ (a b) b) 1 2)", 64); }
BENCHMARK(BM_LambdaCall)->Arg(1)->Arg(0);

static void BM_Add(benchmark::State &state) { evalLoop(state, nullptr, "(+ 1 2)", 64); }
BENCHMARK(BM_Add)->Arg(1)->Arg(0);

// (fib 20) makes 21,891 calls; time_per_call is the time of one of them.
static void BM_Fib20(benchmark::State &state) {
	evalLoop(state, "(def fib (λ (n) (cond ((< n 2) n) (#t (+ (fib (- n 1)) (fib (- n 2)))))))", "(fib 20)", 60000);
	state.counters["time_per_call"] =
	    benchmark::Counter(double(state.iterations()) * 21891, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Fib20)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

static const char *LIST_1000 = "(def l1000 (make-list 1000 1))";

static void BM_Reverse1000(benchmark::State &state) { evalLoop(state, LIST_1000, "(reverse l1000)", 30000); }
BENCHMARK(BM_Reverse1000)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

static void BM_Map1000(benchmark::State &state) { evalLoop(state, LIST_1000, "(map ++ l1000)", 30000); }
BENCHMARK(BM_Map1000)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

static void BM_Reduce1000(benchmark::State &state) { evalLoop(state, LIST_1000, "(reduce + l1000 0)", 30000); }
BENCHMARK(BM_Reduce1000)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

static void BM_RootStartup(benchmark::State &state) {
	for (auto _ : state) {
		lInit();
		benchmark::DoNotOptimize(clRoot = lispCommonRoot());
	}
}
BENCHMARK(BM_RootStartup)->Unit(benchmark::kMicrosecond);

// The language library read and evaluated as (begin . forms) into a fresh root that holds the core natives.
static void BM_StdlibLoad(benchmark::State &state) {
	for (auto _ : state) {
		state.PauseTiming();
		lInit();
		clRoot = lispCoreRoot();
		state.ResumeTiming();
		lVal *forms = lRead((const char *)lumil_script_stdlib_lum_data);
		benchmark::DoNotOptimize(lEval(clRoot, lCons(lValSym("begin"), forms)));
	}
}
BENCHMARK(BM_StdlibLoad)->Unit(benchmark::kMicrosecond);

// A collection over a full root with a list bound in it, up to 30,000 live values in all.
static void BM_CollectLive30000(benchmark::State &state) {
	freshRoot();
	lVal *list = nullptr;
	while (lValActive + 2 <= 30000) list = lCons(lValInt((int32_t)lValActive), list);
	lDefineVal(clRoot, "live", list);
	lGCCollect();
	for (auto _ : state) lGCCollect();
	state.counters["live"] = lValActive;
}
BENCHMARK(BM_CollectLive30000)->Unit(benchmark::kMicrosecond);

// The pause a host sees after its evaluations made garbage: a full root and about 15,000 dead values.
static void BM_CollectGarbage(benchmark::State &state) {
	freshRoot();
	lVal *form = rootForm("(make-list 2500 (vec 1 2 3))");
	for (auto _ : state) {
		state.PauseTiming();
		for (int i = 0; i < 2; i++) lEval(clRoot, form);
		state.ResumeTiming();
		lGCCollect();
	}
	state.counters["live"] = lValActive;
}
BENCHMARK(BM_CollectGarbage)->Unit(benchmark::kMicrosecond);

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
