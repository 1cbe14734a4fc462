// The tick driver: catch-up under the 64-tick cap, backlogs, clocks that stall or go back, the coroutine
// cadence and the order of the passes.
#include "common/game/profiler.h"
#include "common/script/gc.h"
#include "common/script/root.h"
#include "common/script/value.h"
#include "server/sim/tick.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

u64 fakeNow = 0;
u64 fakeClock() { return fakeNow; }

u32 yields     = 0;
u32 collectors = 0;
lVal *countYield(lClosure *, lVal *) {
	yields++;
	return nullptr;
}
void countCollector() { collectors++; }

struct TickTest : ::testing::Test {
	void SetUp() override {
		tickReset();
		updateWorldClock     = fakeClock;
		tickCollectorTrigger = countCollector;
		// Only the order and counts matter here: no pass touches the world.
		for (tickPass &p : tickPassList) p.run = nullptr;
		gameTime   = 0;
		yields     = 0;
		collectors = 0;
	}
	void TearDown() override { tickReset(); }
	// Ticks run by one call at the given clock.
	static u32 ticksAt(u64 now) {
		fakeNow        = now;
		const u32 from = gameTime;
		updateWorld();
		return gameTime - from;
	}
};

TEST_F(TickTest, CatchUpIsCappedAndTheBacklogIsWorkedOffExactly) {
	struct Step {
		u64 now;
		u32 ticks;
	} steps[] = {
	    {100000, 1},              // the first call runs one tick
	    {100000, 0},              // the clock has not moved
	    {100003, 1},              // a tick starts as soon as the clock passes its start
	    {100004, 0},              // ... and covers 4 ms
	    {100004 + 4 * 200, 64},   // a stall of 200 ticks: 64, 64, 64, then the rest
	    {100004 + 4 * 200, 64},
	    {100004 + 4 * 200, 64},
	    {100004 + 4 * 200, 8},
	    {100004 + 4 * 200, 0},
	    {100004 + 4 * 200 + 8, 2},
	};
	for (const Step &s : steps) {
		SCOPED_TRACE(s.now);
		EXPECT_EQ(ticksAt(s.now), s.ticks);
	}
	EXPECT_EQ(gameTime, 1u + 1u + 200u + 2u);
}

u32 betweenCalls = 0;
u32 betweenAtTick[8];
void recordBetween() {
	if (betweenCalls < 8) betweenAtTick[betweenCalls] = gameTime;
	betweenCalls++;
}

// The network pass runs between the ticks of a catch-up, never before the first or after the last, and not
// at all for a call of one tick.
TEST_F(TickTest, TheHookRunsBetweenTheTicksOfACatchUp) {
	tickBetween  = recordBetween;
	betweenCalls = 0;
	EXPECT_EQ(ticksAt(100000), 1u);
	EXPECT_EQ(betweenCalls, 0u);
	EXPECT_EQ(ticksAt(100000 + 4 * 3), 3u);
	ASSERT_EQ(betweenCalls, 2u);
	EXPECT_EQ(betweenAtTick[0], 2u);
	EXPECT_EQ(betweenAtTick[1], 3u);
	betweenCalls = 0;
	EXPECT_EQ(ticksAt(100000 + 4 * 3 + 4 * 70), 64u);   // capped: 63 gaps, none after the last tick
	EXPECT_EQ(betweenCalls, 63u);
}

void slowTick() { fakeNow += 5; }

// Ticks that take 5 ms each: a call returns once it has ticked 16 ms, the rest of the backlog is left to
// later calls, and none of it is lost.
TEST_F(TickTest, ACallStopsAfterItsTimeAndLaterCallsWorkOffTheRest) {
	EXPECT_EQ(ticksAt(100000), 1u);
	tickPassList[0].run = slowTick;
	fakeNow             = 100000 + 4 * 20;   // 20 ticks due
	u32 calls = 0, ticks = 0;
	while (lastUpdate < fakeNow && calls < 100) {
		const u32 from = gameTime;
		updateWorld();
		const u32 n = gameTime - from;
		EXPECT_LE(n, 4u) << calls;
		ticks += n;
		calls++;
		if (ticks >= 20) break;
	}
	EXPECT_GE(ticks, 20u);
	EXPECT_GE(calls, 5u);
}

TEST_F(TickTest, ATickLengthBelowOneNeverSpinsAndAClockThatWentBackNeverStalls) {
	ticksAt(50000);
	msPerTick = 0;   // counts as 1 ms: the call catches up its 10 ms and stops
	EXPECT_EQ(ticksAt(50010), 10u);
	EXPECT_EQ(ticksAt(50010), 0u);
	msPerTick = -7;
	EXPECT_EQ(ticksAt(50011), 1u);

	msPerTick = 4;
	ticksAt(60000);
	while (ticksAt(60000) != 0) {
	}
	// The clock jumps back a minute: ticks go on from the new present instead of waiting for the old one.
	const u32 before = gameTime;
	EXPECT_EQ(ticksAt(0 + 1000), 0u);
	EXPECT_EQ(ticksAt(1004), 1u);
	EXPECT_EQ(ticksAt(1008), 1u);
	EXPECT_EQ(gameTime, before + 2);
	// gameTime wraps like the unsigned counter it is and keeps counting.
	gameTime = 0xFFFFFFFFu;
	EXPECT_EQ(ticksAt(1012), 1u);
	EXPECT_EQ(gameTime, 0u);
}

TEST_F(TickTest, CoroutinesRunEvery500MsWhetherOrNotATickIsDue) {
	lInit();
	clRoot = lispCommonRoot();
	lAddNativeFunc(clRoot, "yield-run", "", "Resumes due coroutines", countYield);   // in place of the library's
	msPerTick = 1000;   // long ticks make calls with no tick due easy to arrange
	struct Step {
		u64 now;
		u32 ticks, yields;
	} steps[] = {
	    {10000, 1, 1}, {10001, 1, 0}, {10600, 0, 1}, {10900, 0, 0}, {11000, 0, 0}, {11100, 1, 1},
	};
	for (const Step &s : steps) {
		SCOPED_TRACE(s.now);
		const u32 y = yields;
		EXPECT_EQ(ticksAt(s.now), s.ticks);
		EXPECT_EQ(yields - y, s.yields);
	}
	// However many ticks one call runs, the coroutines run once.
	msPerTick       = 4;
	const u32 y     = yields;
	EXPECT_EQ(ticksAt(12000 + 4 * 100), 64u);
	EXPECT_EQ(yields - y, 1u);
	EXPECT_EQ(collectors, yields);   // the collector's trigger follows every coroutine run

	// The form survives collections, with values made and dropped in between.
	for (int i = 0; i < 3; i++) {
		for (int k = 0; k < 1000; k++) lValInt(k);
		lGCCollect();
		const u32 before = yields;
		ticksAt(fakeNow + 500);
		EXPECT_EQ(yields - before, 1u);
	}
	clRoot = nullptr;
}

u64 profCount(const std::string &name) {
	u64 n = 0;
	for (u32 i = 1; i < profEntryCount; i++)
		if (profEntryList[i].name && name == profEntryList[i].name) n += profEntryList[i].count;
	return n;
}

std::vector<std::string> order;
u32 timeSeen = 0;
template <u32 N> void recordPass() {
	order.push_back(tickPassList[N].name);
	timeSeen = gameTime;
}
template <u32... N> void installRecorders(std::integer_sequence<u32, N...>) {
	((tickPassList[N].run = recordPass<N>), ...);
}

TEST_F(TickTest, PassesRunInTheirOrderUnderTheirProfilerNamesThenTheClockAdvances) {
	tickReset();
	const std::vector<std::string> names = {
	    "blockMiningUpdateAll", "itemDropUpdateAll", "grenadeUpdateAll", "animalUpdateAll",
	    "projectileUpdateAll",  "animalThinkAll",    "fireUpdateAll",    "animalNeedsAll",
	    "animalCheckBurnAll",   "landscapeUpdateAll", "weatherUpdateAll", "rainUpdateAll",
	    "throwableUpdateAll",
	};
	// Every pass runs.
	const std::vector<std::string> built = {"blockMiningUpdateAll", "itemDropUpdateAll", "grenadeUpdateAll", "animalUpdateAll",
	                                        "projectileUpdateAll", "fireUpdateAll",
	                                        "animalThinkAll", "animalNeedsAll", "animalCheckBurnAll",
	                                        "landscapeUpdateAll", "weatherUpdateAll", "rainUpdateAll",
	                                        "throwableUpdateAll"};
	for (u32 i = 0; i < TICK_PASS_COUNT; i++) {
		EXPECT_EQ(names[i], tickPassList[i].name);
		const bool runs = std::find(built.begin(), built.end(), names[i]) != built.end();
		EXPECT_EQ(tickPassList[i].run != nullptr, runs) << names[i];
		EXPECT_EQ(tickPassList[i].profiled, names[i] != "animalCheckBurnAll") << names[i];
	}

	installRecorders(std::make_integer_sequence<u32, TICK_PASS_COUNT>{});
	tickPassList[2].run = nullptr;   // a gap is skipped in its place
	order.clear();
	gameTime = 41;
	std::vector<u64> before;
	for (const std::string &n : names) before.push_back(profCount(n));
	worldTick();
	std::vector<std::string> expected = names;
	expected.erase(expected.begin() + 2);
	EXPECT_EQ(order, expected);
	EXPECT_EQ(timeSeen, 41u);   // every pass sees the tick's time; it advances after the last one
	EXPECT_EQ(gameTime, 42u);

	// Every profiled pass that ran was counted under its own name; the burn check has no entry.
	for (u32 i = 0; i < names.size(); i++) {
		const u64 expected = names[i] != "animalCheckBurnAll" && names[i] != "grenadeUpdateAll";
		EXPECT_EQ(profCount(names[i]) - before[i], expected) << names[i];
	}
}

}   // namespace
