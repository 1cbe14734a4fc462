// The real skyvara-server with real test clients: each player's character updates reach the other as
// server-to-client charaterUpdate with the sender's slot, a client that stops sending stops receiving
// simulation updates, and the clock the server hands out with setTime runs at 250 ticks a second.
#include "common/game/messages.h"
#include "common/game/network.h"
#include "common/game/util.h"
#include "tests/support/serverproc.h"
#include "tests/support/testclient.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using clockType = std::chrono::steady_clock;

struct player {
	testClient tc;
	u32 slot     = 0;
	u32 joinTime = 0;   // setTime's gameTime
	clockType::time_point joinedAt;
};

bool join(player *p, int port, const char *name) {
	if (!testClientConnect(&p->tc, uint16_t(port), name)) return false;
	msgCharacterSetData d;
	msgSetTime t;
	if (!testClientWaitMsg(&p->tc, MSG_CHARACTER_SET_DATA, &d, 10000)) return false;
	if (!testClientWaitMsg(&p->tc, MSG_SET_TIME, &t, 10000)) return false;
	p->joinedAt = clockType::now();
	p->slot     = d.slot;
	p->joinTime = t.gameTime;
	return true;
}

bool sendPos(player *p, float x, float y, float z) {
	msgCharacterUpdateToServer m{};
	m.pos             = {x, y, z};
	m.hp              = 20;
	m.miningTarget[0] = m.miningTarget[1] = m.miningTarget[2] = 65535;
	return testClientSend(&p->tc, m);
}

// Every server-to-client charaterUpdate in the inbox, taken out.
std::vector<msgCharacterUpdateToClient> takeUpdates(testClient *c) {
	std::vector<msgCharacterUpdateToClient> out;
	for (auto it = c->inbox.begin(); it != c->inbox.end();) {
		if (it->type != MSG_CHARACTER_UPDATE) {
			++it;
			continue;
		}
		msgCharacterUpdateToClient m;
		const packet pk{it->type, uint32_t(it->payload.size()), it->payload.data(), PACKET_TO_CLIENT};
		if (msgRead(pk, &m)) out.push_back(m);
		it = c->inbox.erase(it);
	}
	return out;
}

// Messages of the synchronisation pass (anything a pass sends even when every pool is empty).
size_t syncMessages(const testClient &c) {
	size_t n = 0;
	for (const testClientMsg &m : c.inbox)
		n += m.type == MSG_CHARACTER_UPDATE || m.type == MSG_ITEM_DROP_UPDATE || m.type == MSG_ANIMAL_SYNC ||
		     m.type == MSG_FIRE_UPDATE || m.type == MSG_THROWABLE_UPDATE;
	return n;
}

TEST(TickE2E, PlayersSeeEachOtherOnlyWhileTheySendAndTheClockRuns) {
	tempDir dir;
	serverProc s;
	const int port = serverProcFreePort();
	ASSERT_TRUE(serverProcStartServing(&s, dir.path, {"-port=" + std::to_string(port), "-worldSeed=4242"})) << s.err;
	player a, b;
	ASSERT_TRUE(join(&a, port, "Ann"));
	ASSERT_TRUE(join(&b, port, "Bob"));
	ASSERT_NE(a.slot, b.slot);

	// Both send; each sees the other at the position it sent, with the other's slot, never itself.
	bool aSawB = false, bSawA = false;
	for (int i = 0; i < 200 && !(aSawB && bSawA); i++) {
		sendPos(&a, 32800.f + float(i) * 0.01f, 30000.f, 32800.f);
		sendPos(&b, 32810.f, 30000.f, 32810.f + float(i) * 0.01f);
		testClientPoll(&a.tc, 10);
		testClientPoll(&b.tc, 10);
		for (auto &m : takeUpdates(&a.tc)) {
			EXPECT_EQ(m.slot, b.slot);
			if (m.pos.x == 32810.f && m.pos.y == 30000.f) aSawB = true;
		}
		for (auto &m : takeUpdates(&b.tc)) {
			EXPECT_EQ(m.slot, a.slot);
			if (m.pos.z == 32800.f && m.pos.y == 30000.f) bSawA = true;
		}
	}
	EXPECT_TRUE(aSawB);
	EXPECT_TRUE(bSawA);

	// Bob stops sending. Once what was under way has arrived, he gets no more synchronisation while Ann
	// goes on sending (and still receives hers).
	for (int i = 0; i < 30; i++) {
		sendPos(&a, 32800.f, 30000.f, 32800.f);
		testClientPoll(&a.tc, 10);
		testClientPoll(&b.tc, 0);
	}
	b.tc.inbox.clear();
	a.tc.inbox.clear();
	for (int i = 0; i < 100; i++) {
		sendPos(&a, 32800.f, 30000.f, 32800.f);
		testClientPoll(&a.tc, 10);
		testClientPoll(&b.tc, 0);
	}
	EXPECT_EQ(syncMessages(b.tc), 0u);
	EXPECT_GT(syncMessages(a.tc), 0u);
	EXPECT_FALSE(b.tc.closed);

	// A third player joining a few seconds after the first hears a clock 250 ticks a second later. (A
	// whole minute, 15,000 ticks, is checked with an injected clock in the tick's own tests.)
	std::this_thread::sleep_for(std::chrono::milliseconds(3000));
	player c;
	ASSERT_TRUE(join(&c, port, "Cid"));
	const double seconds = std::chrono::duration<double>(c.joinedAt - a.joinedAt).count();
	const double ticks   = double(c.joinTime - a.joinTime);
	EXPECT_NEAR(ticks, seconds * 250.0, seconds * 250.0 * 0.1 + 30) << seconds << " s";
	EXPECT_EQ(serverProcStop(&s), 0);
}

}   // namespace
