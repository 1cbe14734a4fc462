// The main loop's schedule under an injected clock: step order, the subscription, animal-priority and
// player-save timers, the singleplayer rule, the one-pass profiling run, and the deadline the loop waits
// for between passes.
#include "server/app/mainloop.h"

#include "common/script/root.h"
#include "server/sim/tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A recording world: which slots play, which can be saved, and every step called.
struct Fake {
	uint32_t clients = 0;
	uint32_t playing = 0;   // bit per slot
	uint32_t savable = 0;
	uint32_t tick    = 4;
	std::vector<std::string> log;
	uint64_t stamped = 0;
};
Fake *fake;

mainLoopSteps fakeSteps() {
	mainLoopSteps s;
	s.clientCount      = [] { return fake->clients; };
	s.slotPlaying      = [](uint32_t c) { return (fake->playing >> c & 1) != 0; };
	s.slotSavable      = [](uint32_t c) { return (fake->savable >> c & 1) != 0; };
	s.msPerTick        = [] { return fake->tick; };
	s.stampTime        = [](uint64_t now) { fake->stamped = now; };
	s.subscriptions    = [] { fake->log.push_back("sub"); };
	s.freeOldChungi    = [] { fake->log.push_back("free"); };
	s.animalPriorities = [](uint32_t c) { fake->log.push_back("animal" + std::to_string(c)); };
	s.autosave         = [] { fake->log.push_back("autosave"); };
	s.playerSave       = [](uint32_t c) { fake->log.push_back("player" + std::to_string(c)); };
	s.handleEvents     = [] { fake->log.push_back("net"); };
	s.updateWorld      = [] { fake->log.push_back("world"); };
	s.generateAhead    = [] { fake->log.push_back("ahead"); };
	return s;
}

struct MainLoopTest : ::testing::Test {
	Fake f;
	mainLoopState m;
	mainLoopSteps s = fakeSteps();
	void SetUp() override { fake = &f; }
	// Runs passes at the given times and returns the log entries that start with prefix.
	std::vector<std::string> run(const std::vector<uint64_t> &times, const std::string &prefix) {
		std::vector<std::string> out;
		for (uint64_t t : times) {
			f.log.clear();
			mainLoopPass(&m, s, t);
			for (const std::string &e : f.log)
				if (e.rfind(prefix, 0) == 0) out.push_back(std::to_string(t) + ":" + e);
		}
		return out;
	}
};

TEST_F(MainLoopTest, FirstPassRunsEveryStepInOrder) {
	f.clients = 2;
	f.playing = f.savable = 3;
	EXPECT_FALSE(mainLoopPass(&m, s, 5));
	const std::vector<std::string> want = {"sub", "free", "autosave", "player1", "net", "world", "ahead", "net"};
	EXPECT_EQ(f.log, want);
	EXPECT_EQ(f.stamped, 5u);
	// Later passes keep the order with the timers not due: the autosave keeps its own period.
	f.log.clear();
	mainLoopPass(&m, s, 6);
	EXPECT_EQ(f.log, (std::vector<std::string>{"free", "autosave", "net", "world", "ahead", "net"}));
	EXPECT_EQ(f.stamped, 6u);
}

TEST_F(MainLoopTest, SubscriptionsOncePerSecond) {
	const auto got = run({0, 500, 999, 1000, 1999, 2500, 2600, 3499, 3500}, "sub");
	EXPECT_EQ(got, (std::vector<std::string>{"0:sub", "1000:sub", "2500:sub", "3500:sub"}));
}

std::vector<uint64_t> every10(uint64_t to) {
	std::vector<uint64_t> t;
	for (uint64_t x = 0; x <= to; x += 10) t.push_back(x);
	return t;
}

TEST_F(MainLoopTest, AnimalPrioritiesSkipSlotsThatDoNotPlay) {
	// Players in slots 0 and 5 only: each 512 ms period runs one of them; the other slots leave the timer
	// due and are passed over one per pass, so the walk of the 32 slots shows in the times.
	f.clients = 6;
	f.playing = 1u << 0 | 1u << 5;
	EXPECT_EQ(run(every10(2400), "animal"),
	          (std::vector<std::string>{"560:animal5", "1290:animal0", "1580:animal5", "2310:animal0"}));
}

TEST_F(MainLoopTest, AnimalPeriodFollowsTheTickLength) {
	f.clients = 32;
	f.playing = 0xFFFFFFFFu;
	f.tick    = 1;   // 128 ms
	EXPECT_EQ(run({0, 100, 127, 128, 200, 256, 300, 384}, "animal"),
	          (std::vector<std::string>{"128:animal1", "256:animal2", "384:animal3"}));
}

TEST_F(MainLoopTest, PlayerSavesTakeTurns) {
	f.clients = 3;
	f.savable = 1u << 0 | 1u << 2;
	EXPECT_EQ(run({0, 2047, 2048, 3000, 4096, 6144, 8192, 10240}, "player"),
	          (std::vector<std::string>{"2048:player2", "4096:player0", "8192:player2", "10240:player0"}));
	// With nobody connected the turn still passes and nothing is written.
	f.clients = 0;
	EXPECT_TRUE(run({20000, 30000}, "player").empty());
}

TEST_F(MainLoopTest, SingleplayerQuitsAloneAfterASecond) {
	m.singleplayer = true;
	// Nobody ever joins: quits on the first pass more than a second after the first empty one.
	EXPECT_FALSE(mainLoopPass(&m, s, 100));
	EXPECT_FALSE(mainLoopPass(&m, s, 1100));
	EXPECT_TRUE(mainLoopPass(&m, s, 1101));

	// A client for ten minutes: quits on the first pass after it leaves.
	mainLoopState m2;
	m2.singleplayer = true;
	EXPECT_FALSE(mainLoopPass(&m2, s, 0));
	f.clients = 1;
	for (uint64_t t = 500; t < 600000; t += 50000) EXPECT_FALSE(mainLoopPass(&m2, s, t));
	f.clients = 0;
	EXPECT_TRUE(mainLoopPass(&m2, s, 600000));

	// Without the option nobody being there changes nothing.
	mainLoopState m3;
	EXPECT_FALSE(mainLoopPass(&m3, s, 0));
	EXPECT_FALSE(mainLoopPass(&m3, s, 5000));
}

TEST_F(MainLoopTest, ProfilingRunMakesOneWholePass) {
	m.profileWG = true;
	EXPECT_TRUE(mainLoopPass(&m, s, 0));
	EXPECT_EQ(f.log, (std::vector<std::string>{"sub", "free", "autosave", "net", "world", "ahead", "net"}));
}

TEST_F(MainLoopTest, RunStopsAtTheTopOnceQuitIsSet) {
	m.profileWG = true;
	quit        = 0;
	mainLoopRun(&m, s);
	EXPECT_EQ(quit, 1);
	EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "world"), 1);
	quit = 1;   // already set: not a single pass
	f.log.clear();
	mainLoopRun(&m, s);
	EXPECT_TRUE(f.log.empty());
	quit = 0;
}


// Between passes the loop waits until its next deadline: the timers of the pass read as times, and the
// simulation's next tick or coroutine run.
struct MainLoopDueTest : MainLoopTest {
	uint64_t simDue = UINT64_MAX;
	static MainLoopDueTest *self;
	void SetUp() override {
		MainLoopTest::SetUp();
		self       = this;
		s.simDueMs = [] { return self->simDue; };
	}
	// Drives the loop by its own deadlines from start until the clock passes end, as a wait that always
	// times out would; returns the log entries with prefix, stamped with their pass times.
	std::vector<std::string> driveByDeadlines(uint64_t start, uint64_t end, const std::string &prefix, bool *quitSeen = nullptr) {
		std::vector<std::string> out;
		// Bounded, so that a deadline that stops moving fails the test instead of hanging it.
		int passes = 0;
		for (uint64_t t = start; t <= end; passes++) {
			if (passes == 100000) {
				ADD_FAILURE() << "the deadline stopped moving at " << t;
				break;
			}
			f.log.clear();
			const bool q = mainLoopPass(&m, s, t);
			for (const std::string &e : f.log)
				if (e.rfind(prefix, 0) == 0) out.push_back(std::to_string(t) + ":" + e);
			if (q) {
				if (quitSeen) *quitSeen = true;
				out.push_back(std::to_string(t) + ":quit");
				break;
			}
			const uint64_t next = mainLoopNextDueMs(&m, s, t);
			EXPECT_GE(next, t);
			EXPECT_LE(next, t + MAINLOOP_WAIT_MAX_MS);
			t = next;
		}
		return out;
	}
};
MainLoopDueTest *MainLoopDueTest::self = nullptr;

TEST_F(MainLoopDueTest, WaitEndsByTheNextTimer) {
	mainLoopPass(&m, s, 0);   // subscriptions at 0, player files at 0
	struct row {
		uint64_t now, due;
	};
	for (const row &r : std::vector<row>{{0, 100}, {950, 1000}, {999, 1000}, {1000, 1000}, {1500, 1000}}) {
		SCOPED_TRACE(r.now);
		EXPECT_EQ(mainLoopNextDueMs(&m, s, r.now), std::max(r.now, r.due));
	}
	mainLoopPass(&m, s, 1000);   // subscriptions again; the player-file turn stays at 2048
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 1990), 2000u);
	mainLoopPass(&m, s, 2000);
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 2030), 2048u);
}

TEST_F(MainLoopDueTest, APendingTickBoundsTheWait) {
	f.clients = 1;   // somebody is connected: every tick on its time
	mainLoopPass(&m, s, 0);
	simDue = 4;
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 1), 4u);
	simDue = 1;   // due already: no wait at all
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 3), 3u);
	simDue = 0;   // before the simulation's first call
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 3), 3u);
	simDue = 5000;   // a far coroutine run leaves the loop's own timers in charge
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 990), 1000u);
	// Without the step only the loop's timers count.
	s.simDueMs = nullptr;
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 980), 1000u);
}

TEST_F(MainLoopDueTest, AnEmptyServerRunsItsTicksInBatches) {
	// Nobody connected: the tick's deadline is put off, and the tick catches up on waking.
	mainLoopPass(&m, s, 0);
	simDue = 5;
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 5), 5u + MAINLOOP_EMPTY_BATCH_MS);
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 5 + MAINLOOP_EMPTY_BATCH_MS), 5u + MAINLOOP_EMPTY_BATCH_MS);
	// Never more than 32 ticks at once, far inside the 64 one call runs.
	f.tick = 1;
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 4), 5u + 32);
	// A backlog (a long pass) is worked off without waiting.
	f.tick = 4;
	simDue = 1;
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 500), 500u);
	// The first connection brings back the cadence.
	f.clients = 1;
	simDue    = 505;
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 503), 505u);
}

TEST_F(MainLoopDueTest, BeforeTheFirstPassNothingWaits) {
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 7), 7u);
}

TEST_F(MainLoopDueTest, AnimalTimerCountsOnlyWhileSomebodyPlays) {
	// Nobody plays: the due timer would walk the empty slots forever, so it sets no deadline.
	f.clients = 3;
	mainLoopPass(&m, s, 0);
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 600), 700u);
	// A player: due at once, and every pass walks one slot until it meets the player.
	f.playing = 1u << 2;
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 600), 600u);
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 400), 500u);   // not due yet: the cap
	EXPECT_EQ(mainLoopNextDueMs(&m, s, 480), 512u);
}

TEST_F(MainLoopDueTest, DeadlinesKeepTheTimersOnTheirPeriods) {
	// The schedule of AnimalPrioritiesSkipSlotsThatDoNotPlay, passed only when something is due: the
	// periods land on their exact times, and the empty slots are walked in consecutive passes.
	f.clients = 6;
	f.playing = 1u << 0 | 1u << 5;
	EXPECT_EQ(driveByDeadlines(0, 2100, "animal"),
	          (std::vector<std::string>{"512:animal5", "1024:animal0", "1536:animal5", "2048:animal0"}));
	f.savable = 1u << 0 | 1u << 5;
	const mainLoopState fresh;
	m = fresh;
	EXPECT_EQ(driveByDeadlines(0, 10300, "player"), (std::vector<std::string>{"8192:player5", "10240:player0"}));
	m = fresh;
	EXPECT_EQ(driveByDeadlines(0, 3100, "sub"), (std::vector<std::string>{"0:sub", "1000:sub", "2000:sub", "3000:sub"}));
}

TEST_F(MainLoopDueTest, SingleplayerCheckIsADeadline) {
	m.singleplayer = true;
	bool quitSeen  = false;
	// Nobody joins: the pass right after the second is over quits, not one later.
	const auto got = driveByDeadlines(100, 5000, "quit", &quitSeen);
	EXPECT_TRUE(quitSeen);
	EXPECT_EQ(got, std::vector<std::string>{"1101:quit"});
	// With a client there it is no deadline.
	mainLoopState m2;
	m2.singleplayer = true;
	mainLoopPass(&m2, s, 0);
	f.clients = 1;
	EXPECT_EQ(mainLoopNextDueMs(&m2, s, 950), 1000u);
	// It leaves long after the start: due at once.
	f.clients = 0;
	EXPECT_EQ(mainLoopNextDueMs(&m2, s, 60000), 60000u);
}

TEST_F(MainLoopDueTest, IdleWaitsUntilTheDeadline) {
	static std::vector<uint64_t> waits;
	waits.clear();
	s.wait = [](uint64_t until) { waits.push_back(until); };
	f.clients = 1;
	simDue    = 4;
	mainLoopPass(&m, s, 0);
	mainLoopIdle(&m, s, 1);
	simDue = 900;
	mainLoopIdle(&m, s, 850);
	EXPECT_EQ(waits, (std::vector<uint64_t>{4, 900}));
}

TEST_F(MainLoopDueTest, RunWaitsBetweenPassesAndStopsAtQuit) {
	static int waited;
	waited = 0;
	s.wait = [](uint64_t) {
		if (++waited == 3) quit = 1;
	};
	quit = 0;
	mainLoopRun(&m, s);
	EXPECT_EQ(waited, 3);
	EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "world"), 3);
	// A pass that asks to quit is not followed by a wait.
	mainLoopState m2;
	m2.profileWG = true;
	quit         = 0;
	waited       = 0;
	mainLoopRun(&m2, s);
	EXPECT_EQ(waited, 0);
	quit = 0;
}

// The simulation's deadline that bounds the wait: a caller woken at it always finds a tick to run, and
// ticks woken that way keep their cadence; the coroutines bound it when the ticks are far apart.
struct TickDueTest : ::testing::Test {
	static inline uint64_t now = 0;
	lClosure *root            = nullptr;
	void SetUp() override {
		tickReset();
		updateWorldClock     = [] { return now; };
		tickCollectorTrigger = nullptr;
		for (tickPass &p : tickPassList) p.run = nullptr;
		root   = clRoot;
		clRoot = nullptr;   // no script: only the coroutine timer counts
	}
	void TearDown() override {
		clRoot = root;
		tickReset();
	}
	static uint32_t ticksAt(uint64_t t) {
		now                 = t;
		const uint32_t from = gameTime;
		updateWorld();
		return gameTime - from;
	}
};

TEST_F(TickDueTest, WakingAtTheDeadlineFindsATick) {
	EXPECT_EQ(tickNextDueMs(), 0u);   // before the first call: at once
	EXPECT_EQ(ticksAt(1000), 1u);
	std::vector<uint64_t> when;
	for (int i = 0; i < 5; i++) {
		const uint64_t due = tickNextDueMs();
		EXPECT_EQ(ticksAt(due - 1), 0u) << due;   // a millisecond early there is nothing to do
		EXPECT_EQ(ticksAt(due), 1u) << due;
		when.push_back(due);
	}
	EXPECT_EQ(when, (std::vector<uint64_t>{1001, 1005, 1009, 1013, 1017}));
	// A backlog larger than one call's cap is due at once.
	EXPECT_EQ(ticksAt(2000), 64u);
	EXPECT_LE(tickNextDueMs(), 2000u);
}

TEST_F(TickDueTest, CoroutinesBoundLongTicks) {
	msPerTick = 2000;
	EXPECT_EQ(ticksAt(1000), 1u);   // the first tick credits 2000 ms; the coroutines run at 1000
	EXPECT_EQ(tickNextDueMs(), 1500u);
	EXPECT_EQ(ticksAt(1500), 0u);   // the coroutines again, no tick
	EXPECT_EQ(tickNextDueMs(), 2000u);
	EXPECT_EQ(ticksAt(2000), 0u);
	EXPECT_EQ(tickNextDueMs(), 2001u);   // now the tick comes first
	EXPECT_EQ(ticksAt(2001), 1u);
}

} // namespace
