// The server's authoritative simulation clock: fixed ticks caught up with the clock (at most 64 a call),
// the simulation passes of one tick in their fixed order, and the script coroutines every 500 ms.
#pragma once
#include "common/game/util.h"
#include "common/game/weather.h"

#include <array>

extern u64 lastUpdate;   // ms up to which ticks have run

// Milliseconds of the simulation clock: platformMonoMs, replaceable by tests. 64 bits, so no wrap
// ever stops the ticks.
extern u64 (*updateWorldClock)();

// One simulation pass of a tick. A pass whose run is null (tests switch passes off this
// way) keeps its place and does nothing. Passes with a name run under a profiler entry of that name.
struct tickPass {
	const char *name;
	bool profiled;
	void (*run)();
};
constexpr u32 TICK_PASS_COUNT = 13;
extern std::array<tickPass, TICK_PASS_COUNT> tickPassList;

// The script collector's trigger, run after every coroutine run: lClosureGC; tests may count it.
extern void (*tickCollectorTrigger)();
// Coroutines the host keeps beside the library's queue (those queued by a connection's text), run right
// after (yield-run) at the same cadence; null: none. Set by the layer that owns connections.
extern void (*tickOwnedCoroutines)();
// Run between two ticks of one updateWorld call; null: nothing. The server reads and answers its clients
// there, so that a call catching up on several ticks never keeps them waiting for all of them.
extern void (*tickBetween)();

// Called by the main loop once per pass: every tick due since lastUpdate, at most 64 and for at most
// 16 ms of its clock, each crediting msPerTick ms (a larger backlog is worked off by later calls); then
// lispEvents.
void updateWorld();
// When updateWorld has work next, in updateWorldClock's milliseconds: its next tick (the first millisecond
// past lastUpdate) or the next coroutine run, whichever is sooner; 0 (at once) before its first call. A
// caller that sleeps until then keeps the ticks on their cadence.
u64 tickNextDueMs();
// One tick: every pass in order, then gameTime += 1.
void worldTick();
// At most every 500 ms: (begin (yield-run)) in the root closure, the owned coroutines, then the collector's
// trigger.
void lispEvents();

// Default clock, tick length and passes, no ticks run yet, coroutine timer at 0.
void tickReset();
