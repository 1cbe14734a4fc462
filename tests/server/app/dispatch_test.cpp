// Client message dispatch: short and bad messages, relays at exact lengths, index checks, chat and dying
// lines, remote evaluation in the connection's closure, and the chungus request queue.
#include "tests/support/net_fixture.h"

#include <algorithm>

#include "common/game/block.h"
#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"
#include "common/game/rope.h"
#include "common/script/gc.h"
#include "server/app/dispatch.h"

#include <cmath>
#include <random>

namespace {

std::vector<uint8_t> raw(uint8_t type, std::vector<uint8_t> payload) {
	std::vector<uint8_t> m(4 + payload.size());
	wirePutU32(m.data(), packetHeader(type, static_cast<uint32_t>(payload.size())));
	std::copy(payload.begin(), payload.end(), m.begin() + 4);
	return m;
}

bool sendRaw(testClient *c, const std::vector<uint8_t> &m) { return testClientSendRaw(c, m.data(), m.size()); }

// Handing a message straight to the slot's handler.
template <class M> void handle(u32 slot, const M &m) {
	uint8_t buf[NET_PACKET_BUFFER];
	const size_t n = msgBuild(buf, m);
	ASSERT_GT(n, 0u);
	const uint32_t h = wireGetU32(buf);
	serverParseSinglePacket(slot, packet{packetHeaderType(h), packetHeaderLen(h), buf + 4, PACKET_TO_SERVER});
}

struct DispatchTest : NetTest {
	testClient a, b;
	void SetUp() override {
		NetTest::SetUp();
		ASSERT_EQ(join(&a, "Al"), 0);
		ASSERT_EQ(join(&b, "Bea"), 1);
		pump({&a, &b}, 3);
		a.inbox.clear();
		b.inbox.clear();
	}
	// The connection still answers.
	bool alive(testClient *t) {
		t->answerPing = false;
		testClientMsg m;
		const bool ok = testClientSend(t, msgPingPong{}) && waitFor({&a, &b}, t, MSG_PING_PONG, &m);
		t->answerPing = true;
		return ok;
	}
};

TEST_F(DispatchTest, ShortMessagesOfEveryTypeAreCountedAndSkipped) {
	int tried = 0;
	for (unsigned t = 0; t < MSG_TYPE_COUNT; t++) {
		if (!networkAccepts(PACKET_TO_SERVER, t)) continue;
		const uint32_t need = networkMinPayload(PACKET_TO_SERVER, t);
		if (need == 0) continue;
		ASSERT_TRUE(sendRaw(&a, raw(static_cast<uint8_t>(t), std::vector<uint8_t>(need - 1, 0))));
		tried++;
		pump({&a, &b}, 2);
		EXPECT_EQ(networkShortCount[t], 1u) << networkGetMessageName(t);
		EXPECT_EQ(clients[0].state, CS_PLAYING) << networkGetMessageName(t);
	}
	EXPECT_GE(tried, 20);
	EXPECT_TRUE(alive(&a));
}

TEST_F(DispatchTest, BadStreamsCloseOnlyTheirConnection) {
	std::vector<uint8_t> oversized(4);
	wirePutU32(oversized.data(), packetHeader(MSG_CHAT, 70000));
	struct Row {
		const char *what;
		std::vector<uint8_t> bytes;
	} rows[] = {
	    {"oversized header", oversized},
	    {"wrong direction", raw(MSG_CHUNK_DATA, std::vector<uint8_t>(4104, 0))},
	    {"container from a client", raw(MSG_LZ4, std::vector<uint8_t>(8, 0))},
	};
	for (const Row &r : rows) {
		SetUp();
		ASSERT_TRUE(sendRaw(&a, r.bytes));
		pump({&a, &b}, 3);
		EXPECT_EQ(clients[0].state, CS_CLOSED) << r.what;
		EXPECT_TRUE(alive(&b)) << r.what;
		TearDown();
	}
}

TEST_F(DispatchTest, RandomBytesAfterTheNameLine) {
	for (unsigned seed = 1; seed <= 20; seed++) {
		std::mt19937 rng(seed);
		testClient c;
		const int slot = join(&c, ("r" + std::to_string(seed)).c_str());
		ASSERT_GE(slot, 0);
		std::vector<uint8_t> junk(1 + rng() % 20000);
		for (auto &x : junk) x = static_cast<uint8_t>(rng());
		testClientSendRaw(&c, junk.data(), junk.size());
		pump({&a, &b, &c}, 5);
		serverCloseClient(static_cast<u32>(slot));
		ASSERT_TRUE(alive(&b)) << "seed " << seed;
	}
}

TEST_F(DispatchTest, RelaysLeaveAtTheirExactLength) {
	bigchungusSetB(1000, 500, 1000, 7);
	clients[0].character->pos = {1000.5f, 502, 1000.5f};   // within reach of the mined block
	std::vector<uint8_t> mine(12, 0);
	wirePutU16(&mine[0], 1000);
	wirePutU16(&mine[2], 500);
	wirePutU16(&mine[4], 1000);
	mine[6] = 7;
	std::vector<uint8_t> hit(24, 0xAB);
	struct Row {
		std::vector<uint8_t> msg;
		uint8_t type;
		size_t len;
	} rows[] = {{raw(MSG_MINE_BLOCK, mine), MSG_MINE_BLOCK, 8}, {raw(MSG_FX_PROJECTILE_HIT, hit), MSG_FX_PROJECTILE_HIT, 16}};
	for (const Row &r : rows) {
		ASSERT_TRUE(sendRaw(&a, r.msg));
		testClientMsg m;
		ASSERT_TRUE(waitFor({&a, &b}, &b, r.type, &m));
		EXPECT_EQ(m.payload.size(), r.len);
		EXPECT_TRUE(std::equal(m.payload.begin(), m.payload.begin() + 6, r.msg.begin() + 4));
	}
	EXPECT_EQ(worldGetB(1000, 500, 1000), 0);
	for (auto &m : a.inbox) EXPECT_NE(m.type, MSG_MINE_BLOCK);   // never back to the sender
}

// Edits apply only within reach of the sender's character; a refused one changes nothing, loads nothing,
// is counted and sets the sender's copy of that chunk back to the server's (all air where it has none).
TEST_F(DispatchTest, EditsOutOfReachChangeNothingAndAreAnswered) {
	character *ch = clients[0].character;
	ASSERT_NE(ch, nullptr);
	ch->pos = {1000.5f, 500, 1000.5f};
	bigchungusSetB(1000, 500, 1200, 9);   // a loaded chunk with something in it
	const u16 far = 1000 + 300;
	struct Row {
		bool place;
		u16 x, y, z;
		bool applied;
	} rows[] = {
	    {true, 1000, 501, 1000, true},
	    {false, 1000, 500, 1200, true},        // 200 blocks: still in reach
	    {true, 1000, 500, 1257, false},        // just beyond 256
	    {false, 1000, 500, 1257, false},
	    {true, far, 500, 1000, false},
	    {false, 40000, 9000, 40000, false},   // a chungus nobody ever loaded
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.z) + (r.place ? " place" : " mine"));
		chungus *const *slot = &world.chungi[r.x >> 8][r.y >> 8][r.z >> 8];
		const bool loaded    = *slot != nullptr;
		const u8 before      = loaded ? worldGetB(r.x, r.y, r.z) : 0;
		const u64 refused    = dispatchRefusedEdits;
		a.inbox.clear();
		if (r.place) ASSERT_TRUE(testClientSend(&a, msgPlaceBlock{r.x, r.y, r.z, 5}));
		else ASSERT_TRUE(testClientSend(&a, msgMineBlock{r.x, r.y, r.z, 0, 0}));
		if (r.applied) {
			pump({&a, &b}, 5);
			EXPECT_EQ(worldGetB(r.x, r.y, r.z), r.place ? 5 : 0);
			EXPECT_EQ(dispatchRefusedEdits, refused);
			continue;
		}
		msgChunkData m;
		ASSERT_TRUE(waitMsg({&a, &b}, &a, MSG_CHUNK_DATA, &m));
		EXPECT_EQ(dispatchRefusedEdits, refused + 1);
		EXPECT_EQ(m.x, r.x & ~15);
		EXPECT_EQ(m.y, r.y & ~15);
		EXPECT_EQ(m.z, r.z & ~15);
		EXPECT_EQ(*slot != nullptr, loaded);   // nothing was loaded or generated for it
		if (loaded) {
			EXPECT_EQ(worldGetB(r.x, r.y, r.z), before);
			EXPECT_EQ(m.blocks[((r.x & 15) * 16 + (r.y & 15)) * 16 + (r.z & 15)], before);
		} else {
			EXPECT_TRUE(std::all_of(std::begin(m.blocks), std::end(m.blocks), [](uint8_t v) { return v == 0; }));
		}
	}
}

// With the chunk pool full, an edit in reach where no chunk record exists cannot be stored: it is refused
// like one out of reach (counted, answered with the chunk as the server holds it, never relayed), and said
// on the console once. Where the record exists the edit still applies.
TEST_F(DispatchTest, EditsTheWorldCannotStoreAreRefusedAndAnswered) {
	character *ch = clients[0].character;
	ASSERT_NE(ch, nullptr);
	ch->pos = {1000.5f, 500, 1000.5f};
	ASSERT_TRUE(bigchungusSetB(1000, 500, 1000, 9)); // a chunk that has its record
	for (uint32_t i = 0; i < chungusCount; i++) chungusList[i].freeTimer = UINT64_MAX / 2; // nothing idle to shed
	chunk *const savedFree    = chunkFirstFree;
	const uint32_t savedCount = chunkCount, savedFreeCount = chunkFreeCount;
	chunkFirstFree            = nullptr;
	chunkFreeCount            = 0;
	chunkCount                = CHUNK_LIST_SIZE;
	struct Row {
		bool place;
		u16 x, y, z;
		bool applied;
	} rows[] = {
	    {true, 1000, 500, 1001, true},    // same chunk: stored
	    {false, 1000, 500, 1000, true},
	    {true, 1000, 520, 1000, false},   // the chunk above has no record
	    {false, 1000, 480, 1000, false},
	    {true, 1100, 500, 1000, false},
	};
	testing::internal::CaptureStderr();
	for (const Row &r : rows) {
		SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.z) + (r.place ? " place" : " mine"));
		const u64 refused = dispatchRefusedEdits;
		a.inbox.clear();
		b.inbox.clear();
		if (r.place) ASSERT_TRUE(testClientSend(&a, msgPlaceBlock{r.x, r.y, r.z, 5}));
		else ASSERT_TRUE(testClientSend(&a, msgMineBlock{r.x, r.y, r.z, 0, 0}));
		if (r.applied) {
			pump({&a, &b}, 5);
			EXPECT_EQ(worldGetB(r.x, r.y, r.z), r.place ? 5 : 0);
			EXPECT_EQ(dispatchRefusedEdits, refused);
			continue;
		}
		msgChunkData m;
		ASSERT_TRUE(waitMsg({&a, &b}, &a, MSG_CHUNK_DATA, &m));
		EXPECT_EQ(dispatchRefusedEdits, refused + 1);
		EXPECT_EQ(m.x, r.x & ~15);
		EXPECT_EQ(m.y, r.y & ~15);
		EXPECT_EQ(m.z, r.z & ~15);
		EXPECT_TRUE(std::all_of(std::begin(m.blocks), std::end(m.blocks), [](uint8_t v) { return v == 0; }));
		EXPECT_EQ(worldGetB(r.x, r.y, r.z), 0);
		pump({&a, &b}, 3);
		EXPECT_TRUE(std::none_of(b.inbox.begin(), b.inbox.end(), [](const testClientMsg &t) { return t.type == MSG_MINE_BLOCK; }));
	}
	const std::string err = testing::internal::GetCapturedStderr();
	chunkFirstFree = savedFree;
	chunkFreeCount = savedFreeCount;
	chunkCount     = savedCount;
	const std::string line = "[SRV] edit at 1000,520,1000 from client 0 refused: no chunk record could be had\n";
	EXPECT_NE(err.find(line), std::string::npos) << err;
	EXPECT_EQ(err.find("refused", err.find(line) + line.size()), std::string::npos) << err; // once a second
}

// A client's drop becomes a server drop; a pick-up request gives it to a sender within 32 blocks only, and
// everybody hears that it is gone. Mining a block by message drops what the block yields.
TEST_F(DispatchTest, ItemDropsAreMadePickedUpNearbyAndMinedBlocksDrop) {
	blockTypeInit();   // the fire health that keeps a stone drop from burning up at once
	const vec at = {1000.5f, 500, 1000.5f};
	bigchungusSetB(1000, 499, 1000, 3);
	ASSERT_TRUE(testClientSend(&a, msgItemDropNew{netVecOf(at), {0.01f, 0, 0}, {17, 5}}));
	const float nan = std::nanf("");
	ASSERT_TRUE(testClientSend(&a, msgItemDropNew{{nan, 500, 1000}, {0, 0, 0}, {17, 5}}));   // refused
	ASSERT_TRUE(testClientSend(&a, msgItemDropNew{netVecOf(at), {0, 0, 0}, {17, 0}}));       // nothing to drop
	pump({&a, &b}, 5);
	ASSERT_EQ(itemDropCount, 1u);
	const itemDrop &d = itemDropList[0];
	ASSERT_NE(d.ent, nullptr);
	EXPECT_EQ(d.itm.ID, 17);
	EXPECT_EQ(d.itm.amount, 5);
	EXPECT_EQ(d.player, 0);
	EXPECT_EQ(d.ent->vel.x, 0.01f);
	for (u32 s = 0; s < 2; s++) EXPECT_EQ(clients[s].itemDropPriorityCount, 1u);

	character *ch = clients[1].character;
	ch->pos       = vecAdd(d.ent->pos, vec{40, 0, 0});
	ASSERT_TRUE(testClientSend(&b, msgItemDropPickup{0}));
	ASSERT_TRUE(testClientSend(&b, msgItemDropPickup{9}));   // no such drop
	pump({&a, &b}, 5);
	ASSERT_NE(d.ent, nullptr);
	ch->pos = vecAdd(d.ent->pos, vec{31, 0, 0});
	b.inbox.clear();
	ASSERT_TRUE(testClientSend(&b, msgItemDropPickup{0}));
	msgPlayerPickupItem got;
	ASSERT_TRUE(waitMsg({&a, &b}, &b, MSG_PLAYER_PICKUP_ITEM, &got));
	EXPECT_EQ(got.itm.ID, 17);
	EXPECT_EQ(got.itm.amount, 5);
	EXPECT_EQ(d.ent, nullptr);
	msgItemDropUpdate gone;
	ASSERT_TRUE(waitMsg({&a, &b}, &a, MSG_ITEM_DROP_UPDATE, &gone));
	EXPECT_EQ(gone.index, 0);
	EXPECT_EQ(gone.itm.amount, 0);
	pump({&a, &b}, 3);
	for (auto &m : a.inbox) EXPECT_NE(m.type, MSG_PLAYER_PICKUP_ITEM);   // only the sender gets it

	clients[0].character->pos = at;
	ASSERT_TRUE(testClientSend(&a, msgMineBlock{1000, 499, 1000, 3, 0}));
	pump({&a, &b}, 5);
	EXPECT_EQ(worldGetB(1000, 499, 1000), 0);
	u32 stone = 0;
	for (u32 i = 0; i < itemDropCount; i++) stone += itemDropList[i].ent && itemDropList[i].itm.ID == 3;
	EXPECT_EQ(stone, 1u);
}

TEST_F(DispatchTest, ProjectilesAreWrittenOnlyByTheirOwner) {
	struct Row {
		u32 sender;
		u16 index;
		bool stored;
	} rows[] = {{0, 300, false}, {1, 300, true}, {0, 255, true}, {1, 256, true}, {1, 8192, false}, {1, 65535, false}};
	for (const Row &r : rows) {
		projectileListReset();
		msgProjectileUpdate m{};
		m.index = r.index;
		m.style = PROJ_BLASTER;
		m.ttl   = 50;
		handle(r.sender, m);
		if (r.index < PROJECTILE_MAX) {
			EXPECT_EQ(projectileList[r.index].style == PROJ_BLASTER, r.stored) << r.index;
		}
		pump({&a, &b}, 2);
		bool seen = false;
		for (auto it = a.inbox.begin(); it != a.inbox.end(); it = a.inbox.erase(it)) seen |= it->type == MSG_PROJECTILE_UPDATE;
		EXPECT_EQ(seen, r.stored) << r.sender << " " << r.index;
	}
	// A shot is its sender's whatever source it names, and in the last client's block, which is also the
	// server's own range, a live server projectile is never overwritten.
	projectileListReset();
	msgProjectileUpdate m{};
	m.index  = 257;
	m.style  = PROJ_BLASTER;
	m.source = beingNew(BEING_CHARACTER, 0);
	handle(1, m);
	EXPECT_EQ(projectileList[257].source, beingNew(BEING_CHARACTER, 1));
	const being guardian = beingNew(BEING_ANIMAL, 4);
	for (const bool serverOwned : {true, false}) {
		projectileListReset();
		projectileList[PROJECTILE_SERVER_FIRST + 9] = {};
		projectileList[PROJECTILE_SERVER_FIRST + 9].style  = serverOwned ? PROJ_BLASTER : 0;
		projectileList[PROJECTILE_SERVER_FIRST + 9].source = guardian;
		m.index = PROJECTILE_SERVER_FIRST + 9;
		m.style = PROJ_BLASTER;
		m.ttl   = 77;
		handle(PROJECTILE_SERVER_FIRST / PROJECTILE_SLOTS_PER_PLAYER, m);
		EXPECT_EQ(projectileList[m.index].source == guardian, serverOwned);
	}
	msgRopeUpdate rope{};
	rope.index = 512;
	rope.a     = 1;
	handle(0, rope);   // outside the rope pool: ignored
	rope.index = 3;
	handle(0, rope);
	EXPECT_EQ(ropeList[3].a, 1u);
}

TEST_F(DispatchTest, CharacterUpdateIgnoresNonFinitePositions) {
	const float nan = std::nanf(""), inf = INFINITY;
	struct Row {
		netVec pos;
		bool hookOut;
		netVec hookPos;
		bool taken;
	} rows[] = {
	    {{nan, 1, 1}, false, {}, false},
	    {{1, inf, 1}, false, {}, false},
	    {{1, 2, 3}, true, {nan, 0, 0}, false},
	    {{1, 2, 3}, true, {4, 5, 6}, true},
	    {{7, 8, 9}, false, {}, true},
	};
	for (const Row &r : rows) {
		character *ch = clients[0].character;
		ch->pos       = vec{100, 100, 100};
		clients[0].flags &= ~CLIENT_F_UPDATED;
		msgCharacterUpdateToServer m{};
		m.pos     = r.pos;
		m.hookOut = r.hookOut;
		m.hookPos = r.hookPos;
		m.hp      = 17;
		handle(0, m);
		EXPECT_EQ(ch->pos.x == r.pos.x && ch->pos.y == r.pos.y, r.taken);
		EXPECT_EQ((clients[0].flags & CLIENT_F_UPDATED) != 0, r.taken);
		if (r.taken) {
			EXPECT_EQ(ch->hp, 17);
			EXPECT_EQ(ch->hook != nullptr, r.hookOut);
		}
	}
	// A far-off dirty chunk is ignored, never read outside the world table.
	handle(0, msgDirtyChunk{100, 40000, 100});
	handle(0, msgDirtyChunk{65535, 32767, 65535});
	EXPECT_TRUE(alive(&a));
}

TEST_F(DispatchTest, ChatAndDyingLines) {
	msgChat c{};
	memset(c.text, 'x', 250);
	ASSERT_TRUE(testClientSend(&a, c));
	pump({&a, &b}, 5);
	const std::string want = "Al: " + std::string(192, 'x');
	EXPECT_EQ(chats(&a), std::vector<std::string>{want});
	EXPECT_EQ(chats(&b), std::vector<std::string>{want});

	struct Row {
		u16 culprit;
		const char *line;
	} rows[] = {{0xFFFF, "Bea fell"}, {0, "Al fell Bea"}, {3, "Bea fell"}};
	for (const Row &r : rows) {
		msgDying d{};
		d.culprit = r.culprit;
		strcpy(d.text, "fell");
		ASSERT_TRUE(testClientSend(&b, d));
		pump({&a, &b}, 5);
		EXPECT_EQ(chats(&a), std::vector<std::string>{r.line});
	}
}

TEST_F(DispatchTest, FiftyLargeRemoteEvaluationsAllAnswer) {
	// Each leaves thousands of values of garbage; the next must still fit its budget.
	auto ask = [&](const char *text, const char *want) {
		msgLispSExpr m{};
		m.id = 9;
		snprintf(m.text, sizeof m.text, "%s", text);
		ASSERT_TRUE(testClientSend(&b, m));
		msgLispSExpr reply;
		ASSERT_TRUE(waitMsg({&a, &b}, &b, MSG_LISP_SEXPR, &reply, 10000)) << text;
		EXPECT_EQ(strncmp(reply.text, want, strlen(want)), 0) << text << " answered " << reply.text;
	};
	ask("(def keep 7)", "7");
	for (int i = 0; i < 50; i++) ask("(make-list 3000 0 #nil)", "(0 0 0");
	ask("keep", "7");
	ask("pid", "1");
}

TEST_F(DispatchTest, RemoteEvaluationInTheConnectionsClosure) {
	auto ask = [&](testClient *t, uint8_t id, const char *text) {
		msgLispSExpr m{};
		m.id = id;
		snprintf(m.text, sizeof m.text, "%s", text);
		EXPECT_TRUE(testClientSend(t, m));
	};
	// id 0: the answer is a chat line for everybody.
	ask(&a, 0, "(begin (+ 1 2))");
	pump({&a, &b}, 5);
	EXPECT_EQ(chats(&a), std::vector<std::string>{"3"});
	EXPECT_EQ(chats(&b), std::vector<std::string>{"3"});

	struct Row {
		testClient *who;
		const char *text;
		const char *reply;
	} rows[] = {
	    {&b, "pid", "1"},
	    {&a, "pid", "0"},
	    {&b, "(def answer 42)", "42"},
	    {&b, "answer", "42"},
	    {&a, "answer", "answer"},   // a definition lives in its own connection's closure
	};
	for (const Row &r : rows) {
		ask(r.who, 5, r.text);
		msgLispSExpr reply;
		ASSERT_TRUE(waitMsg({&a, &b}, r.who, MSG_LISP_SEXPR, &reply)) << r.text;
		EXPECT_EQ(reply.id, 5);
		EXPECT_STREQ(reply.text, r.reply) << r.text;
	}
	// A long answer is cut to what one message carries.
	std::string big = "(cat \"" + std::string(2000, 'y') + "\" \"" + std::string(2000, 'z') + "\" \"" +
	                  std::string(100, 'w') + "\")";
	ask(&a, 6, big.c_str());
	testClientMsg m;
	ASSERT_TRUE(waitFor({&a, &b}, &a, MSG_LISP_SEXPR, &m));
	EXPECT_LE(m.payload.size(), NET_LISP_TEXT_MAX + 2u);
	EXPECT_GE(m.payload.size(), 4000u);
	// Definitions and pid outlive collections; a runaway evaluation stops at its budget and the
	// connection goes on.
	for (int i = 0; i < 3; i++) lGCCollect();
	struct After {
		const char *text;
		const char *reply;
	} after[] = {{"(def spin (λ (n) (spin (+ n 1))))", nullptr}, {"(spin 0)", nullptr}, {"answer", "42"},
	             {"pid", "1"}, {"(+ answer pid)", "43"}};
	for (const After &r : after) {
		ask(&b, 8, r.text);
		msgLispSExpr reply;
		ASSERT_TRUE(waitMsg({&a, &b}, &b, MSG_LISP_SEXPR, &reply, 10000)) << r.text;
		if (r.reply) {
			EXPECT_STREQ(reply.text, r.reply) << r.text;
		}
		lGCCollect();
	}
	// The closure is a collector root while the connection lives; at close it is left to the collector,
	// which takes it back.
	const u32 cl = lClosureIndex(clients[1].cl);
	ASSERT_NE(cl, 0u);
	EXPECT_TRUE(lClosureList[cl].flags & LF_ROOT);
	serverCloseClient(1);
	EXPECT_FALSE(lClosureList[cl].flags & LF_ROOT);
	EXPECT_TRUE(lClosureList[cl].flags & LF_ALLOCATED);   // not freed directly
	lGCCollect();
	EXPECT_FALSE(lClosureList[cl].flags & LF_ALLOCATED);
}

TEST_F(DispatchTest, ChungusRequestsAreQueuedOnceAndAtMost128) {
	client *c = &clients[0];
	handle(0, msgRequestChungus{{10, 20, 30}});
	handle(0, msgRequestChungus{{10, 20, 30}});
	EXPECT_EQ(c->chungusRequestCount, 1u);
	for (u32 i = 0; c->chungusRequestCount < 128; i++) handle(0, msgRequestChungus{{static_cast<u8>(i), 1, 1}});
	handle(0, msgRequestChungus{{200, 2, 2}});
	EXPECT_EQ(c->chungusRequestCount, 128u);
	EXPECT_NE(c->chungusRequests[127].x, 200);
}

TEST_F(DispatchTest, RequestSpawnPosPlacesThePlayerAtSpawn) {
	clients[0].character->pos = vec{5, 5, 5};
	ASSERT_TRUE(testClientSend(&a, msgRequestSpawnPos{}));
	msgPlayerPos p;
	ASSERT_TRUE(waitMsg({&a, &b}, &a, MSG_PLAYER_POS, &p));
	EXPECT_FLOAT_EQ(p.pos.x, world.spawn[0] + 0.5f);
	EXPECT_FLOAT_EQ(p.pos.y, world.spawn[1] + 2.f);
	EXPECT_FLOAT_EQ(p.rot.x, 135.f);
	EXPECT_FLOAT_EQ(clients[0].character->pos.z, world.spawn[2] + 0.5f);
}

} // namespace
