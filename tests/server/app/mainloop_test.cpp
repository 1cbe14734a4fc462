// The main loop's schedule under an injected clock: step order, the subscription, animal-priority and
// player-save timers, the singleplayer rule and the one-pass profiling run.
#include "server/app/mainloop.h"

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
	const std::vector<std::string> want = {"sub", "free", "autosave", "player1", "net", "world", "net"};
	EXPECT_EQ(f.log, want);
	EXPECT_EQ(f.stamped, 5u);
	// Later passes keep the order with the timers not due: the autosave keeps its own period.
	f.log.clear();
	mainLoopPass(&m, s, 6);
	EXPECT_EQ(f.log, (std::vector<std::string>{"free", "autosave", "net", "world", "net"}));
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
	EXPECT_EQ(f.log, (std::vector<std::string>{"sub", "free", "autosave", "net", "world", "net"}));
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

} // namespace
