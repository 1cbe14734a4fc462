// The real skyvara-server: a client that stands on the generated spawn island and keeps sending its
// character receives animalSync messages for the animals around it, the near ones far more often than
// the far ones, which only the slow far cursor of each synchronisation pass reaches.
#include "common/game/messages.h"
#include "common/game/network.h"
#include "common/game/util.h"
#include "tests/support/serverproc.h"
#include "tests/support/testclient.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <vector>

namespace {

TEST(AnimalE2E, AClientOnTheSpawnIslandGetsItsAnimalsNearestFirst) {
	tempDir dir;
	serverProc s;
	const int port = serverProcFreePort();
	ASSERT_TRUE(serverProcStartServing(&s, dir.path, {"-port=" + std::to_string(port), "-worldSeed=4242"})) << s.err;
	testClient c;
	ASSERT_TRUE(testClientConnect(&c, uint16_t(port), "Ann"));
	msgPlayerPos at;
	ASSERT_TRUE(testClientWaitMsg(&c, MSG_PLAYER_POS, &at, 10000));
	const netVec p = at.pos;
	// Full animalSync messages per animal, and each animal's latest distance from the player.
	std::map<u16, int> count;
	std::map<u16, float> dist;
	auto nearDone = [&] {
		int nearMin = -1;
		for (auto &[i, d] : dist)
			if (d * d < 6083.9995f) nearMin = nearMin < 0 ? count[i] : std::min(nearMin, count[i]);
		return nearMin >= 50;
	};
	// Subscriptions are renewed once a second; give the server up to half a minute.
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (std::chrono::steady_clock::now() < until && !nearDone()) {
		msgCharacterUpdateToServer m{};
		m.pos             = p;
		m.hp              = 20;
		m.miningTarget[0] = m.miningTarget[1] = m.miningTarget[2] = 65535;
		ASSERT_TRUE(testClientSend(&c, m));
		testClientPoll(&c, 5);
		for (auto it = c.inbox.begin(); it != c.inbox.end(); it = c.inbox.erase(it)) {
			if (it->type != MSG_ANIMAL_SYNC) continue;
			msgAnimalSync a;
			const packet pk{it->type, uint32_t(it->payload.size()), it->payload.data(), PACKET_TO_CLIENT};
			if (!msgRead(pk, &a) || a.type == 0) continue;
			const float dx = a.pos.x - p.x, dy = a.pos.y - p.y, dz = a.pos.z - p.z;
			count[a.index]++;
			dist[a.index] = std::sqrt(dx * dx + dy * dy + dz * dz);
		}
	}
	// The animals near the player (within about 78 blocks) come again and again, the far ones seldom.
	int nearMin = 1 << 30, farMax = 0, nears = 0, fars = 0;
	for (auto &[i, d] : dist) {
		if (d * d < 6083.9995f) {
			nears++;
			nearMin = std::min(nearMin, count[i]);
		} else {
			fars++;
			farMax = std::max(farMax, count[i]);
		}
	}
	ASSERT_GT(nears, 0);
	EXPECT_GT(fars, 0);
	EXPECT_GE(nearMin, 50);
	EXPECT_GT(nearMin, 4 * farMax) << nears << " near, " << fars << " far";
	EXPECT_EQ(serverProcStop(&s), 0);
}

}   // namespace
