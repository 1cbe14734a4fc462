// The frame loop against a scripted server: what a pass does in the menus, while waiting for the player's
// world cell and while playing, the release of far chunguses, the view shrinking after an overflow, and
// how quitting ends the loop.
#include "tests/client/app/fakeserver.h"

#include "client/app/client.h"
#include "client/app/launcher.h"
#include "client/app/mainloop.h"
#include "client/game/player.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "client/render/distance.h"
#include "common/game/character.h"
#include "common/game/network.h"
#include "common/platform/socket.h"

#include <set>
#include <tuple>

namespace {

int events, menus, updates, frames;
u64 tickNow;

struct FrameLoop : ClientNet {
	void SetUp() override {
		ClientNet::SetUp();
		tickReset();
		events = menus = updates = frames = 0;
		frameServices = {[] { events++; }, [] { menus++; }, [] { updates++; }, [] { frames++; }};
		tickNow   = 5000;
		tickClock = [] { return tickNow; };
		lastTick  = 0;
		quit      = 0;
		gameRunning = singleplayer = 0;
		playerChunkActive = 0;
		setRenderDistance(384.f);
		chnkChngOverflow = 0;
		launcherReset();
		clientOpenMainMenu = clientConnectionEnded;
	}
	void TearDown() override {
		frameServices = {};
		tickReset();
		quit = 0;
		gameRunning = 0;
		ClientNet::TearDown();
	}
	chungus *place(u8 x, u8 y, u8 z, u64 requestTime = 0) {
		chungus *c = chungusNew(x, y, z);
		EXPECT_NE(c, nullptr);
		c->requestTime = requestTime;
		world[x][y][z] = c;
		return c;
	}
};

TEST_F(FrameLoop, InTheMenusAPassOnlyHandlesInputAndDraws) {
	connectClient();
	fakeNowMs += 70000;   // a due time-out would drop the connection if the network were exchanged
	mainloopFrame();
	EXPECT_EQ(events, 1);
	EXPECT_EQ(menus, 1);
	EXPECT_EQ(frames, 1);
	EXPECT_EQ(updates, 0);
	EXPECT_NE(serverSocket, SOCKET_NONE);
	EXPECT_EQ(lastTick, 0u);
}

TEST_F(FrameLoop, ThePlayerMovesAndTheClockRunsOnlyOnceItsCellHasArrived) {
	connectClient();
	gameRunning = 1;
	player->pos = {300.f, 300.f, 300.f};   // chungus (1, 1, 1)
	chungus *here = place(1, 1, 1, 4000);  // requested, not yet here

	player->flags &= ~CHAR_F_UNSPAWNED;
	for (int i = 0; i < 3; i++) {
		tickNow += 100;
		mainloopFrame();
	}
	EXPECT_EQ(updates, 0);
	EXPECT_EQ(lastTick, tickNow);   // held at the present
	EXPECT_EQ(frames, 3);
	EXPECT_EQ(menus, 0);

	here->requestTime = 0;   // the server marked it loaded
	tickNow += 20;
	const u64 arrived = lastTick;
	mainloopFrame();
	EXPECT_EQ(updates, 1);
	EXPECT_EQ(lastTick, arrived + 20);   // ticks from the arrival, not from the request

	player->flags |= CHAR_F_UNSPAWNED;
	mainloopFrame();
	EXPECT_EQ(updates, 1);
}

TEST_F(FrameLoop, OutsideTheWorldThePlayerMovesWithoutAnyChungus) {
	connectClient();
	gameRunning = 1;
	player->flags &= ~CHAR_F_UNSPAWNED;
	for (vec p : {vec{100.f, -5.f, 100.f}, vec{70000.f, 10.f, 10.f}, vec{10.f, 40000.f, 10.f}}) {
		playerChunkActive = 0;
		updates           = 0;
		player->pos       = p;
		mainloopFrame();
		EXPECT_EQ(updates, 1) << p.x << " " << p.y << " " << p.z;
	}
}

TEST_F(FrameLoop, FarChungusesAreFreedAndUnsubscribedOnce) {
	connectClient();
	// The view reaches 384 + 256 = 640 blocks from (768, 128, 128).
	player->pos = {768.f, 128.f, 128.f};
	struct Case {
		u8 x, y, z;
		bool stays;
	} cases[] = {
		{0, 0, 0, true},    // centre 640 away exactly
		{5, 0, 0, true},    // 640 the other way
		{3, 0, 1, true},
		{6, 0, 0, false},   // 896
		{5, 1, 0, false},   // just past 640 diagonally
		{200, 100, 7, false},
	};
	for (const Case &c : cases) place(c.x, c.y, c.z);
	worldFreeFarChungi();
	clientWrite();
	std::set<std::tuple<int, int, int>> unsubs;
	for (const fakeMsg &m : srv.readMessages(300)) {
		if (m.type != MSG_CHUNGUS_UNSUB_PLAYER) continue;
		ASSERT_GE(m.payload.size(), 3u);
		EXPECT_TRUE(unsubs.insert({m.payload[0], m.payload[1], m.payload[2]}).second) << "sent twice";
	}
	for (const Case &c : cases) {
		EXPECT_EQ(world[c.x][c.y][c.z] != nullptr, c.stays) << int(c.x) << "," << int(c.y) << "," << int(c.z);
		EXPECT_EQ(unsubs.count({c.x, c.y, c.z}), c.stays ? 0u : 1u);
	}
	worldFreeFarChungi();   // nothing left to release: nothing more is sent
	clientWrite();
	for (const fakeMsg &m : srv.readMessages(200)) EXPECT_NE(m.type, MSG_CHUNGUS_UNSUB_PLAYER);
	// The freed records went back to the pool.
	EXPECT_NE(chungusNew(9, 9, 9), nullptr);
}

TEST_F(FrameLoop, EachOverflowShrinksTheViewByATenth) {
	const float expect[] = {345.6f, 311.04f, 279.936f};
	for (float want : expect) {
		chnkChngOverflow = 1;
		mainloopOverflowCheck();
		EXPECT_EQ(chnkChngOverflow, 0);
		EXPECT_NEAR(renderDistance, want, 0.001f);
		EXPECT_NEAR(renderDistanceSquare, want * want, 0.1f);
	}
	mainloopOverflowCheck();   // no overflow: no change
	EXPECT_NEAR(renderDistance, 279.936f, 0.001f);
}

TEST_F(FrameLoop, QuittingInTheMenusEndsAtOnceAndInAGameAfterTheGoodbye) {
	frameServices.handleEvents = [] { quit = 1; };   // the user asks to quit during a pass
	mainloop();   // returns after that pass
	EXPECT_EQ(frames, 1);

	quit = 0;
	connectClient();
	gameRunning = 1;
	frames      = 0;
	quit        = 1;
	mainloopFrame();
	EXPECT_TRUE(goodbyeSent);
	bool sawGoodbye = false;
	for (const fakeMsg &m : srv.readMessages(300)) sawGoodbye |= m.type == MSG_GOODBYE;
	EXPECT_TRUE(sawGoodbye);
	EXPECT_EQ(gameRunning, 1);   // still running until the server lets go
	srv.close();
	for (int i = 0; i < 200 && gameRunning; i++) {
		mainloopFrame();
		fakeSleepMs(2);
	}
	EXPECT_EQ(gameRunning, 0);
	const int before = frames;
	mainloop();   // quit already set and no game: no pass at all
	EXPECT_EQ(frames, before);
}

TEST_F(FrameLoop, QuittingWhileTheServerIsStillComingUpEndsTheGame) {
	gameRunning  = 1;
	singleplayer = 1;
	quit         = 1;
	mainloopFrame();
	EXPECT_EQ(gameRunning, 0);
	EXPECT_EQ(singlePlayerPID, -1);
}

} // namespace
