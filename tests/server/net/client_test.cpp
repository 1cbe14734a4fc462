// Connections: the admission sequence, slot rules, the introduction's time limit, names, and closing.
#include "tests/support/net_fixture.h"

#include <poll.h>

namespace {

// Everything the server wrote to the test end so far, raw.
std::vector<uint8_t> readRaw(int fd) {
	std::vector<uint8_t> out;
	uint8_t buf[65536];
	for (;;) {
		// MSG_DONTWAIT ends the loop once the socket is empty, so this returns what has been
		// flushed so far and does not wait for more. End of stream and errors end it the same way,
		// so a caller cannot tell them apart here.
		const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
		if (n <= 0) break;
		out.insert(out.end(), buf, buf + n);
	}
	return out;
}

// Runs the raw stream through packetSplit, whose callback appends each message's type to the
// vector passed as context. Messages inside a container are reported one by one, so the result is
// the order the client sees. Bytes left over from an incomplete message fail the consumed check.
std::vector<uint8_t> decodeTypes(const std::vector<uint8_t> &raw) {
	std::vector<uint8_t> types;
	const packetReceiver r{PACKET_TO_CLIENT, -1, NET_CLIENT_RECV_BUF, 0,
	                       [](void *ctx, const packet &p) {
		                       static_cast<std::vector<uint8_t> *>(ctx)->push_back(p.type);
		                       return true;
	                       },
	                       &types, nullptr};
	const packetSplitResult res = packetSplit(r, raw.data(), raw.size());
	EXPECT_FALSE(res.fatal);
	EXPECT_EQ(res.consumed, raw.size());
	return types;
}

// Waits up to 200 ms for the socket to report something, then takes a read of 0 bytes as the
// orderly end of the stream. If unread data is still queued, this consumes one byte of it and
// returns false, so use it where nothing was sent.
bool peerClosed(int fd) {
	pollfd p{fd, POLLIN, 0};
	if (poll(&p, 1, 200) <= 0) return false;
	uint8_t b;
	return recv(fd, &b, 1, MSG_DONTWAIT) == 0;
}

TEST_F(NetTest, AdmissionSequenceArrivesInOrderInsideAContainer) {
	// Set before anyone joins, because the admission carries the time and Bob's copy is compared
	// with it below.
	gameTime = 0x12345;
	testClient a;
	const int slot = attach(&a);
	ASSERT_EQ(slot, 0);
	// The length is 10 bytes of preamble plus 6 of name line. Both arrive in one write, yet each
	// needs its own pass, which is why the state is checked in between.
	testClientSendRaw(&a, "NATIVE\r\n\r\nAlice\n", 16);
	serverHandleEvents();   // the preamble
	EXPECT_EQ(clients[0].state, CS_INTRO);
	serverHandleEvents();   // the name line, the admission and the flush
	ASSERT_EQ(clients[0].state, CS_PLAYING);
	// Nothing has pumped this client yet, so its whole admission is still unread on the
	// descriptor. A pump before this line would move those bytes into the inbox.
	const std::vector<uint8_t> raw = readRaw(a.fd);
	ASSERT_GE(raw.size(), 4u);
	EXPECT_EQ(packetHeaderType(wireGetU32(raw.data())), MSG_LZ4);
	const std::vector<uint8_t> want = {MSG_PLAYER_POS, MSG_CHARACTER_SET_INVENTORY, MSG_CHARACTER_SET_EQUIPMENT,
	                                   MSG_CHARACTER_SET_DATA, MSG_CHARACTER_NAME, MSG_CHAT, MSG_SET_TIME,
	                                   MSG_WEATHER_UPDATE, MSG_PING_PONG};
	EXPECT_EQ(decodeTypes(raw), want);
	EXPECT_EQ(netfix::playerLoads, std::vector<std::string>{"Alice"});

	// The same stream through the test client: contents of the messages.
	testClient b;
	ASSERT_EQ(join(&b, "Bob"), 1);
	msgPlayerPos pos;
	ASSERT_TRUE(waitMsg({&a, &b}, &b, MSG_PLAYER_POS, &pos));
	EXPECT_FLOAT_EQ(pos.pos.x, world.spawn[0] + 0.5f);
	EXPECT_FLOAT_EQ(pos.pos.y, world.spawn[1] + 2.0f);
	EXPECT_FLOAT_EQ(pos.rot.x, 135.f);
	EXPECT_FLOAT_EQ(pos.rot.y, 15.f);
	msgCharacterSetData data;
	ASSERT_TRUE(waitMsg({&a, &b}, &b, MSG_CHARACTER_SET_DATA, &data));
	EXPECT_EQ(data.slot, 1);
	EXPECT_EQ(data.hp, 20);
	msgSetTime t;
	ASSERT_TRUE(waitMsg({&a, &b}, &b, MSG_SET_TIME, &t));
	EXPECT_EQ(t.gameTime, 0x12345u);
	// Both see both names, and the join line.
	for (testClient *tc : {&a, &b}) {
		std::map<int, std::string> names;
		pumpUntil({&a, &b}, [&] {
			// Takes only the name messages out and leaves the rest, since the join line is looked
			// for in the same inbox afterwards. The map is keyed by slot, so a repeated name does
			// not end the wait early.
			for (auto it = tc->inbox.begin(); it != tc->inbox.end();) {
				if (it->type != MSG_CHARACTER_NAME) {
					++it;
					continue;
				}
				msgCharacterName n;
				const packet p{it->type, uint32_t(it->payload.size()), it->payload.data(), PACKET_TO_CLIENT};
				if (msgRead(p, &n)) names[n.slot] = n.name;
				it = tc->inbox.erase(it);
			}
			return names.size() == 2;
		});
		EXPECT_EQ(names[0], "Alice");
		EXPECT_EQ(names[1], "Bob");
		const auto lines = chats(tc);
		EXPECT_NE(std::find(lines.begin(), lines.end(), "Bob[1] joined"), lines.end());
	}
}

TEST_F(NetTest, SingleplayerBannerForTheOnlyClient) {
	optionSingleplayer = 1;
	testClient a;
	ASSERT_EQ(join(&a, "Solo"), 0);
	pump({&a});
	// The exact comparison also shows that no join line is sent beside the banner.
	EXPECT_EQ(chats(&a), std::vector<std::string>{"Started Singleplayer Server [Seed=4660]"});
}

TEST_F(NetTest, SlotsAreReusedAndTheTableHasRoomForExactly32) {
	testClient tc[33];
	for (int i = 0; i < 3; i++) ASSERT_EQ(join(&tc[i], ("p" + std::to_string(i)).c_str()), i);
	serverCloseClient(1);
	EXPECT_EQ(clientCount, 3u);
	EXPECT_EQ(clients[1].state, CS_CLOSED);
	ASSERT_EQ(join(&tc[3], "p3"), 3);   // a closed slot below the count is not taken while slots remain

	// The highest slot leaves while a lower one is closed: the count shrinks past both.
	serverCloseClient(3);
	serverCloseClient(2);
	EXPECT_EQ(clientCount, 1u);

	// Slot 0 is still held by p0, so 31 more connections fill the table. A bare connection without
	// a name is enough to occupy a slot.
	for (int i = 1; i < 32; i++) ASSERT_EQ(attach(&tc[i]), i);
	EXPECT_EQ(clientCount, 32u);
	testClient extra;
	EXPECT_EQ(attach(&extra), -1);   // no closed slot: refused at once
	EXPECT_TRUE(peerClosed(extra.fd));
	// Slot 17 is closed first, so reuse in order of closing would give 17 instead of 5. Slot 31
	// stays open, which keeps the count at 32 despite the gaps.
	serverCloseClient(17);
	serverCloseClient(5);
	EXPECT_EQ(attach(&extra), 5);    // the lowest closed slot
	EXPECT_EQ(clientCount, 32u);
}

TEST_F(NetTest, IntroductionMustFinishWithinTenSeconds) {
	// The limit falls exactly at 10000 ms after connecting. Partial progress does not extend it: a
	// finished preamble or an unfinished name is closed just like silence.
	struct Row {
		const char *sent;
		u64 after;
		bool open;
	} rows[] = {
	    {"", 9999, true},
	    {"", 10000, false},
	    {"NATIVE\r\n\r\n", 10000, false},
	    {"NATIVE\r\n\r\nname without end", 10000, false},
	    {"NATIVE\r\n\r\nLate\n", 9999, true},
	};
	for (const Row &r : rows) {
		// Gives each row a fresh server. The framework also calls SetUp and TearDown around the
		// whole test, so both have to bear being run twice in a row.
		SetUp();
		testClient a;
		const int slot = attach(&a);
		ASSERT_GE(slot, 0);
		testClientSendRaw(&a, r.sent, strlen(r.sent));
		// Two passes, one for the preamble and one for the name line, so that everything sent is
		// handled before the clock moves.
		serverHandleEvents();
		serverHandleEvents();
		netfix::clockMs += r.after;
		serverHandleEvents();
		EXPECT_EQ(clients[slot].state != CS_CLOSED, r.open) << '"' << r.sent << "\" after " << r.after;
		if (!r.open) {
			EXPECT_EQ(netfix::worldSaves, 0);
		}
		TearDown();
	}
}

TEST_F(NetTest, NamesFromTheNameLine) {
	// A name is cut to 31 characters, and only the line feed ends it, so a carriage return stays
	// in the name. Names unfit for a file name are still admitted unchanged.
	struct Row {
		std::string line;
		std::string name;
		bool file;   // the player file is read and written
	} rows[] = {
	    {"Bob\n", "Bob", true},
	    {std::string(40, 'x') + "\n", std::string(31, 'x'), true},
	    {"Carl\r\n", "Carl\r", false},   // a control byte: it plays, without a file
	    {"../../etc/evil\n", "../../etc/evil", false},
	    {".hidden\n", ".hidden", false},
	    {"a\\b\n", "a\\b", false},
	    {"c:d\n", "c:d", false},
	    {"\x1b[31mred\n", "\x1b[31mred", false},
	};
	for (const Row &r : rows) {
		SetUp();
		testClient a;
		const int slot = attach(&a);
		const std::string s = "NATIVE\r\n\r\n" + r.line;
		testClientSendRaw(&a, s.data(), s.size());
		pump({&a}, 3);
		ASSERT_EQ(clients[slot].state, CS_PLAYING) << r.line;
		EXPECT_EQ(std::string(clients[slot].name), r.name);
		EXPECT_EQ(netfix::playerLoads.size(), r.file ? 1u : 0u) << r.line;
		// Closing is what triggers the save, so the load and the save are both checked against the
		// same rule.
		serverCloseClient(static_cast<u32>(slot));
		EXPECT_EQ(netfix::playerSaves.size(), r.file ? 1u : 0u) << r.line;
		TearDown();
	}
	char esc[64];
	EXPECT_STREQ(serverConsoleEscape(esc, sizeof esc, "\x1b[31mred\x7f"), "\\x1B[31mred\\x7F");
}

TEST_F(NetTest, DuplicateNameIsClosedAndTheFirstPlayerKeepsPlaying) {
	testClient a, b;
	ASSERT_EQ(join(&a, "Dup"), 0);
	const int slot = attach(&b);
	testClientSendRaw(&b, "NATIVE\r\n\r\nDup\n", 14);
	pump({&a, &b}, 5);
	EXPECT_EQ(clients[slot].state, CS_CLOSED);
	EXPECT_EQ(clients[0].state, CS_PLAYING);
	EXPECT_TRUE(netfix::playerSaves.empty());   // the turned-away connection never writes Dup's file
	EXPECT_EQ(netfix::worldSaves, 0);
	// A closed slot's name does not block the name later.
	EXPECT_TRUE(testClientSend(&a, msgPingPong{}));
	testClientMsg m;
	EXPECT_TRUE(waitFor({&a}, &a, MSG_PING_PONG, &m));
}

TEST_F(NetTest, BytesAfterTheNameLineAreMessages) {
	testClient a;
	attach(&a);
	uint8_t ping[4];
	wirePutU32(ping, packetHeader(MSG_PING_PONG, 0));
	std::string s = "NATIVE\r\n\r\nEager\n";
	s.append(reinterpret_cast<char *>(ping), 4);
	testClientSendRaw(&a, s.data(), s.size());
	// Has to come before the pump: an answer to the admission's ping would itself be answered, and
	// the count would no longer be two.
	a.answerPing = false;
	pump({&a}, 5);
	int pongs = 0;
	for (auto &m : a.inbox) pongs += m.type == MSG_PING_PONG;
	EXPECT_EQ(pongs, 2);   // the admission's and the answer
}

TEST_F(NetTest, GoodbyeAndLeaveLines) {
	testClient a, b;
	ASSERT_EQ(join(&a, "Ann"), 0);
	ASSERT_EQ(join(&b, "Ben"), 1);
	pump({&a, &b});
	// Discards the join lines, so that the later comparison can demand the leave line alone.
	chats(&a);
	// Taken while the slot is open, as the close count is looked up by descriptor after the slot
	// has been closed.
	const int fdB = clients[1].socket;
	ASSERT_TRUE(testClientSend(&b, msgGoodbye{}));
	testClientMsg m;
	ASSERT_TRUE(waitFor({&a, &b}, &b, MSG_GOODBYE, &m));
	EXPECT_TRUE(m.payload.empty());
	EXPECT_EQ(clients[1].state, CS_CLOSED);
	EXPECT_EQ(clientCount, 1u);
	msgSetPlayerCount pc;
	ASSERT_TRUE(waitMsg({&a}, &a, MSG_SET_PLAYER_COUNT, &pc));
	EXPECT_EQ(pc.leaving, 1);
	pump({&a});
	EXPECT_EQ(chats(&a), std::vector<std::string>{"Ben[1] left"});
	EXPECT_EQ(netfix::playerSaves, std::vector<std::string>{"Ben"});
	EXPECT_EQ(netfix::worldSaves, 1);
	EXPECT_EQ(netfix::closeCount[fdB], 1);

	// A connection that never joined: no leave line sent, no files, but the names go out.
	testClient c;
	const int slot = attach(&c);
	const int fdC  = clients[slot].socket;
	netfix::closeCount.erase(fdC);   // descriptor numbers are reused
	serverCloseClient(static_cast<u32>(slot));
	serverCloseClient(static_cast<u32>(slot));
	pump({&a});
	EXPECT_TRUE(chats(&a).empty());
	EXPECT_EQ(netfix::worldSaves, 1);
	EXPECT_EQ(netfix::closeCount[fdC], 1);   // closing twice closes the socket once
}

TEST_F(NetTest, SingleplayerGoodbyeQuitsWithoutClosing) {
	optionSingleplayer = 1;
	testClient a;
	ASSERT_EQ(join(&a, "Solo"), 0);
	ASSERT_TRUE(testClientSend(&a, msgGoodbye{}));
	pump({&a}, 5);
	// In multiplayer a goodbye closes the slot during the pass; here it raises quit and the slot
	// stays in play.
	EXPECT_EQ(quit, 1);
	EXPECT_EQ(clients[0].state, CS_PLAYING);
}

TEST_F(NetTest, PeerThatGoesAwayIsClosed) {
	testClient a, b;
	ASSERT_EQ(join(&a, "Stay"), 0);
	ASSERT_EQ(join(&b, "Gone"), 1);
	// No goodbye is sent, so the server has to notice the loss from the socket itself.
	testClientClose(&b);
	pump({&a}, 5);
	EXPECT_EQ(clients[1].state, CS_CLOSED);
	EXPECT_EQ(clients[0].state, CS_PLAYING);
}

TEST_F(NetTest, SilentJoinedClientIsClosedAfterAMinuteAndItsNameIsFreed) {
	struct Row {
		u64 quiet;
		bool open;
	} rows[] = {{59900, true}, {60000, false}};
	for (const Row &r : rows) {
		SetUp();
		testClient a;
		ASSERT_EQ(join(&a, "Mute"), 0);
		a.answerPing = false;   // reads, but sends nothing
		pump({&a}, 3);
		// Drops what the admission left behind, so the goodbye found below comes from the
		// time-out.
		a.inbox.clear();
		netfix::clockMs += r.quiet;
		serverHandleEvents();
		EXPECT_EQ(clients[0].state == CS_PLAYING, r.open) << r.quiet << " ms quiet";
		if (!r.open) {
			testClientMsg m;
			ASSERT_TRUE(waitFor({&a}, &a, MSG_GOODBYE, &m));
			msgGoodbye g;
			const packet p{m.type, static_cast<uint32_t>(m.payload.size()), m.payload.data(), PACKET_TO_CLIENT};
			ASSERT_TRUE(msgRead(p, &g));
			// A close for silence carries a reason, whereas the reply to a client's own goodbye
			// has an empty payload.
			EXPECT_STRNE(g.reason, "");
			EXPECT_EQ(netfix::playerSaves, std::vector<std::string>{"Mute"});
			testClient again;
			EXPECT_GE(join(&again, "Mute"), 0);
		}
		TearDown();
	}
}

TEST_F(NetTest, ClientThatSendsKeepsItsSlotPastAMinute) {
	testClient a;
	ASSERT_EQ(join(&a, "Talk"), 0);
	for (int i = 0; i < 5; i++) {
		// Each step stays under the 60 s limit while the sum reaches 150 s, so the test passes
		// only if received messages restart the count. The pump must follow the send, or the next
		// step would add to the same silence.
		netfix::clockMs += 30000;
		ASSERT_TRUE(testClientSend(&a, msgPingPong{}));
		pump({&a}, 3);
		ASSERT_EQ(clients[0].state, CS_PLAYING) << "after " << (i + 1) * 30 << " s";
	}
}

} // namespace
