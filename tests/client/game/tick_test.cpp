// The client tick: catch-up with the clock, the held wait for world data, 64-bit time, the coroutine
// cadence, the held controls turned into actions, the overlay fade and a player walking in a frame loop.
#include "client/game/tick.h"

#include "tests/support/sim_fixture.h"

#include <cmath>

namespace {

using simfix::FLOOR_Y;
using simfix::SimWorld;

using ClientTick = SimWorld;

int yieldRuns, collectorChecks, primaries, secondaries, tertiaries, toggles;

void countServices() {
	yieldRuns = collectorChecks = primaries = secondaries = tertiaries = toggles = 0;
	tickServices.yieldRun       = [] { yieldRuns++; };
	tickServices.collectorCheck = [] { collectorChecks++; };
	tickServices.primary        = [] { primaries++; };
	tickServices.secondary      = [] { secondaries++; };
	tickServices.tertiary       = [] { tertiaries++; };
	tickServices.toggleThrowAim = [] { toggles++; };
}

// One frame at the given clock; returns the ticks it ran.
u32 frame(u64 at) {
	simfix::now    = at;
	const u32 before = gameTime;
	worldUpdate();
	return gameTime - before;
}

TEST_F(ClientTick, TenMillisecondFramesAlternateTwoAndThreeTicks) {
	// Also across the point where a 32-bit millisecond clock would wrap: the ticks go on.
	for (u64 start : {(u64)1000000, ((u64)1 << 32) - 25}) {
		tickReset();
		tickClock         = simfix::clock;
		playerChunkActive = 1;
		EXPECT_EQ(frame(start), 0u);   // the first frame only starts the clock
		EXPECT_EQ(lastTick, start);
		std::vector<u32> got;
		for (int i = 1; i <= 8; i++) got.push_back(frame(start + 10 * i));
		const std::vector<u32> want = {3, 2, 3, 2, 3, 2, 3, 2};
		EXPECT_EQ(got, want) << start;
		EXPECT_EQ(lastTick, start + 80);
	}
	// A new tick length applies from the next tick.
	msPerTick = 8;
	EXPECT_EQ(frame(((u64)1 << 32) - 25 + 160), 10u);
}

TEST_F(ClientTick, NoCatchUpAfterTheWorldArrives) {
	countServices();
	character *c = standingPlayer();
	chng->requestTime = simfix::now;   // requested, not yet arrived
	u64 t = simfix::now;
	for (int i = 0; i < 300; i++) {   // three seconds of waiting
		t += 10;
		simfix::now = t;
		playerChunkActiveUpdate(c->pos);
		EXPECT_EQ(frame(t), 0u);
	}
	EXPECT_EQ(playerChunkActive, 0);
	EXPECT_EQ(lastTick, t);
	chng->requestTime = 0;   // "setChungusLoaded"
	playerChunkActiveUpdate(c->pos);
	EXPECT_EQ(playerChunkActive, 1);
	EXPECT_EQ(frame(t + 10), 3u);
	EXPECT_EQ(collectorChecks, 3);
}

TEST_F(ClientTick, WhereThePlayerChunkCountsAsActive) {
	struct Case {
		vec pos;
		u8 before, want;
	} cases[] = {
		{{1000, 11, 1000}, 0, 1},       // loaded chungus
		{{5000, 11, 5000}, 1, 1},       // no chungus there: keeps its value
		{{5000, 11, 5000}, 0, 0},
		{{-5, 11, 1000}, 0, 1},         // outside the world: always
		{{1000, 40000, 1000}, 0, 1},
		{{1000, -0.5f, 1000}, 0, 1},
		{{NAN, 11, 1000}, 0, 1},
		{{1e30f, 11, 1000}, 0, 1},
	};
	for (const Case &k : cases) {
		playerChunkActive = k.before;
		playerChunkActiveUpdate(k.pos);
		EXPECT_EQ(playerChunkActive, k.want) << k.pos.x << "," << k.pos.y;
	}
	chng->requestTime = 5;
	playerChunkActiveUpdate({1000, 11, 1000});
	EXPECT_EQ(playerChunkActive, 0);
}

TEST_F(ClientTick, CoroutinesAtMostEvery100Ms) {
	countServices();
	playerChunkActive = 1;
	u64 t = simfix::now;
	frame(t);
	for (int i = 0; i < 100; i++) frame(t += 10);   // one second of 10 ms frames
	EXPECT_EQ(yieldRuns, 10);
	EXPECT_EQ(collectorChecks, 250);   // the collector is asked every tick
	yieldRuns = 0;
	EXPECT_EQ(frame(t += 1000), 250u);   // one frame after a stall: many ticks, one run
	EXPECT_EQ(yieldRuns, 1);
	// A clock that reads earlier than the last run restarts the wait from there.
	yieldRuns   = 0;
	simfix::now = 500;
	worldTick();
	EXPECT_EQ(yieldRuns, 0);
	simfix::now = 599;
	worldTick();
	EXPECT_EQ(yieldRuns, 0);
	simfix::now = 600;
	worldTick();
	EXPECT_EQ(yieldRuns, 1);
}

TEST_F(ClientTick, HeldControlsBecomeActions) {
	countServices();
	character *c = standingPlayer();
	int fakeGameScreen, fakeTextInput;
	struct Case {
		const char *what;
		u8 inventory;
		bool gameFocused;
		void (*hold)();
		int *counter;
		bool want;
	} cases[] = {
		{"key 10", 0, true, [] { keysPressed[10] = 1; }, &primaries, true},
		{"key 10 unfocused", 0, false, [] { keysPressed[10] = 1; }, &primaries, false},
		{"key 10 in inventory", 1, true, [] { keysPressed[10] = 1; }, &primaries, false},
		{"mouse 0 captured", 0, false, [] { mouseHidden = 1, mouseButtonsPressed[0] = 1; }, &primaries, true},
		{"mouse 0 free", 0, true, [] { mouseButtonsPressed[0] = 1; }, &primaries, false},
		{"right trigger", 0, false, [] { gamepadRightTrigger = 0.6f; }, &primaries, true},
		{"right trigger light", 0, true, [] { gamepadRightTrigger = 0.5f; }, &primaries, false},
		{"touch 2", 0, false, [] { touchzonesPressed[2] = 1; }, &primaries, true},
		{"touch 2 crafting", 2, false, [] { touchzonesPressed[2] = 1; }, &primaries, false},
		{"key 11", 0, true, [] { keysPressed[11] = 1; }, &secondaries, true},
		{"mouse 2 captured", 0, true, [] { mouseHidden = 1, mouseButtonsPressed[2] = 1; }, &secondaries, true},
		{"left trigger", 0, false, [] { gamepadLeftTrigger = 0.9f; }, &secondaries, true},
		{"touch 3", 0, false, [] { touchzonesPressed[3] = 1; }, &secondaries, true},
		{"key 11 in inventory", 1, true, [] { keysPressed[11] = 1; }, &secondaries, false},
		{"key 7", 0, true, [] { keysPressed[7] = 1; }, &tertiaries, true},
		{"button 1", 0, false, [] { gamepadButtons[1] = 1; }, &tertiaries, true},
		{"key 6", 0, true, [] { keysPressed[6] = 1; }, &toggles, true},
		{"button 3", 0, false, [] { gamepadButtons[3] = 1; }, &toggles, true},
		{"button 3 in inventory", 1, false, [] { gamepadButtons[3] = 1; }, &toggles, false},
	};
	for (const Case &k : cases) {
		controlsReset();
		countServices();
		widgetGameScreen = (widget *)&fakeGameScreen;
		widgetFocused    = k.gameFocused ? widgetGameScreen : (widget *)&fakeTextInput;
		inventoryOpen    = k.inventory;
		c->miningTarget[0] = 4, c->miningTarget[1] = 5, c->miningTarget[2] = 6;
		k.hold();
		worldTick();
		EXPECT_EQ(*k.counter, k.want ? 1 : 0) << k.what;
		EXPECT_EQ(primaries + secondaries + tertiaries + toggles, k.want ? 1 : 0) << k.what;
		// Without primary input the mining target is dropped, except while a screen is open.
		const bool keeps = k.inventory != 0 || (k.counter == &primaries && k.want);
		EXPECT_EQ(c->miningTarget[0], keeps ? 4 : -1) << k.what;
	}
}

TEST_F(ClientTick, OverlayFades) {
	playerChunkActive = 1;
	u64 t = simfix::now;
	frame(t);
	nextOverlayColorAnimNew = 0xA03020F0;
	nextOverlayColorAnimDur = 1;
	frame(t += 10);
	EXPECT_EQ(overlayColorAnimDst, 0xA03020F0u);
	EXPECT_EQ(overlayColorAnimSrc, 0u);
	EXPECT_EQ(overlayColorAnimStart, t);
	EXPECT_EQ(overlayColorAnimEnd, t + 1);
	EXPECT_EQ(nextOverlayColorAnimDur, 0u);   // consumed
	frame(t += 10);   // back to transparent over 300 ms
	EXPECT_EQ(overlayColorAnimSrc, 0xA03020F0u);
	EXPECT_EQ(overlayColorAnimDst, 0u);
	EXPECT_EQ(overlayColorAnimEnd, t + 300);
	frame(t += 10);   // same target: the running fade is kept
	EXPECT_EQ(overlayColorAnimEnd, t - 10 + 300);
}

TEST_F(ClientTick, PlayerWalksForTwoSeconds) {
	// Another player's character, a free slot and an unspawned one share the pass with the own player.
	character *other = characterNew();
	other->pos       = {995.5f, FLOOR_Y + 1.99f, 995.5f};
	character *c     = standingPlayer(991.5f, 1000.5f);
	character *freed = characterNew();
	freed->mesh      = nullptr;
	freed->pos       = {900, 100, 900};
	c->gvel          = {0.05f, 0, 0};   // east, at walking speed
	playerChunkActive = 1;
	u64 t = simfix::now;
	frame(t);
	u32 ticks = 0;
	for (int i = 0; i < 200; i++) ticks += frame(t += 10);
	EXPECT_EQ(ticks, 500u);
	EXPECT_EQ(gameTime, 500u);
	const float walked = c->pos.x - 991.5f;
	EXPECT_GT(walked, 17.0f);
	EXPECT_LT(walked, 17.75f);
	EXPECT_FLOAT_EQ(c->pos.y, FLOOR_Y + 1.99f);
	EXPECT_FLOAT_EQ(other->pos.y, FLOOR_Y + 1.99f);   // stands on the same floor
	EXPECT_EQ(freed->pos.y, 100.f);                   // never moved
}

}   // namespace
