// Worlds for the fire, projectile, grenade, explosion and beam tests: empty chunguses placed by hand so
// every block is the test's own, the block table, no wind, fresh pools and counters. ViolenceWorld has no
// clients (nothing is sent); ViolenceNet has two joined test clients that record what the server sends.
#pragma once
#include "common/game/block.h"
#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"
#include "common/game/rng.h"
#include "common/game/weather.h"
#include "server/sim/fire.h"
#include "server/sim/projectile.h"
#include "server/sim/tick.h"
#include "tests/server/sim/tick_fixture.h"
#include "tests/support/net_fixture.h"

#include <vector>

namespace violence {

// Chungus (100, 40, 100): blocks 25600..25855 × 10240..10495 × 25600..25855.
constexpr int CX = 100, CY = 40, CZ = 100;
constexpr int X0 = CX * 256, Y0 = CY * 256, Z0 = CZ * 256;
// The middle of that chungus, far from its faces.
constexpr int MX = X0 + 128, MY = Y0 + 128, MZ = Z0 + 128;

// An empty chungus entered into the table (never generated), at chungus coordinates.
inline void place(int x, int y, int z) { world.chungi[x][y][z] = chungusNew(uint8_t(x), uint8_t(y), uint8_t(z)); }
// A block write; in a placed chungus nothing is generated.
inline void set(int x, int y, int z, uint8_t b) { bigchungusSetB(x, y, z, b); }
inline void reset() {
	blockTypeInit();
	windVel = vecZero();
	tickReset();
	projectileServerReset();
	RNGValue = 0;
	place(CX, CY, CZ);
}
// One update of every fire: the pass visits 1/32 of them per call.
inline void fireRound() {
	for (int k = 0; k < 32; k++) fireUpdateAll();
}
// Deletes every fire, being-list entries included.
inline void clearFires() {
	while (fireCount > 0) fireDel(fireCount - 1);
}
// Live projectiles in the server's own range.
inline u32 serverProjectiles() {
	u32 n = 0;
	for (u32 i = PROJECTILE_SERVER_FIRST; i < PROJECTILE_MAX; i++) n += projectileList[i].style != 0;
	return n;
}

}   // namespace violence

struct ViolenceWorld : ServerWorldTest {
	void SetUp() override {
		ServerWorldTest::SetUp();
		violence::reset();
	}
};

struct ViolenceNet : NetTest {
	testClient a, b;
	int sa = -1, sb = -1;
	void SetUp() override {
		NetTest::SetUp();
		violence::reset();
		sa = join(&a, "Ann");
		sb = join(&b, "Bob");
		ASSERT_EQ(sa, 0);
		ASSERT_EQ(sb, 1);
		pump({&a, &b}, 3);
		a.inbox.clear();
		b.inbox.clear();
	}
	// Everything of the type that reached tc after the server flushed, in order, taken out of its inbox.
	template <class M> std::vector<M> take(testClient *tc, u8 type) {
		pump({&a, &b}, 5);
		std::vector<M> out;
		for (auto it = tc->inbox.begin(); it != tc->inbox.end();) {
			if (it->type != type) {
				++it;
				continue;
			}
			M m;
			const packet p{it->type, uint32_t(it->payload.size()), it->payload.data(), PACKET_TO_CLIENT};
			if (msgRead(p, &m)) out.push_back(m);
			it = tc->inbox.erase(it);
		}
		return out;
	}
};
