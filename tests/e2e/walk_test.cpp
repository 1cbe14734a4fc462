// The real client under Xvfb joins the real dedicated server; a synthetic W held for two seconds walks its
// player forward, and a second player (the test client) sees the walker's character follow: it moves by
// about the walking speed times two seconds and comes to rest once the key is released.
#include "common/game/messages.h"
#include "common/platform/process.h"
#include "tests/support/process.h"
#include "tests/support/serverproc.h"
#include "tests/support/testclient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#ifndef CLIENT_PROGRAM
#error "CLIENT_PROGRAM names the client"
#endif

namespace {

// The second player: keeps sending its own character so that the server goes on synchronising it, and
// remembers the latest position it heard for the walker.
struct spy {
	testClient tc;
	uint32_t slot    = 0;
	uint64_t sentAt  = 0;
	bool heard       = false;
	netVec walker    = {0, 0, 0};
	uint64_t updates = 0;
};

void spyPump(spy *s, int ms) {
	const uint64_t end = nowMs() + uint64_t(ms);
	do {
		if (nowMs() - s->sentAt >= 50) {
			msgCharacterUpdateToServer m{};
			m.pos             = {32768.f, 40000.f, 32768.f};
			m.hp              = 20;
			m.miningTarget[0] = m.miningTarget[1] = m.miningTarget[2] = 65535;
			testClientSend(&s->tc, m);
			s->sentAt = nowMs();
		}
		testClientPoll(&s->tc, 10);
		for (auto it = s->tc.inbox.begin(); it != s->tc.inbox.end();) {
			if (it->type == MSG_CHARACTER_UPDATE) {
				msgCharacterUpdateToClient u;
				const packet pk{it->type, uint32_t(it->payload.size()), it->payload.data(), PACKET_TO_CLIENT};
				if (msgRead(pk, &u) && u.slot != s->slot) {
					s->walker = u.pos;
					s->heard  = true;
					s->updates++;
				}
			}
			it = s->tc.inbox.erase(it);
		}
	} while (nowMs() < end && !s->tc.closed);
}

float dist(netVec a, netVec b, bool withY) {
	const float dx = a.x - b.x, dy = withY ? a.y - b.y : 0.f, dz = a.z - b.z;
	return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Waits until the walker's position stays within a small distance for a whole second; false after
// timeoutMs.
bool waitStill(spy *s, int timeoutMs, bool withY) {
	const uint64_t end = nowMs() + uint64_t(timeoutMs);
	while (nowMs() < end && !s->tc.closed) {
		spyPump(s, 100);
		if (!s->heard) continue;
		const netVec start     = s->walker;
		const uint64_t before  = s->updates;
		bool still             = true;
		const uint64_t holdEnd = nowMs() + 1000;
		while (still && nowMs() < holdEnd) {
			spyPump(s, 50);
			still = dist(s->walker, start, withY) < 0.05f;
		}
		if (still && s->updates > before + 5) return true;
	}
	return false;
}

TEST(E2E, AWalkerMovesAsThePhysicsSaysAndTheOtherPlayerSeesIt) {
	ASSERT_NE(getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
	tempDir serverDir, clientDir;
	serverProc server;
	// A fixed seed: the spawn point and the way the walker faces are the same on every run, and in this
	// world the ground ahead carries it for two seconds (from most spawn points two seconds of walking end
	// against a block, or off an island's edge in a fall that never lands).
	ASSERT_TRUE(serverProcStartServing(&server, serverDir.path, {"-port=6309", "-worldSeed=5"})) << server.err;

	spy s;
	ASSERT_TRUE(testClientConnect(&s.tc, 6309, "spy"));
	msgCharacterSetData d;
	ASSERT_TRUE(testClientWaitMsg(&s.tc, MSG_CHARACTER_SET_DATA, &d, 20000));
	s.slot = d.slot;

	const std::string log = clientDir.path + "/client.txt";
	setenv("SKYVARA_DIR", clientDir.path.c_str(), 1);
	setenv("HOME", clientDir.path.c_str(), 1);
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	const char *const argv[] = {CLIENT_PROGRAM, "-serverName=127.0.0.1", "-playerName=walker", nullptr};
	int pid = spawnWithOutput(log, argv);
	ASSERT_NE(pid, PROCESS_NONE);

	// The walker has joined, spawned, fallen to the ground and stands.
	ASSERT_TRUE(waitStill(&s, 180000, true)) << "heard=" << s.heard << " updates=" << s.updates << "\n"
	                                   << readFile(log) << server.out << server.err;
	const netVec before = s.walker;

	// No window manager: the pointer inside the window gives it the keyboard.
	std::string win;
	for (uint64_t end = nowMs() + 30000; win.empty() && nowMs() < end; spyPump(&s, 200))
		win = firstLineOf("xdotool search --name '^walker - Skyvara$' 2>/dev/null");
	ASSERT_FALSE(win.empty()) << readFile(log);
	ASSERT_EQ(system(("xdotool mousemove --window " + win + " 200 200").c_str()), 0);
	ASSERT_EQ(system("xdotool keydown w"), 0);
	spyPump(&s, 2000);
	ASSERT_EQ(system("xdotool keyup w"), 0);

	// It walked (the distance counted along the ground, so a drop on the way adds nothing) and stopped again.
	const netVec released = s.walker;
	const bool still      = waitStill(&s, 60000, false);
	const netVec after    = s.walker;
	ASSERT_TRUE(still) << "from " << before.x << " " << before.y << " " << before.z << " at the release "
	                   << released.x << " " << released.y << " " << released.z << " now " << after.x << " "
	                   << after.y << " " << after.z << "\n"
	                   << readFile(log);
	const float walked = dist(after, before, false);
	printf("[ MEASURE  ] walked %.2f blocks horizontally in 2 s (y %.2f to %.2f)\n", walked, before.y, after.y);
	EXPECT_GT(walked, 8.f);
	EXPECT_LT(walked, 25.f);
	spyPump(&s, 1000);
	EXPECT_LT(dist(s.walker, after, true), 0.05f) << "still moving after the key was released";

	EXPECT_NE(processTerminate(&pid, 0, 30000), PROCESS_ENDED_NONE);
	EXPECT_EQ(serverProcStop(&server), 0) << server.err;
}

} // namespace
