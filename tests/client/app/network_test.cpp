// The network client against a scripted server on loopback: greeting, admission, ping, chunk streaming,
// framing limits, the time-out, goodbye, closed and misbehaving servers, and the send buffer's limits.
#include "tests/client/app/fakeserver.h"

#include "client/app/handler.h"
#include "client/game/tick.h"
#include "client/app/sender.h"
#include "client/game/player.h"
#include "client/game/world.h"
#include "common/game/character.h"
#include "common/game/profiler.h"
#include "common/platform/socket.h"

#include <cstring>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

bool hasType(const std::vector<fakeMsg> &msgs, uint8_t type) {
	for (const fakeMsg &m : msgs)
		if (m.type == type) return true;
	return false;
}

// Waits until the client's socket holds at least n unread bytes, so one receive sees them together.
void waitPending(size_t n) {
	// The limit runs on fakeRealMs, since fakeNowMs stands still unless a test moves it and a wait
	// on it would never end.
	const u64 end = fakeRealMs() + 2000;
	int have      = 0;
	while (fakeRealMs() < end) {
		// FIONREAD reports how much is queued without taking it out, so the client's next receive
		// still finds the bytes.
		if (ioctl(serverSocket, FIONREAD, &have) == 0 && static_cast<size_t>(have) >= n) return;
		fakeSleepMs(1);
	}
	// FAIL ends just this helper, not the test that called it; the caller runs on with the failure
	// recorded.
	FAIL() << "only " << have << " of " << n << " bytes arrived";
}

TEST_F(ClientNet, GreetsWithThePreambleAndTheNameLine) {
	struct Case {
		const char *name;
		std::string bytes;
	} cases[] = {
		{"Tester", std::string("NATIVE\r\n\r\nTester\n")},
		{"", std::string("NATIVE\r\n\r\n\n")},
		{"Twenty-seven-letters-long-n", std::string("NATIVE\r\n\r\nTwenty-seven-letters-long-n\n")},
	};
	for (const Case &c : cases) {
		strcpy(playerName, c.name);
		// A new time for each round, so that lastPing equal to fakeNowMs shows this clientInit set
		// it and it is not left from the round before.
		fakeNowMs += 5;
		clientInit();
		ASSERT_NE(serverSocket, SOCKET_NONE);
		ASSERT_TRUE(srv.accept());
		// One byte more than expected is asked for, so anything sent after the name's newline
		// would make the comparison fail.
		EXPECT_EQ(srv.readBytes(c.bytes.size() + 1, 300), c.bytes) << c.name;
		EXPECT_EQ(connectionState, 1);
		EXPECT_EQ(lastPing, fakeNowMs);
		clientInit(); // a second call while connected does nothing
		clientFree();
		srv.close();
	}
}

// A whole admission is put in one buffer and sent in one go, so the client has to cut the stream
// into messages itself. Position, inventory and equipment come ahead of the message that gives the
// slot, and must still end up on the client's own player.
TEST_F(ClientNet, AdmissionSetsTheOwnSlotAndFiresOnJoinOnce) {
	connectClient();
	std::vector<uint8_t> s;
	auto add = [&](const std::vector<uint8_t> &b) { s.insert(s.end(), b.begin(), b.end()); };
	add(fakeServer::build(msgPlayerPos{{10, 20, 30}, {90, 10, 0}, {0, 0, 0}}));
	msgCharacterSetInventory inv{};
	inv.count        = 40;
	inv.inventory[3] = {256, 7};
	add(fakeServer::build(inv));
	msgCharacterSetEquipment eq{};
	eq.count        = 3;
	eq.equipment[0] = {274, 1};
	add(fakeServer::build(eq));
	// The first three values come back below as hp 17, activeItem 2 and playerID 5.
	add(fakeServer::build(msgCharacterSetData{17, 2, 5, 0}));
	msgCharacterName nm{};
	nm.slot = 5;
	strcpy(nm.name, "Tester");
	add(fakeServer::build(nm));
	msgChat chat{};
	strcpy(chat.text, "Tester[5] joined");
	add(fakeServer::build(chat));
	add(fakeServer::build(msgSetTime{524288}));
	msgWeatherUpdate w{};
	w.windVel       = {0.5f, 0, 0};
	w.rainIntensity = 9;
	add(fakeServer::build(w));
	add(fakeServer::build(msgPingPong{}));
	ASSERT_TRUE(srv.sendRaw(s));

	// The time and the weather are near the end of the stream. Messages are handled in order, so
	// once both values are in, the ones checked below have been handled too.
	ASSERT_TRUE(pump([] { return connectionState == 2 && gameTime == 524288 && rainIntensity == 9; }));
	EXPECT_EQ(playerID, 5);
	EXPECT_EQ(playerList[5], player);
	EXPECT_EQ(fakeJoins, 1);
	EXPECT_EQ(player->pos.y, 20.f);
	EXPECT_EQ(player->flags & CHAR_F_UNSPAWNED, 0u); // placed
	EXPECT_EQ(player->hp, 17);
	EXPECT_EQ(player->activeItem, 2u);
	EXPECT_EQ(player->inventory[3].ID, 256);
	EXPECT_EQ(player->inventory[3].amount, 7);
	EXPECT_EQ(player->equipment[0].ID, 274);
	EXPECT_STREQ(playerNames[5], "Tester");
	EXPECT_STREQ(chatLog[CHAT_LINES - 1], "Tester[5] joined");
	EXPECT_EQ(windVel.x, 0.5f);
	// The ping is answered at once, and it renews the time-out.
	EXPECT_TRUE(hasType(srv.readMessages(), MSG_PING_PONG));
	EXPECT_EQ(lastPing, fakeNowMs);
	// A further round while already admitted must not fire the join again.
	clientTranceive();
	EXPECT_EQ(fakeJoins, 1);
}

// Each ping moves the latency to the mean of its old value and the time since the previous ping.
// The clock is moved before the ping is sent, so the gaps are exactly 40 and 100 ms.
TEST_F(ClientNet, PingPongIsAnsweredAndFeedsTheLatency) {
	connectClient();
	const u64 start = fakeNowMs;
	fakeNowMs += 40;
	ASSERT_TRUE(srv.send(msgPingPong{}));
	ASSERT_TRUE(pump([&] { return lastPing == start + 40; }));
	EXPECT_EQ(lastLatency, 20u); // (0 + 40) / 2
	fakeNowMs += 100;
	ASSERT_TRUE(srv.send(msgPingPong{}));
	ASSERT_TRUE(pump([&] { return lastPing == start + 140; }));
	EXPECT_EQ(lastLatency, 60u); // (20 + 100) / 2
	// Two pings must give exactly two answers, neither more nor fewer.
	int pongs = 0;
	for (const fakeMsg &m : srv.readMessages())
		if (m.type == MSG_PING_PONG) pongs++;
	EXPECT_EQ(pongs, 2);
}

TEST_F(ClientNet, ARequestedChungusIsReceivedAndStored) {
	connectClient();
	// The renderer's part: an empty chungus in the table, then the request.
	chungus *c = chungusNew(1, 0, 2);
	ASSERT_NE(c, nullptr);
	// The chungus has to be in the table before its chunks arrive: chunks for one the client does
	// not hold are dropped, as the stray one below shows.
	world[1][0][2] = c;
	// A nonzero request time marks the chungus as still awaited; the loaded message sets it back
	// to 0, which is what the pump further down waits for.
	c->requestTime = fakeNowMs;
	ASSERT_TRUE(msgSendRequestChungus(1, 0, 2));
	clientTranceive();
	bool asked = false;
	for (const fakeMsg &m : srv.readMessages())
		if (m.type == MSG_REQUEST_CHUNGUS) asked = m.payload == std::vector<uint8_t>{1, 0, 2, 0};
	ASSERT_TRUE(asked);

	// 64 chunks, the first half plain, the second half inside a container as the server batches them;
	// one more for a chungus the client does not hold.
	static msgChunkData chunks[64];
	std::vector<uint8_t> plain, boxed;
	for (int i = 0; i < 64; i++) {
		msgChunkData &d = chunks[i];
		// A chungus spans 256 blocks a side and a chunk 16, so these lie in chungus 1, 0, 2 as a
		// layer of 16 by 4 chunks. For i = 17: x = 256 + 16 = 272, y = 16, z = 512 + 48 = 560.
		d.x             = static_cast<uint16_t>(256 + (i % 16) * 16);
		d.y             = static_cast<uint16_t>((i / 16) * 16);
		d.z             = 512 + 48;
		// The pattern shifts with i, so a chunk stored in its neighbour's place fails the
		// comparison below.
		for (int b = 0; b < 4096; b++) d.blocks[b] = static_cast<uint8_t>((b * 7 + i) % 23);
		const auto f = fakeServer::build(d);
		(i < 32 ? plain : boxed).insert((i < 32 ? plain : boxed).end(), f.begin(), f.end());
	}
	static msgChunkData stray{};
	// 4096 / 256 = 16, so this chunk belongs to chungus 16, 0, 16, which was never put in the
	// table.
	stray.x = 4096;
	stray.y = 0;
	stray.z = 4096;
	stray.blocks[0] = 1;
	const auto strayBytes = fakeServer::build(stray);
	plain.insert(plain.end(), strayBytes.begin(), strayBytes.end());
	// It goes last into the container, behind the second half of the chunks, so a cleared request
	// time means that the 64 before it have been handled.
	const auto loaded = fakeServer::build(msgSetChungusLoaded{{1, 0, 2}});
	boxed.insert(boxed.end(), loaded.begin(), loaded.end());
	ASSERT_TRUE(srv.sendRaw(plain));
	ASSERT_TRUE(srv.sendRaw(fakeContainer(boxed)));

	ASSERT_TRUE(pump([&] { return c->requestTime == 0; }));
	for (int i = 0; i < 64; i++) {
		const msgChunkData &d = chunks[i];
		const chunk *k        = worldGetChunk(d.x, d.y, d.z);
		ASSERT_NE(k, nullptr) << i;
		EXPECT_EQ(k->x, d.x);
		EXPECT_EQ(k->y, d.y);
		EXPECT_EQ(k->z, d.z);
		EXPECT_EQ(memcmp(k->blocks, d.blocks, 4096), 0) << i;
		EXPECT_TRUE(k->flags & CHUNK_F_DIRTY) << i;
	}
	EXPECT_EQ(worldGetChunk(4096, 0, 4096), nullptr);
	// Exactly 64: the stray chunk did not leave an allocated chunk behind either.
	EXPECT_EQ(chunkCount, 64u);
}

TEST_F(ClientNet, AtMost4096MessagesAreHandledPerCall) {
	connectClient();
	std::vector<uint8_t> s;
	for (int i = 0; i < 5000; i++) {
		const auto k = fakeServer::build(msgKeepalive{});
		s.insert(s.end(), k.begin(), k.end());
	}
	ASSERT_TRUE(srv.sendRaw(s));
	// The 20000 bytes must be there before the call; otherwise it could run out of data before it
	// reaches the limit, and the counts below would depend on timing.
	waitPending(s.size());
	clientTranceive();
	EXPECT_EQ(nprofEntryList[MSG_KEEPALIVE].count, 4096u);
	// The rest has been received but not handled: 904 messages of 4 bytes, 3616 bytes, wait in the
	// receive buffer. The next call works them off although the server sends nothing more.
	EXPECT_EQ(recvBufLen, (5000u - 4096u) * 4u);
	clientTranceive();
	EXPECT_EQ(nprofEntryList[MSG_KEEPALIVE].count, 5000u);
	EXPECT_EQ(recvBufLen, 0u);
}

TEST_F(ClientNet, AMessageSplitAcrossReceivesIsHandledWhenComplete) {
	connectClient();
	msgChat chat{};
	strcpy(chat.text, "split in two");
	const auto b = fakeServer::build(chat);
	// The cut falls behind the 4-byte header but inside the text field, so the client knows the
	// length and must keep the 100 bytes until the rest is there.
	ASSERT_TRUE(srv.sendRaw(b.data(), 100));
	waitPending(100);
	clientTranceive();
	EXPECT_EQ(chatLog[CHAT_LINES - 1][0], 0);
	EXPECT_EQ(recvBufLen, 100u);
	ASSERT_TRUE(srv.sendRaw(b.data() + 100, b.size() - 100));
	ASSERT_TRUE(pump([] { return chatLog[CHAT_LINES - 1][0] != 0; }));
	EXPECT_STREQ(chatLog[CHAT_LINES - 1], "split in two");
	EXPECT_EQ(recvBufLen, 0u);
}

TEST_F(ClientNet, ASilentServerTimesOutAfterSixtySeconds) {
	connectClient();
	// Still within the limit. The ping restarts the count here, so the full time-out has to pass
	// once more from this moment.
	fakeNowMs += 59000;
	ASSERT_TRUE(srv.send(msgPingPong{})); // renews the time-out
	ASSERT_TRUE(pump([] { return lastPing == fakeNowMs; }));
	// A silence of exactly the time-out is still allowed; the one millisecond added below is what
	// ends the connection.
	fakeNowMs += CLIENT_PING_TIMEOUT;
	clientTranceive();
	EXPECT_NE(serverSocket, SOCKET_NONE);
	fakeNowMs += 1;
	clientTranceive();
	EXPECT_EQ(serverSocket, SOCKET_NONE);
	EXPECT_EQ(fakeMenuError, "Server timed out");
	EXPECT_STREQ(clientLastError, "Server timed out");
	EXPECT_EQ(fakeMenus, 1);
	// No connection, no second time-out.
	fakeNowMs += CLIENT_PING_TIMEOUT * 2;
	clientTranceive();
	EXPECT_EQ(fakeMenus, 1);
}

TEST_F(ClientNet, GoodbyeWithAndWithoutReason) {
	struct Case {
		const char *reason;
		const char *line;
	} cases[] = {
		{"Server is shutting down", "[CLI] Received Goodbye: 'Server is shutting down'\n"},
		{"", "[CLI] Received Goodbye: ''\n"},
	};
	for (const Case &c : cases) {
		connectClient();
		msgGoodbye g{};
		strcpy(g.reason, c.reason);
		// Messages after the goodbye are never handled.
		std::vector<uint8_t> s = fakeServer::build(g);
		// The value 77 is a marker: it would show in gameTime if the client went on through its
		// buffer after the goodbye.
		const auto after       = fakeServer::build(msgSetTime{77});
		s.insert(s.end(), after.begin(), after.end());
		ASSERT_TRUE(srv.sendRaw(s));
		testing::internal::CaptureStderr();
		const bool gone = pump([] { return serverSocket == SOCKET_NONE; });
		const std::string err = testing::internal::GetCapturedStderr();
		ASSERT_TRUE(gone) << c.reason;
		EXPECT_NE(err.find(c.line), std::string::npos) << err;
		EXPECT_EQ(fakeMenuError, c.reason);
		EXPECT_STREQ(clientLastError, c.reason);
		EXPECT_NE(gameTime, 77u);
		srv.close();
		// The next case expects an empty error line, so this one's text must not linger.
		fakeMenuError.clear();
	}
}

TEST_F(ClientNet, AClosedServerIsNoticedAtOnce) {
	struct Case {
		bool goodbye; // a goodbye with a reason just before the close
	} cases[] = {{false}, {true}};
	for (const Case &c : cases) {
		connectClient();
		chungus *chng  = chungusNew(0, 0, 0);
		// A chungus in the table is the witness that the drop also frees the world.
		world[0][0][0] = chng;
		msgChat chat{};
		strcpy(chat.text, "last words");
		ASSERT_TRUE(srv.send(chat));
		if (c.goodbye) {
			msgGoodbye g{};
			strcpy(g.reason, "Server closed");
			ASSERT_TRUE(srv.send(g));
		}
		srv.close();
		fakeMenus = 0;
		testing::internal::CaptureStderr();
		// The test's clock stands still here, so the time-out cannot be what ends the connection;
		// the close itself must be noticed.
		const bool gone = pump([] { return serverSocket == SOCKET_NONE; }, 500);
		testing::internal::GetCapturedStderr();
		ASSERT_TRUE(gone) << c.goodbye;
		EXPECT_EQ(fakeMenus, 1);
		EXPECT_EQ(world[0][0][0], nullptr);
		EXPECT_STREQ(clientLastError, c.goodbye ? "Server closed" : "");
		// What came before the close was handled (clientFree has cleared the chat lines since).
		EXPECT_GE(nprofEntryList[MSG_CHAT].count, 1u);
		// Sending afterwards queues nothing and raises no signal.
		EXPECT_FALSE(msgSendChat("anyone?"));
		EXPECT_EQ(sendBufLen, 0u);
		// The chat count would otherwise carry over and satisfy the next round's check without a
		// message having been handled.
		networkCountersReset();
	}
}

TEST_F(ClientNet, AConnectThatFailsDropsAtTheFirstSend) {
	srv.close();
	socketClose(&srv.listenFd); // nobody listens on the port any more
	strcpy(playerName, "Tester");
	// The refusal need not show yet at this point, so nothing is checked until clientTranceive has
	// used the socket.
	clientInit();
	clientTranceive();
	EXPECT_EQ(serverSocket, SOCKET_NONE);
	EXPECT_EQ(fakeMenus, 1);
}

TEST_F(ClientNet, ConnectFailuresShowTheirErrorLine) {
	// The top-level domain .invalid is reserved and never resolves, so the lookup fails on any
	// network.
	strcpy(serverName, "no-such-host.invalid");
	clientInit();
	EXPECT_EQ(serverSocket, SOCKET_NONE);
	EXPECT_EQ(fakeMenuError, "Error, no such host");
	EXPECT_STREQ(clientLastError, "Error, no such host");
}

TEST_F(ClientNet, NestedContainerIsSkippedAndTheConnectionStays) {
	connectClient();
	msgChat chat{};
	strcpy(chat.text, "outer");
	// The nested container comes first and the chat line behind it in the same outer one. The chat
	// line arriving proves that the skip moved past exactly the nested message; a time of 5 would
	// mean it had been unpacked.
	const auto inner = fakeContainer(fakeServer::build(msgSetTime{5}));
	std::vector<uint8_t> content(inner);
	const auto c = fakeServer::build(chat);
	content.insert(content.end(), c.begin(), c.end());
	ASSERT_TRUE(srv.sendRaw(fakeContainer(content)));
	testing::internal::CaptureStderr();
	const bool got        = pump([] { return chatLog[CHAT_LINES - 1][0] != 0; });
	const std::string err = testing::internal::GetCapturedStderr();
	ASSERT_TRUE(got);
	EXPECT_NE(err.find("LZ4 Message inside an LZ4 Message skipped"), std::string::npos) << err;
	EXPECT_NE(gameTime, 5u);
	EXPECT_NE(serverSocket, SOCKET_NONE);
}

TEST_F(ClientNet, UndecodableContainerDropsTheConnection) {
	connectClient();
	ASSERT_TRUE(srv.sendRaw(fakeFrame(MSG_LZ4, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01})));
	testing::internal::CaptureStderr();
	const bool gone       = pump([] { return serverSocket == SOCKET_NONE; });
	const std::string err = testing::internal::GetCapturedStderr();
	ASSERT_TRUE(gone);
	EXPECT_NE(err.find("Decompression return -"), std::string::npos) << err;
	// The wording is left open; what counts is that there is a message and that the menu shows the
	// same one.
	EXPECT_NE(clientLastError[0], 0);
	EXPECT_EQ(fakeMenuError, clientLastError);
	EXPECT_EQ(fakeMenus, 1);
}

TEST_F(ClientNet, AMessageTooLongForTheReceiveBufferDropsTheConnection) {
	connectClient();
	std::vector<uint8_t> h(4);
	const uint32_t v = packetHeader(MSG_CHAT, PACKET_LEN_MAX);
	// The header goes out lowest byte first. It announces the greatest length and no payload
	// follows, so the client must drop on the announced length alone instead of waiting for data
	// that cannot fit.
	for (int i = 0; i < 4; i++) h[i] = static_cast<uint8_t>(v >> (8 * i));
	ASSERT_TRUE(srv.sendRaw(h));
	testing::internal::CaptureStderr();
	const bool gone = pump([] { return serverSocket == SOCKET_NONE; });
	testing::internal::GetCapturedStderr();
	EXPECT_TRUE(gone);
	EXPECT_NE(clientLastError[0], 0);
}

// No connection is made here. The senders must refuse without leaving bytes in the buffer, since
// those would otherwise go out ahead of the greeting of a later connection.
TEST_F(ClientNet, NothingIsQueuedWithoutASocket) {
	EXPECT_FALSE(queueToServer("abcd", 4));
	EXPECT_FALSE(msgSendChat("hello"));
	msgSendPlayerPos();
	clientGoodbye();
	EXPECT_EQ(sendBufLen, 0u);
	// A goodbye that could not be sent must not count as sent.
	EXPECT_FALSE(goodbyeSent);
}

TEST_F(ClientNet, AServerThatStopsReadingIsDroppedAfterABoundedWait) {
	connectClient();
	const int small = 4096;
	// Small kernel buffers at both ends fill after a few messages, so the backlog soon reaches the
	// client's own send buffer.
	setsockopt(serverSocket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
	setsockopt(srv.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
	clientSendWaitMs = 50;
	int queued       = 0;
	const u64 start  = fakeRealMs();
	while (queued < 100000 && msgSendChat("filler line that nobody reads")) queued++;
	const u64 took = fakeRealMs() - start;
	// A chat message takes 260 bytes, so the quotient is how many fit the send buffer. More than
	// that must have been accepted before the client gave up.
	EXPECT_GT(queued, static_cast<int>(CLIENT_SEND_BUF / 260)); // the buffer itself filled first
	EXPECT_LT(queued, 100000);
	EXPECT_EQ(serverSocket, SOCKET_NONE);
	EXPECT_STREQ(clientLastError, "Server stopped reading");
	// The wait is set to 50 ms; this generous bound on real time only tells a limited wait from an
	// endless one.
	EXPECT_LT(took, 5000u);
	// What reached the server is whole messages: nothing was cut out of the stream.
	srv.in.clear();
	// A message cut short would shift the ones behind it, and their headers would then be read
	// from the middle of a text.
	for (const fakeMsg &m : srv.readMessages(100)) EXPECT_EQ(m.type, MSG_CHAT);
}

TEST_F(ClientNet, ClientFreeEmptiesTheWorldAndResetsThePlayer) {
	connectClient();
	for (u8 i = 0; i < 3; i++) {
		chungus *c          = chungusNew(i, i, i);
		world[i][i][i]      = c;
		// One chunk in each chungus: the free count of 3 below shows that the chunks are given
		// back along with the chungus that holds them.
		c->chunks[0][0][0]  = chunkNew(i * 256, i * 256, i * 256);
	}
	playerID       = 3;
	playerList[3]  = player;
	// A second player in another slot, to show that the list is emptied beyond the client's own
	// entry.
	playerList[4]  = &characterList[1];
	characterList[1].hp = 15;
	characterCount = 2;
	player->hp     = 4;
	player->flags  = 0;
	strcpy(chatLog[CHAT_LINES - 1], "old line");
	clientFree();
	EXPECT_EQ(serverSocket, SOCKET_NONE);
	for (u8 i = 0; i < 3; i++) EXPECT_EQ(world[i][i][i], nullptr);
	EXPECT_EQ(chunkFreeCount, 3u);
	EXPECT_EQ(player->hp, 20);
	EXPECT_EQ(player->flags, static_cast<u32>(CHAR_F_UNSPAWNED));
	EXPECT_EQ(connectionState, 0);
	EXPECT_EQ(playerID, -1);
	EXPECT_EQ(playerList[4], nullptr);
	EXPECT_EQ(chatLog[CHAT_LINES - 1][0], 0);
	// clientFree itself leads back to the menu, and does so once.
	EXPECT_EQ(fakeMenus, 1);
}

} // namespace
