// End to end over loopback TCP: the network server listens on a free port and test clients connect as
// the game client does; the real socket layer and the real save files are used.
#include "tests/support/net_fixture.h"

#include "common/platform/socket.h"
#include "server/world/savefile.h"
#include "server/world/worldfile.h"
#include "tests/support/process.h"

#include <filesystem>
#include <random>

namespace {

namespace fs = std::filesystem;

void socketCloseFd(int fd) { socketClose(&fd); }

struct LoopbackTest : NetTest {
	u16 port = 0;
	void SetUp() override {
		NetTest::SetUp();
		serverIO = {socketSend, socketRecv, socketCloseFd, socketLastError};
		ASSERT_TRUE(serverListen(0));
		port = serverPort();
		ASSERT_NE(port, 0);
	}
	void TearDown() override {
		serverShutdownListen();
		NetTest::TearDown();
	}
	static int slotOf(const char *name) {
		for (u32 i = 0; i < clientCount; i++) {
			if (clients[i].state == CS_PLAYING && strcmp(clients[i].name, name) == 0) return static_cast<int>(i);
		}
		return -1;
	}
	int connectAs(testClient *tc, const char *name, std::vector<testClient *> others = {}) {
		if (!testClientConnect(tc, port, name)) return -1;
		others.push_back(tc);
		pumpUntil(others, [&] { return slotOf(name) >= 0; }, 2000);
		return slotOf(name);
	}
};

TEST_F(LoopbackTest, AdmissionPingChatNamesAndLeaving) {
	testClient a, b;
	ASSERT_EQ(connectAs(&a, "Ann"), 0);
	ASSERT_EQ(connectAs(&b, "Ben", {&a}), 1);
	pump({&a, &b}, 20);
	// The admission sequence in order (the join lines of later players may come between).
	std::vector<uint8_t> types;
	for (auto &m : b.inbox) {
		if (m.type != MSG_CHARACTER_NAME && m.type != MSG_KEEPALIVE) types.push_back(m.type);
	}
	const std::vector<uint8_t> want = {MSG_PLAYER_POS,   MSG_CHARACTER_SET_INVENTORY, MSG_CHARACTER_SET_EQUIPMENT,
	                                   MSG_CHARACTER_SET_DATA, MSG_CHAT, MSG_SET_TIME, MSG_WEATHER_UPDATE, MSG_PING_PONG};
	ASSERT_GE(types.size(), want.size());
	EXPECT_EQ(std::vector<uint8_t>(types.begin(), types.begin() + want.size()), want);
	EXPECT_GT(b.pingsAnswered, 0u);
	chats(&a);
	chats(&b);

	// A ping is answered; keep-alives arrive once a second.
	b.answerPing = false;
	ASSERT_TRUE(testClientSend(&b, msgPingPong{}));
	testClientMsg m;
	ASSERT_TRUE(waitFor({&a, &b}, &b, MSG_PING_PONG, &m));
	b.answerPing = true;
	netfix::clockMs += 1001;
	ASSERT_TRUE(waitFor({&a, &b}, &a, MSG_KEEPALIVE, &m));

	// Chat goes to everybody as "name: text".
	msgChat c{};
	strcpy(c.text, "hello there");
	ASSERT_TRUE(testClientSend(&a, c));
	pumpUntil({&a, &b}, [&] { return b.inbox.size() > 0 && !chats(&b).empty(); });
	pump({&a, &b}, 5);
	EXPECT_EQ(chats(&a), std::vector<std::string>{"Ann: hello there"});

	// A third connection with a name in use is closed; the first keeps playing.
	testClient dup;
	ASSERT_TRUE(testClientConnect(&dup, port, "Ann"));
	pumpUntil({&a, &b, &dup}, [&] { return dup.closed; });
	EXPECT_TRUE(dup.closed);
	EXPECT_EQ(slotOf("Ann"), 0);

	// Goodbye: answered and closed, the others see the leave line.
	ASSERT_TRUE(testClientSend(&b, msgGoodbye{}));
	ASSERT_TRUE(waitFor({&a, &b}, &b, MSG_GOODBYE, &m));
	pumpUntil({&a, &b}, [&] { return b.closed; });
	EXPECT_TRUE(b.closed);
	pump({&a}, 10);
	EXPECT_EQ(chats(&a), std::vector<std::string>{"Ben[1] left"});
}

TEST_F(LoopbackTest, ChunkStreamingAndRemoteEvaluation) {
	testClient a;
	ASSERT_EQ(connectAs(&a, "Eve"), 0);
	const int cx = 128, cy = 120, cz = 128;
	const int x = cx * 256 + 77, y = cy * 256 + 5, z = cz * 256 + 200;
	ASSERT_TRUE(testClientSend(&a, msgPlaceBlock{static_cast<u16>(x), static_cast<u16>(y), static_cast<u16>(z), 11}));
	ASSERT_TRUE(testClientSend(&a, msgRequestChungus{{cx, cy, cz}}));
	msgSetChungusLoaded loaded;
	ASSERT_TRUE(waitMsg({&a}, &a, MSG_SET_CHUNGUS_LOADED, &loaded, 5000));
	EXPECT_EQ(loaded.x, cx);
	std::vector<std::array<int, 3>> origins;
	bool placed = false;
	for (auto &m : a.inbox) {
		if (m.type != MSG_CHUNK_DATA) continue;
		static msgChunkData d;
		const packet p{m.type, uint32_t(m.payload.size()), m.payload.data(), PACKET_TO_CLIENT};
		ASSERT_TRUE(msgRead(p, &d));
		origins.push_back({d.x, d.y, d.z});
		if (d.x == (x & ~15) && d.y == (y & ~15) && d.z == (z & ~15))
			placed = d.blocks[((x & 15) * 16 + (y & 15)) * 16 + (z & 15)] == 11;
	}
	EXPECT_FALSE(origins.empty());
	EXPECT_TRUE(std::is_sorted(origins.begin(), origins.end()));
	EXPECT_TRUE(placed);
	a.inbox.clear();

	msgLispSExpr e{};
	strcpy(e.text, "(begin (+ 1 2))");
	ASSERT_TRUE(testClientSend(&a, e));
	pumpUntil({&a}, [&] { return !a.inbox.empty(); });
	pump({&a}, 5);
	EXPECT_EQ(chats(&a), std::vector<std::string>{"3"});
	e.id = 4;
	strcpy(e.text, "(begin (def mine (+ pid 40)))");
	ASSERT_TRUE(testClientSend(&a, e));
	msgLispSExpr reply;
	ASSERT_TRUE(waitMsg({&a}, &a, MSG_LISP_SEXPR, &reply));
	strcpy(e.text, "(begin mine)");
	ASSERT_TRUE(testClientSend(&a, e));
	ASSERT_TRUE(waitMsg({&a}, &a, MSG_LISP_SEXPR, &reply));
	EXPECT_STREQ(reply.text, "40");
}

TEST_F(LoopbackTest, BadInputNeverStopsTheServer) {
	testClient good;
	ASSERT_EQ(connectAs(&good, "Good"), 0);
	auto stillServing = [&] {
		good.answerPing = false;
		testClientMsg m;
		const bool ok = testClientSend(&good, msgPingPong{}) && waitFor({&good}, &good, MSG_PING_PONG, &m);
		good.answerPing = true;
		return ok;
	};
	// An oversized header, short messages of every type, and random bytes after the name line.
	std::mt19937 rng(11);
	for (int kind = 0; kind < 3; kind++) {
		testClient bad;
		const std::string name = "bad" + std::to_string(kind);
		ASSERT_GE(connectAs(&bad, name.c_str(), {&good}), 1);
		std::vector<uint8_t> bytes;
		if (kind == 0) {
			bytes.resize(4);
			wirePutU32(bytes.data(), packetHeader(MSG_CHAT, 1 << 20));
		} else if (kind == 1) {
			for (unsigned t = 0; t < MSG_TYPE_COUNT; t++) {
				const uint32_t need = networkMinPayload(PACKET_TO_SERVER, t);
				if (!networkAccepts(PACKET_TO_SERVER, t) || need == 0) continue;
				uint8_t h[4];
				wirePutU32(h, packetHeader(static_cast<uint8_t>(t), need - 1));
				bytes.insert(bytes.end(), h, h + 4);
				bytes.insert(bytes.end(), need - 1, 0);
			}
		} else {
			bytes.resize(30000);
			for (auto &b : bytes) b = static_cast<uint8_t>(rng());
		}
		testClientSendRaw(&bad, bytes.data(), bytes.size());
		pump({&good, &bad}, 30);
		if (kind == 0) {
			EXPECT_TRUE(bad.closed);
		} else if (kind == 1) {
			EXPECT_FALSE(bad.closed);
		}
		ASSERT_TRUE(stillServing()) << name;
	}

	// A 33rd connection is closed at once.
	std::vector<testClient> more(CLIENT_MAX);
	int open = 0;
	for (auto &t : more) {
		if (testClientConnect(&t, port, ("m" + std::to_string(open++)).c_str())) pump({&good}, 1);
	}
	pump({&good}, 20);
	int closedCount = 0;
	for (auto &t : more) {
		testClientPoll(&t, 0);
		closedCount += t.closed;
	}
	EXPECT_GE(closedCount, 1);
	EXPECT_LE(clientCount, CLIENT_MAX);
	ASSERT_TRUE(stillServing());
}

// A client that sends requests and never reads: it is dropped, the other keeps receiving.
TEST_F(LoopbackTest, ClientThatNeverReadsIsDropped) {
	testClient reader, stuck;
	ASSERT_EQ(connectAs(&reader, "Reader"), 0);
	ASSERT_EQ(connectAs(&stuck, "Stuck", {&reader}), 1);
	// A slow line: small socket buffers at both ends, so that what the server cannot hand out stays in
	// its send buffer rather than in the kernel's.
	const int small = 4096;
	setsockopt(stuck.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
	setsockopt(clients[1].socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
	std::mt19937 rng(5);
	// Every answer differs, so that compression cannot shrink what piles up.
	static msgLispSExpr m{};
	m.id = 9;
	int pongs = 0;
	std::vector<std::string> lines;
	for (int round = 0; round < 3000 && clients[1].state == CS_PLAYING; round++) {
		m.text[0] = '"';
		for (int i = 1; i <= 4000; i++) m.text[i] = static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 26);
		m.text[4001] = '"';
		m.text[4002] = 0;
		testClientSend(&stuck, m);
		if (round % 50 == 0) testClientSend(&reader, msgPingPong{});
		serverHandleEvents();
		testClientPoll(&reader, 0);
		for (auto it = reader.inbox.begin(); it != reader.inbox.end(); it = reader.inbox.erase(it)) {
			pongs += it->type == MSG_PING_PONG;
			if (it->type == MSG_CHAT) lines.push_back(chatText(*it));
		}
	}
	EXPECT_EQ(clients[1].state, CS_CLOSED);
	EXPECT_GT(pongs, 10);
	pump({&reader}, 10);
	for (const auto &l : chats(&reader)) lines.push_back(l);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Stuck[1] left"), lines.end());
}

// Real player files in a fresh folder: a name that tries to climb out gets no file at all.
TEST_F(LoopbackTest, PlayerFilesStayInTheSavegameFolder) {
	tempWorkDir work("skyvara-net");
	ASSERT_TRUE(work.entered());
	const fs::path dir = work.path;
	fs::create_directories(dir / "save" / "t");
	snprintf(optionSavegame, sizeof optionSavegame, "t");
	serverSave = {characterLoadData, characterSaveData, +[](bool) -> u32 { return 0; }};
	for (const char *name : {"../../evil", "Good"}) {
		testClient c;
		const int slot = connectAs(&c, name);
		ASSERT_GE(slot, 0) << name;   // admitted either way
		serverCloseClient(static_cast<u32>(slot));
	}
	std::vector<std::string> files;
	for (auto &e : fs::recursive_directory_iterator(dir)) {
		if (e.is_regular_file()) files.push_back(fs::relative(e.path(), dir).string());
	}
	EXPECT_TRUE(work.leave());
	EXPECT_EQ(files, std::vector<std::string>{"save/t/Good.player"});
}

} // namespace
