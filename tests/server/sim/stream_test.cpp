// Chunk streaming: a requested chungus arrives as chunkData in ascending order and then setChungusLoaded,
// newest request first, far requests dropped, changed chunks sent again; being-list sync.
#include "tests/support/net_fixture.h"

#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"
#include "server/sim/stream.h"
#include "server/world/worldgen.h"

namespace {

struct StreamTest : NetTest {
	testClient a;
	int cx = 128, cy = 120, cz = 128;   // the chungus the player stands in
	void SetUp() override {
		NetTest::SetUp();
		ASSERT_EQ(join(&a, "Sam"), 0);
		pump({&a}, 3);
		a.inbox.clear();
	}
	// chunkData origins up to the setChungusLoaded of (x, y, z), in arrival order.
	bool streamed(int x, int y, int z, std::vector<std::array<int, 3>> *origins, std::vector<msgChunkData> *data = nullptr) {
		auto done = [&] {
			for (auto &m : a.inbox) {
				msgSetChungusLoaded l;
				const packet p{m.type, uint32_t(m.payload.size()), m.payload.data(), PACKET_TO_CLIENT};
				if (m.type == MSG_SET_CHUNGUS_LOADED && msgRead(p, &l) && l.x == x && l.y == y && l.z == z) return true;
			}
			return false;
		};
		if (!pumpUntil({&a}, done, 3000)) return false;
		while (!a.inbox.empty()) {
			testClientMsg m = std::move(a.inbox.front());
			a.inbox.pop_front();
			const packet p{m.type, uint32_t(m.payload.size()), m.payload.data(), PACKET_TO_CLIENT};
			if (m.type == MSG_CHUNK_DATA) {
				static msgChunkData d;
				EXPECT_TRUE(msgRead(p, &d));
				origins->push_back({d.x, d.y, d.z});
				if (data) data->push_back(d);
			}
			msgSetChungusLoaded l;
			if (m.type == MSG_SET_CHUNGUS_LOADED && msgRead(p, &l) && l.x == x && l.y == y && l.z == z) return true;
		}
		return false;
	}
};

TEST_F(StreamTest, RequestedChungusArrivesInAscendingOrderThenLoaded) {
	const int ox = cx * 256, oy = cy * 256, oz = cz * 256;
	const int blocks[][3] = {{200, 3, 9}, {5, 250, 17}, {5, 3, 17}, {100, 100, 100}};
	for (auto &b : blocks) bigchungusSetB(ox + b[0], oy + b[1], oz + b[2], 5);
	ASSERT_TRUE(testClientSend(&a, msgRequestChungus{{static_cast<u8>(cx), static_cast<u8>(cy), static_cast<u8>(cz)}}));
	std::vector<std::array<int, 3>> got;
	std::vector<msgChunkData> data;
	ASSERT_TRUE(streamed(cx, cy, cz, &got, &data));
	std::vector<std::array<int, 3>> want;
	const chungus *g = world.chungi[cx][cy][cz];
	for (int x = 0; x < 16; x++)
		for (int y = 0; y < 16; y++)
			for (int z = 0; z < 16; z++)
				if (g->chunks[x][y][z]) want.push_back({ox + x * 16, oy + y * 16, oz + z * 16});
	EXPECT_EQ(got, want);
	EXPECT_GE(want.size(), 4u);
	// The placed blocks are in the data.
	for (auto &b : blocks) {
		bool found = false;
		for (auto &d : data) {
			if (d.x == ((ox + b[0]) & ~15) && d.y == ((oy + b[1]) & ~15) && d.z == ((oz + b[2]) & ~15))
				found = d.blocks[((b[0] & 15) * 16 + (b[1] & 15)) * 16 + (b[2] & 15)] == 5;
		}
		EXPECT_TRUE(found);
	}
	EXPECT_TRUE(g->clientsUpdated & 1);
}

TEST_F(StreamTest, PlacedBlockIsInAFreshRequest) {
	const int x = cx * 256 + 40, y = cy * 256 + 41, z = cz * 256 + 42;
	ASSERT_TRUE(testClientSend(&a, msgPlaceBlock{static_cast<u16>(x), static_cast<u16>(y), static_cast<u16>(z), 0x109}));
	ASSERT_TRUE(testClientSend(&a, msgRequestChungus{{static_cast<u8>(cx), static_cast<u8>(cy), static_cast<u8>(cz)}}));
	std::vector<std::array<int, 3>> got;
	std::vector<msgChunkData> data;
	ASSERT_TRUE(streamed(cx, cy, cz, &got, &data));
	bool found = false;
	for (auto &d : data) {
		if (d.x == (x & ~15) && d.y == (y & ~15) && d.z == (z & ~15)) found = d.blocks[((x & 15) * 16 + (y & 15)) * 16 + (z & 15)] == 9;
	}
	EXPECT_TRUE(found);
}

TEST_F(StreamTest, NewestRequestFirstAndFarRequestsDropped) {
	bigchungusSetB((cx + 1) * 256 + 1, cy * 256 + 1, cz * 256 + 1, 4);
	bigchungusSetB(cx * 256 + 1, (cy + 1) * 256 + 1, cz * 256 + 1, 4);
	// Both wait in the queue before the streaming runs.
	ASSERT_TRUE(testClientSend(&a, msgRequestChungus{{static_cast<u8>(cx + 1), static_cast<u8>(cy), static_cast<u8>(cz)}}));
	ASSERT_TRUE(testClientSend(&a, msgRequestChungus{{static_cast<u8>(cx), static_cast<u8>(cy + 1), static_cast<u8>(cz)}}));
	std::vector<std::array<int, 3>> first, second;
	ASSERT_TRUE(streamed(cx, cy + 1, cz, &first));
	ASSERT_TRUE(streamed(cx + 1, cy, cz, &second));
	ASSERT_FALSE(first.empty());
	ASSERT_FALSE(second.empty());
	for (auto &o : first) EXPECT_EQ(o[1] >> 8, cy + 1);
	for (auto &o : second) EXPECT_EQ(o[0] >> 8, cx + 1);

	// 5000 blocks away: dropped with a message, nothing loaded.
	ASSERT_TRUE(testClientSend(&a, msgRequestChungus{{static_cast<u8>(cx), static_cast<u8>(cy - 20), static_cast<u8>(cz)}}));
	pump({&a}, 20);
	for (auto &m : a.inbox) EXPECT_NE(m.type, MSG_SET_CHUNGUS_LOADED);
	EXPECT_EQ(clients[0].chungusRequestCount, 0u);
}

TEST_F(StreamTest, ChangedChunkNearThePlayerIsSentAgain) {
	chungus *g = bigchungusGetChungus(cx, cy, cz);
	ASSERT_TRUE(testClientSend(&a, msgRequestChungus{{static_cast<u8>(cx), static_cast<u8>(cy), static_cast<u8>(cz)}}));
	std::vector<std::array<int, 3>> got;
	ASSERT_TRUE(streamed(cx, cy, cz, &got));
	g->clientsSubscribed |= 1;   // what the subscription pass does for the chungus a player stands in
	const vec p = clients[0].character->pos;
	bigchungusSetB(static_cast<int>(p.x) + 3, static_cast<int>(p.y), static_cast<int>(p.z), 6);
	EXPECT_FALSE(g->clientsUpdated & 1);
	const u32 flushes = clients[0].flushCount;
	testClientMsg m;
	ASSERT_TRUE(waitFor({&a}, &a, MSG_CHUNK_DATA, &m));
	EXPECT_LE(clients[0].flushCount - flushes, 5u);

	// A client's own edit (dirtyChunk) sends the chunk back at once.
	a.inbox.clear();
	clients[0].flushCount = 0;
	const u16 ox = static_cast<u16>(static_cast<int>(p.x) & ~15), oy = static_cast<u16>(static_cast<int>(p.y) & ~15),
	          oz = static_cast<u16>(static_cast<int>(p.z) & ~15);
	ASSERT_TRUE(testClientSend(&a, msgDirtyChunk{ox, oy, oz}));
	msgChunkData d;
	ASSERT_TRUE(waitMsg({&a}, &a, MSG_CHUNK_DATA, &d));
	EXPECT_EQ(d.x, ox);
}

// A chungus not in memory is generated a slice a call: its request stays queued meanwhile, another
// player's stream keeps moving, and the chungus arrives whole once it is complete.
TEST_F(StreamTest, UngeneratedChungusArrivesWholeAfterSlicedGeneration) {
	uint64_t (*const saved)() = worldgenClock;
	static uint64_t ticks;
	worldgenClock = [] { return ticks += 1000000; };   // 1 ms a reading: a few steps a call
	testClient b;
	ASSERT_EQ(join(&b, "Bo"), 1);
	pump({&a, &b}, 3);
	b.inbox.clear();
	const u8 x = 128, y = 17, z = 129;
	clients[0].character->pos = vec{x * 256.f + 128, y * 256.f + 128, z * 256.f + 128};
	ASSERT_TRUE(testClientSend(&a, msgRequestChungus{{x, y, z}}));
	ASSERT_TRUE(pumpUntil({&a, &b}, [] { return worldgenJobChungus() != nullptr; }));
	EXPECT_EQ(clients[0].chungusRequestCount, 1u);
	EXPECT_EQ(world.chungi[x][y][z], nullptr);

	ASSERT_TRUE(testClientSend(&b, msgRequestChungus{{static_cast<u8>(cx), static_cast<u8>(cy), static_cast<u8>(cz)}}));
	auto bLoaded = [&] {
		for (auto &m : b.inbox) {
			if (m.type == MSG_SET_CHUNGUS_LOADED) return true;
		}
		return false;
	};
	ASSERT_TRUE(pumpUntil({&a, &b}, bLoaded));
	EXPECT_EQ(world.chungi[x][y][z], nullptr);   // b's chunks came while a's chungus was still generating

	std::vector<std::array<int, 3>> got;
	const bool arrived = streamed(x, y, z, &got);
	worldgenClock      = saved;
	ASSERT_TRUE(arrived);
	const chungus *g = world.chungi[x][y][z];
	ASSERT_NE(g, nullptr);
	std::vector<std::array<int, 3>> want;
	for (int i = 0; i < 16; i++)
		for (int j = 0; j < 16; j++)
			for (int k = 0; k < 16; k++)
				if (g->chunks[i][j][k]) want.push_back({g->x * 256 + i * 16, g->y * 256 + j * 16, g->z * 256 + k * 16});
	EXPECT_GT(want.size(), 100u);
	EXPECT_EQ(got, want);
	EXPECT_TRUE(g->clientsUpdated & 1);
	EXPECT_EQ(clients[0].chungusRequestCount, 0u);
}

u64 stillNs() { return 1000; }
u64 steppingNow = 0;
u64 steppingNs() { return steppingNow += STREAM_CALL_NS / 8; }

// More chunks than one call streams, asked for by three players: every call hands out a bounded slice (of
// bytes with the clock held still, of time with a clock that moves an eighth of a call's time at every
// look), every player's stream moves within a few calls, and each still gets the whole chungus in its order.
struct StreamSliceCase {
	const char *name;
	u64 (*clock)();
	u32 calls;   // within which every player has the whole chungus
};
class StreamSliceTest : public StreamTest, public ::testing::WithParamInterface<StreamSliceCase> {};
TEST_P(StreamSliceTest, CallsStreamBoundedSlicesAndNoStreamStarves) {
	serverStreamClockNs = GetParam().clock;
	testClient b, c;
	ASSERT_EQ(join(&b, "Bo"), 1);
	ASSERT_EQ(join(&c, "Cy"), 2);
	const int ox = cx * 256, oy = cy * 256, oz = cz * 256;
	for (int x = 0; x < 16; x++)
		for (int y = 0; y < 10; y++)
			for (int z = 0; z < 16; z++) bigchungusSetB(ox + x * 16 + 1, oy + y * 16 + 2, oz + z * 16 + 3, 3);
	std::vector<std::array<int, 3>> want;
	const chungus *g = bigchungusGetChungus(cx, cy, cz);
	for (int x = 0; x < 16; x++)
		for (int y = 0; y < 16; y++)
			for (int z = 0; z < 16; z++)
				if (g->chunks[x][y][z]) want.push_back({ox + x * 16, oy + y * 16, oz + z * 16});
	const u32 chunks = static_cast<u32>(want.size());
	ASSERT_GT(chunks * 4108, 2 * STREAM_CALL_BYTES);
	pump({&a, &b, &c}, 3);
	const msgRequestChungus req{{static_cast<u8>(cx), static_cast<u8>(cy), static_cast<u8>(cz)}};
	for (testClient *t : {&a, &b, &c}) ASSERT_TRUE(testClientSend(t, req));
	u32 sent[3] = {};
	u32 firstCall[3] = {};
	for (u32 call = 1; call <= GetParam().calls; call++) {
		serverHandleEvents();
		u32 total = 0;
		for (u32 i = 0; i < 3; i++) {
			total += clients[i].streamSent;
			sent[i] += clients[i].streamSent;
			if (clients[i].streamSent && !firstCall[i]) firstCall[i] = call;
		}
		EXPECT_LE(total, STREAM_CALL_BYTES + 4108) << "call " << call;
		for (testClient *t : {&a, &b, &c}) testClientPoll(t, 0);
	}
	for (u32 i = 0; i < 3; i++) {
		EXPECT_EQ(sent[i], chunks * 4108) << i;
		EXPECT_GT(firstCall[i], 0u) << i;
		EXPECT_LE(firstCall[i], 4u) << i;
	}
	auto done = [](testClient *t) {
		for (auto &m : t->inbox)
			if (m.type == MSG_SET_CHUNGUS_LOADED) return true;
		return false;
	};
	ASSERT_TRUE(pumpUntil({&a, &b, &c}, [&] { return done(&a) && done(&b) && done(&c); }));
	for (testClient *t : {&a, &b, &c}) {
		std::vector<std::array<int, 3>> got;
		for (auto &m : t->inbox) {
			msgChunkData d;
			const packet p{m.type, uint32_t(m.payload.size()), m.payload.data(), PACKET_TO_CLIENT};
			if (m.type == MSG_CHUNK_DATA && msgRead(p, &d)) got.push_back({d.x, d.y, d.z});
		}
		EXPECT_EQ(got, want);
	}
}
INSTANTIATE_TEST_SUITE_P(Limits, StreamSliceTest,
                         ::testing::Values(StreamSliceCase{"Bytes", stillNs, 60}, StreamSliceCase{"Time", steppingNs, 3000}),
                         [](const auto &info) { return std::string(info.param.name); });

std::vector<int> sendOrder;
ssize_t recordSend(int fd, const void *data, size_t len) {
	sendOrder.push_back(fd);
	return netfix::pipeSend(fd, data, len);
}

// An answer to a player with nothing queued leaves before the chunks of the players who stream, whichever
// turn the streams are at.
TEST_F(StreamTest, AnswersToPlayersWithNothingQueuedGoFirst) {
	testClient b, c;
	ASSERT_EQ(join(&b, "Bo"), 1);
	ASSERT_EQ(join(&c, "Cy"), 2);
	pump({&a, &b, &c}, 3);
	const int ox = cx * 256, oy = cy * 256, oz = cz * 256;
	for (int x = 0; x < 16; x++)
		for (int z = 0; z < 16; z++) bigchungusSetB(ox + x * 16 + 1, oy + 2, oz + z * 16 + 3, 3);
	serverStreamClockNs = steppingNs;
	const msgRequestChungus req{{static_cast<u8>(cx), static_cast<u8>(cy), static_cast<u8>(cz)}};
	for (testClient *t : {&b, &c}) ASSERT_TRUE(testClientSend(t, req));
	for (int call = 0; call < 6 && (clients[1].chunkQueueLen == 0 || clients[2].chunkQueueLen == 0); call++) serverHandleEvents();
	ASSERT_GT(clients[1].chunkQueueLen, 100u);
	ASSERT_GT(clients[2].chunkQueueLen, 100u);
	for (int round = 0; round < 3; round++) {   // the turns go round the streams
		ASSERT_TRUE(testClientSend(&a, msgPingPong{}));
		sendOrder.clear();
		serverIO.send = recordSend;
		serverHandleEvents();
		serverIO.send = netfix::pipeSend;
		ASSERT_FALSE(sendOrder.empty());
		EXPECT_EQ(sendOrder.front(), clients[0].socket) << round;
		EXPECT_GT(clients[1].streamSent + clients[2].streamSent, 0u) << round;
		testClientMsg pong;
		ASSERT_TRUE(waitFor({&a, &b, &c}, &a, MSG_PING_PONG, &pong)) << round;
	}
}

// The pass between ticks answers a player with nothing queued but leaves chunks, chungus loads and the
// flush of a streaming player to the next full pass.
TEST_F(StreamTest, TheMessagePassAnswersButDoesNotStream) {
	testClient b;
	ASSERT_EQ(join(&b, "Bo"), 1);
	pump({&a, &b}, 3);
	a.inbox.clear();
	b.inbox.clear();
	const msgRequestChungus here{{static_cast<u8>(cx), static_cast<u8>(cy), static_cast<u8>(cz)}};
	const msgRequestChungus fresh{{static_cast<u8>(cx + 1), static_cast<u8>(cy), static_cast<u8>(cz)}};
	ASSERT_EQ(world.chungi[cx + 1][cy][cz], nullptr);
	ASSERT_TRUE(testClientSend(&a, fresh));
	ASSERT_TRUE(testClientSend(&a, here));
	ASSERT_TRUE(testClientSend(&b, msgPingPong{}));
	for (int i = 0; i < 20; i++) {
		serverHandleMessages();
		testClientPoll(&a, 0);
		testClientPoll(&b, 0);
		EXPECT_EQ(clients[0].streamSent, 0u);
	}
	EXPECT_EQ(world.chungi[cx + 1][cy][cz], nullptr);
	for (auto &m : a.inbox) EXPECT_NE(m.type, MSG_CHUNK_DATA);
	bool pong = false;
	for (auto &m : b.inbox) pong |= m.type == MSG_PING_PONG;
	EXPECT_TRUE(pong);
	std::vector<std::array<int, 3>> got;
	ASSERT_TRUE(streamed(cx + 1, cy, cz, &got));
}

// A request whose chungus must first be generated costs far more than chunks do: one call serves only one
// such request, and the next call the other player's.
TEST_F(StreamTest, OneCallGeneratesOneRequestedChungus) {
	testClient b;
	ASSERT_EQ(join(&b, "Bo"), 1);
	pump({&a, &b}, 3);
	ASSERT_EQ(world.chungi[cx + 1][cy][cz], nullptr);
	ASSERT_EQ(world.chungi[cx - 1][cy][cz], nullptr);
	ASSERT_TRUE(testClientSend(&a, msgRequestChungus{{static_cast<u8>(cx + 1), static_cast<u8>(cy), static_cast<u8>(cz)}}));
	ASSERT_TRUE(testClientSend(&b, msgRequestChungus{{static_cast<u8>(cx - 1), static_cast<u8>(cy), static_cast<u8>(cz)}}));
	auto loaded = [&] { return (world.chungi[cx + 1][cy][cz] != nullptr) + (world.chungi[cx - 1][cy][cz] != nullptr); };
	serverHandleEvents();
	EXPECT_EQ(loaded(), 1);
	EXPECT_EQ(clients[0].chungusRequestCount + clients[1].chungusRequestCount, 1u);
	serverHandleEvents();
	EXPECT_EQ(loaded(), 2);
	// Outside a call of the network pass nothing is held back.
	clients[0].chungusRequests[0] = {static_cast<u8>(cx), static_cast<u8>(cy + 1), static_cast<u8>(cz), 0};
	clients[0].chungusRequestCount = 1;
	ASSERT_EQ(world.chungi[cx][cy + 1][cz], nullptr);
	addQueuedChunks(0);
	EXPECT_NE(world.chungi[cx][cy + 1][cz], nullptr);
}

// Players get a chunk packed once for all of them; a block written into it after it was packed reaches
// the next player who asks, and the one who holds it, never the old copy.
TEST_F(StreamTest, AChunkWrittenAfterItWasSharedIsSentAsItIsNow) {
	testClient b;
	ASSERT_EQ(join(&b, "Bo"), 1);
	pump({&a, &b}, 3);
	a.inbox.clear();
	const vec pos = clients[0].character->pos;   // near the player, where its own edits come back at once
	const int x = static_cast<int>(pos.x) + 3, y = static_cast<int>(pos.y), z = static_cast<int>(pos.z);
	bigchungusSetB(x, y, z, 3);
	const msgRequestChungus req{{static_cast<u8>(cx), static_cast<u8>(cy), static_cast<u8>(cz)}};
	ASSERT_TRUE(testClientSend(&a, req));
	std::vector<std::array<int, 3>> got;
	std::vector<msgChunkData> data;
	ASSERT_TRUE(streamed(cx, cy, cz, &got, &data));
	const u16 ox = x & ~15, oy = y & ~15, oz = z & ~15;
	const size_t at = ((x & 15) * 16 + (y & 15)) * 16 + (z & 15);
	auto blockIn = [&](const std::vector<msgChunkData> &ds) {
		int v = -1;
		for (auto &d : ds)
			if (d.x == ox && d.y == oy && d.z == oz) v = d.blocks[at];
		return v;
	};
	EXPECT_EQ(blockIn(data), 3);
	bigchungusSetB(x, y, z, 7);
	// The block of the written chunk in the first copy of it that reaches t.
	auto arrives = [&](testClient *t) {
		int v = -1;
		pumpUntil({&a, &b}, [&] {
			for (auto &m : t->inbox) {
				msgChunkData d;
				const packet p{m.type, uint32_t(m.payload.size()), m.payload.data(), PACKET_TO_CLIENT};
				if (m.type == MSG_CHUNK_DATA && msgRead(p, &d) && d.x == ox && d.y == oy && d.z == oz) {
					v = d.blocks[at];
					return true;
				}
			}
			return false;
		});
		return v;
	};
	ASSERT_TRUE(testClientSend(&b, req));
	EXPECT_EQ(arrives(&b), 7);
	a.inbox.clear();
	world.chungi[cx][cy][cz]->clientsSubscribed |= 1;
	ASSERT_TRUE(testClientSend(&a, msgDirtyChunk{ox, oy, oz}));
	EXPECT_EQ(arrives(&a), 7);
}

TEST_F(StreamTest, FarFinitePositionsNameNoChungus) {
	// A client may report any finite position; positions far outside the world must not index the table.
	for (float far : {2.79045e20f, -3e38f, 3e38f, 65536.f, 1e7f}) {
		clients[0].character->pos = vec{far, 100.f, far};
		bigchungusUpdateClient(0);
		clients[0].character->pos = vec{100.f, far, 100.f};
		bigchungusUpdateClient(0);
	}
}

TEST_F(StreamTest, BeingListSyncSendsItsObjects) {
	entityReset();
	itemDropListReset();
	entity *e             = entityNew(vec{1, 2, 3}, vec{0, 0, 0});
	itemDropList[0].ent   = e;
	itemDropList[0].itm   = item{260, 3};
	itemDropCount         = 1;
	fireList[0]           = fire{10, 11, 12, 40, 0, 0, nullptr};
	fireCount             = 1;
	beingList bl;
	beingListInit(&bl, nullptr);
	beingListAdd(&bl, beingNew(BEING_ITEMDROP, 0));
	beingListAdd(&bl, beingNew(BEING_FIRE, 0));
	beingListAdd(&bl, beingNew(BEING_ITEMDROP, 5));   // not a live drop: nothing
	beingListAdd(&bl, beingNew(BEING_CHARACTER, 0));  // players are not objects: nothing
	beingListSync(0, &bl);
	msgItemDropUpdate d;
	ASSERT_TRUE(waitMsg({&a}, &a, MSG_ITEM_DROP_UPDATE, &d));
	EXPECT_EQ(d.itm.ID, 260);
	EXPECT_FLOAT_EQ(d.pos.y, 2.f);
	msgFireUpdate f;
	ASSERT_TRUE(waitMsg({&a}, &a, MSG_FIRE_UPDATE, &f));
	EXPECT_EQ(f.strength, 40);
	pump({&a}, 3);
	for (auto &m : a.inbox) EXPECT_NE(m.type, MSG_ITEM_DROP_UPDATE);
	beingListFree(&bl);
}

} // namespace
