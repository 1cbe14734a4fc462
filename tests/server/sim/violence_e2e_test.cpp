// The real skyvara-server with two test clients high in the sky over a world of their own making: a
// grenade thrown onto a stone platform mines it, both players hear the explosion and are sent the changed
// chunk; a fire lit on a grass patch spreads over it, burns it to dirt and dies out.
#include "common/game/blockid.h"
#include "common/game/messages.h"
#include "common/game/network.h"
#include "common/game/util.h"
#include "tests/support/serverproc.h"
#include "tests/support/testclient.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

constexpr int PX = 32800, PY = 30000, PZ = 32800;   // a chunk's origin, far above the generated land

struct player {
	testClient tc;
	u32 slot = 0;
};

bool join(player *p, int port, const char *name) {
	if (!testClientConnect(&p->tc, uint16_t(port), name)) return false;
	msgCharacterSetData d;
	if (!testClientWaitMsg(&p->tc, MSG_CHARACTER_SET_DATA, &d, 10000)) return false;
	p->slot = d.slot;
	return true;
}

bool sendPos(player *p) {
	msgCharacterUpdateToServer m{};
	m.pos             = {PX + 4.5f, PY + 12.f, PZ + 4.5f};
	m.hp              = 20;
	m.miningTarget[0] = m.miningTarget[1] = m.miningTarget[2] = 65535;
	return testClientSend(&p->tc, m);
}

template <class M> bool decode(const testClientMsg &m, M *out) {
	const packet p{m.type, uint32_t(m.payload.size()), m.payload.data(), PACKET_TO_CLIENT};
	return msgRead(p, out);
}

// Keeps both players sending their position (each one earns a synchronisation pass) and hands every
// message to seen until it returns true; false after about ms of polling.
bool run(player *a, player *b, int ms, const std::function<bool(player *, const testClientMsg &)> &seen) {
	using clock    = std::chrono::steady_clock;
	const auto end = clock::now() + std::chrono::milliseconds(ms);
	auto nextPos   = clock::now();
	while (clock::now() < end) {
		const bool move = clock::now() >= nextPos;   // positions go out as a client's frames would, not faster
		if (move) nextPos = clock::now() + std::chrono::milliseconds(10);
		for (player *p : {a, b}) {
			if (move) sendPos(p);
			if (testClientPoll(&p->tc, 5) < 0) return false;
			while (!p->tc.inbox.empty()) {
				const testClientMsg m = std::move(p->tc.inbox.front());
				p->tc.inbox.pop_front();
				if (seen(p, m)) return true;
			}
		}
	}
	return false;
}

u8 cell(const msgChunkData &c, int x, int y, int z) { return c.blocks[((x & 15) * 16 + (y & 15)) * 16 + (z & 15)]; }

struct ViolenceE2E : testing::Test {
	tempDir dir;
	serverProc s;
	player a, b;
	void SetUp() override {
		const int port = serverProcFreePort();
		ASSERT_TRUE(serverProcStartServing(&s, dir.path, {"-port=" + std::to_string(port), "-worldSeed=4242"})) << s.err;
		ASSERT_TRUE(join(&a, port, "Ann"));
		ASSERT_TRUE(join(&b, port, "Bob"));
		// Four times as many ticks a second, so that fuses and fires run their course sooner.
		msgLispSExpr l{};
		l.id = 1;
		strcpy(l.text, "(mst! 1)");
		ASSERT_TRUE(testClientSend(&a.tc, l));
		// Edits count near the sender only: the server learns where the players are first.
		run(&a, &b, 500, [](player *, const testClientMsg &) { return false; });
	}
	void TearDown() override { EXPECT_EQ(serverProcStop(&s), 0); }
	// Ann places a layer of blocks at height y; waits until Bob is sent the chunk holding all of it.
	void layer(int y, int w, u8 block) {
		for (int x = 0; x < w; x++)
			for (int z = 0; z < w; z++) testClientSend(&a.tc, msgPlaceBlock{u16(PX + x), u16(y), u16(PZ + z), block});
		const bool placed = run(&a, &b, 20000, [&](player *p, const testClientMsg &m) {
			msgChunkData c;
			if (p != &b || m.type != MSG_CHUNK_DATA || !decode(m, &c) || c.x != PX || c.y != (y & ~15) || c.z != PZ) return false;
			for (int x = 0; x < w; x++)
				for (int z = 0; z < w; z++)
					if (cell(c, PX + x, y, PZ + z) != block) return false;
			return true;
		});
		ASSERT_TRUE(placed) << a.tc.error << " / " << b.tc.error << " / " << s.err;
	}
};

TEST_F(ViolenceE2E, AGrenadeMinesThePlatformAndEveryoneHearsItAndGetsTheChunk) {
	layer(PY, 9, BLOCK_STONE);
	msgGrenadeNew g{};
	g.pos      = {PX + 4.5f, PY + 1.5f, PZ + 4.5f};
	g.rot      = {0.f, 90.f, 0.f};   // straight down onto the platform
	g.strength = 4.f;
	ASSERT_TRUE(testClientSend(&a.tc, g));

	std::set<player *> heard, mined;
	const bool done = run(&a, &b, 20000, [&](player *p, const testClientMsg &m) {
		msgExplode e;
		if (m.type == MSG_EXPLODE && decode(m, &e)) {
			EXPECT_EQ(e.strength, 1024);
			EXPECT_EQ(e.style, 0);
			EXPECT_NEAR(e.pos.x, PX + 4.5f, 0.5f);
			EXPECT_NEAR(e.pos.y, PY + 1.f, 1.f);
			heard.insert(p);
		}
		msgChunkData c;
		if (heard.count(p) && m.type == MSG_CHUNK_DATA && decode(m, &c) && c.x == PX && c.y == PY && c.z == PZ) {
			// The sphere of radius 4 is gone from the middle; the corners stand.
			if (cell(c, PX + 4, PY, PZ + 4) == 0 && cell(c, PX + 2, PY, PZ + 4) == 0) mined.insert(p);
			EXPECT_EQ(cell(c, PX, PY, PZ), BLOCK_STONE);
			EXPECT_EQ(cell(c, PX + 8, PY, PZ + 8), BLOCK_STONE);
		}
		return mined.size() == 2;
	});
	EXPECT_TRUE(done) << heard.size() << " heard it, " << mined.size() << " got the chunk";
}

TEST_F(ViolenceE2E, AFireSpreadsOverGrassBurnsItToDirtAndDiesOut) {
	layer(PY + 3, 7, BLOCK_GRASS);
	ASSERT_TRUE(testClientSend(&a.tc, msgFireUpdate{0, 0, u16(PX + 3), u16(PY + 3), u16(PZ + 3), 512}));

	std::set<std::pair<int, int>> lit;   // cells that had a fire
	u32 burnt = 0;
	bool died = false;
	const bool done = run(&a, &b, 60000, [&](player *p, const testClientMsg &m) {
		if (p != &b) return false;
		msgFireUpdate f;
		if (m.type == MSG_FIRE_UPDATE && decode(m, &f)) {
			if (f.index < f.count && f.y == PY + 3) lit.insert({f.x - PX, f.z - PZ});
			died = f.count == 0 && !lit.empty();
		}
		msgMineBlock mb;
		if (m.type == MSG_MINE_BLOCK && decode(m, &mb)) {
			EXPECT_EQ(mb.cause, 1);
			EXPECT_EQ(mb.block, BLOCK_GRASS);
			burnt++;
		}
		return died && burnt >= 2;
	});
	EXPECT_TRUE(done) << lit.size() << " cells lit, " << burnt << " burnt";
	EXPECT_GE(lit.size(), 2u) << "the fire spread";
}

}   // namespace
