// The server's tick driver and its passes.
#include "server/sim/tick.h"

#include "common/game/profiler.h"
#include "common/platform/clock.h"
#include "common/script/eval.h"
#include "common/script/gc.h"
#include "common/script/reader.h"
#include "common/script/root.h"
#include "server/sim/animal.h"
#include "server/sim/animalbehave.h"
#include "server/sim/fire.h"
#include "server/sim/grenade.h"
#include "server/sim/itemdrop.h"
#include "server/sim/landscape.h"
#include "server/sim/mining.h"
#include "server/sim/projectile.h"
#include "server/sim/rain.h"
#include "server/sim/throwable.h"
#include "server/sim/weathersync.h"

#include <array>

u64 lastUpdate               = 0;
u64 (*updateWorldClock)()    = platformMonoMs;
void (*tickCollectorTrigger)() = lClosureGC;
void (*tickOwnedCoroutines)()  = nullptr;
void (*tickBetween)()          = nullptr;

static constexpr u32 TICK_BUDGET       = 64;
// A call that has ticked this long returns, its backlog left to the next calls: the main loop streams the
// world between them, which a long catch-up would otherwise starve.
static constexpr u64 TICK_CALL_MS      = 16;
static constexpr u64 TICK_COROUTINE_MS = 500;   // coroutines run at most this often
static bool tickStarted                = false;
static u64 lastTicks                   = 0;   // ms of the last coroutine run
static lVal *expr                      = nullptr;

// The passes in their order.
static constexpr std::array<tickPass, TICK_PASS_COUNT> tickPassDefaults = {{
	{"blockMiningUpdateAll", true, blockMiningUpdateAll},
	{"itemDropUpdateAll", true, itemDropUpdateAll},
	{"grenadeUpdateAll", true, grenadeUpdateAll},
	{"animalUpdateAll", true, animalUpdateAll},
	{"projectileUpdateAll", true, projectileUpdateAll},
	{"animalThinkAll", true, animalThinkAll},
	{"fireUpdateAll", true, fireUpdateAll},
	{"animalNeedsAll", true, animalNeedsAll},
	{"animalCheckBurnAll", false, animalCheckBurnAll},
	{"landscapeUpdateAll", true, landscapeUpdateAll},
	{"weatherUpdateAll", true, weatherUpdateAll},
	{"rainUpdateAll", true, rainUpdateAll},
	{"throwableUpdateAll", true, throwableUpdateAll},
}};
std::array<tickPass, TICK_PASS_COUNT> tickPassList = tickPassDefaults;

static u32 passProf[TICK_PASS_COUNT];   // profiler index per pass, 0 until first used

void tickReset() {
	tickPassList     = tickPassDefaults;
	updateWorldClock = platformMonoMs;
	msPerTick        = 4;
	lastUpdate       = 0;
	tickStarted      = false;
	lastTicks        = 0;
	landscapeCounter = 0;
	animalPassesReset();
	animalThinkReset();
	fireUpdateCounter = 0;
	expr             = nullptr;   // a fresh script state (tests) no longer holds it
	tickCollectorTrigger = lClosureGC;
	tickBetween          = nullptr;
}

void worldTick() {
	for (u32 i = 0; i < TICK_PASS_COUNT; i++) {
		const tickPass &p = tickPassList[i];
		if (p.run == nullptr) continue;
		if (!p.profiled) {
			p.run();
			continue;
		}
		if (passProf[i] == 0) passProf[i] = profGetIndex(tickPassDefaults[i].name);
		profStart(passProf[i]);
		p.run();
		profStop(passProf[i]);
	}
	gameTime++;
}

void updateWorld() {
	const u64 now = updateWorldClock();
	u64 step      = msPerTick < 1 ? 1 : (u64)msPerTick;
	if (!tickStarted) {
		tickStarted = true;
		lastUpdate  = now >= step ? now - step : 0;   // the first call runs one tick
	}
	// Ticks start when the clock passes them, so lastUpdate runs at most one tick ahead. Further ahead the
	// clock went back (or the tick got shorter); waiting for it would hold gameTime: resume from the present.
	if (lastUpdate >= now + step) lastUpdate = now;
	for (u32 budget = TICK_BUDGET; budget > 0 && lastUpdate < now; budget--) {
		worldTick();
		step = msPerTick < 1 ? 1 : (u64)msPerTick;   // a change takes effect from this tick on
		lastUpdate += step;
		if (budget == 1 || lastUpdate >= now) break;
		if (updateWorldClock() >= now + TICK_CALL_MS) break;
		if (tickBetween != nullptr) tickBetween();
	}
	lispEvents();
}

u64 tickNextDueMs() {
	if (!tickStarted) return 0;
	const u64 tick       = lastUpdate + 1;   // updateWorld ticks while lastUpdate is below the clock
	const u64 coroutines = lastTicks + TICK_COROUTINE_MS;
	return tick < coroutines ? tick : coroutines;
}

// (begin (yield-run)), built once and kept from the collector.
static lVal *lispEventsExpr() {
	if (expr != nullptr) return expr;
	lVal *forms = lRead("(yield-run)");
	lVal *begin = lValSym("begin");
	if (forms == nullptr || begin == nullptr) return nullptr;
	expr = lCons(begin, forms);
	if (expr != nullptr) expr->flags |= LF_ROOT;
	return expr;
}

void lispEvents() {
	static const u32 pi = profGetIndex("lispEvents");
	profStart(pi);
	const u64 now = updateWorldClock();
	if (now < lastTicks) lastTicks = now;   // a clock that went back never holds the coroutines
	if (lastTicks + TICK_COROUTINE_MS <= now) {
		lastTicks = now;
		if (clRoot != nullptr) {
			lVal *e = lispEventsExpr();
			if (e != nullptr) lEval(clRoot, e);
			if (tickOwnedCoroutines != nullptr) tickOwnedCoroutines();
		}
		if (tickCollectorTrigger != nullptr) tickCollectorTrigger();
	}
	profStop(pi);
}
