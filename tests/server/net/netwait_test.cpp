// The wait between main-loop passes: which sockets it watches and for what, the input a pass leaves that
// must not wait for the socket, its time-out arithmetic, and the platform's wait underneath, over socket
// pairs and a loopback listener. Every wait that should return does so because something is ready; the long
// time-outs only bound a failure.
#include "common/platform/clock.h"
#include "common/platform/socket.h"
#include "common/platform/wait.h"
#include "server/net/netwait.h"
#include "server/net/wsconn.h"
#include "tests/support/net_fixture.h"

#include <cstring>

namespace {

constexpr u64 FAR_MS = 60000;   // a failing wait ends after this; a working one long before

// The interest gathered for each socket, by descriptor.
std::map<int, u8> gathered() {
	platformWaitFd fds[NETWAIT_FDS];
	const u32 n = netWaitGather(fds);
	std::map<int, u8> out;
	for (u32 i = 0; i < n; i++) out[fds[i].fd] = fds[i].want;
	return out;
}

void drain(testClient *tc) {
	while (testClientPoll(tc, 0) > 0) tc->inbox.clear();
	tc->inbox.clear();
}

TEST_F(NetTest, EveryOpenSlotIsWatchedForInput) {
	testClient a, b;
	ASSERT_EQ(join(&a, "Alice"), 0);
	ASSERT_EQ(attach(&b), 1);   // still in its handshake
	EXPECT_EQ(gathered(), (std::map<int, u8>{{clients[0].socket, PLATFORM_WAIT_READ}, {clients[1].socket, PLATFORM_WAIT_READ}}));
	// A full receive buffer is not read, so its socket would only wake the loop in vain.
	clients[1].recvBufLen = CLIENT_RECV_BUF;
	EXPECT_FALSE(netWaitWantsRead(1));
	clients[1].recvBufLen = 0;
	// A closed slot is not watched (its leaving is sent to the other first).
	serverCloseClient(1);
	serverHandleEvents();
	EXPECT_EQ(gathered(), (std::map<int, u8>{{clients[0].socket, PLATFORM_WAIT_READ}}));
}

TEST_F(NetTest, UnsentBytesAddWriteInterest) {
	testClient a, b;
	ASSERT_EQ(join(&a, "Alice"), 0);
	ASSERT_EQ(attach(&b), 1);
	serverHandleEvents();   // the admission's bytes go out
	ASSERT_EQ(clients[0].sendBufLen, 0u);
	EXPECT_FALSE(netWaitWantsWrite(0));
	serverSendMsg(0, msgPingPong{});   // appended, not flushed yet
	ASSERT_GT(clients[0].sendBufLen, clients[0].sendBufSent);
	EXPECT_TRUE(netWaitWantsWrite(0));
	EXPECT_EQ(gathered()[clients[0].socket], PLATFORM_WAIT_READ | PLATFORM_WAIT_WRITE);
	// Writable at once: the wait returns without its time-out.
	EXPECT_GE(netWaitUntil(platformMonoMs() + FAR_MS), 1);
	serverHandleEvents();
	EXPECT_FALSE(netWaitWantsWrite(0));
	// Queued chunks or requests are the next slice of the stream: room to send them ends the wait, also
	// with nothing unsent.
	clients[0].chunkQueueLen = 3;
	EXPECT_TRUE(netWaitWantsWrite(0));
	clients[0].chunkQueueLen       = 0;
	clients[0].chungusRequestCount = 2;
	EXPECT_TRUE(netWaitWantsWrite(0));
	clients[0].chungusRequestCount = 0;
	// Only joined slots are sent to.
	clients[1].sendBufLen = 16;
	EXPECT_FALSE(netWaitWantsWrite(1));
	clients[1].sendBufLen = 0;
}

TEST_F(NetTest, AMessageEndsTheWait) {
	testClient a;
	ASSERT_EQ(join(&a, "Alice"), 0);
	a.answerPing = false;   // an answer to the admission's ping would be input
	serverHandleEvents();
	drain(&a);
	// Nothing to do and the deadline reached: back at once with nothing ready.
	EXPECT_EQ(netWaitUntil(platformMonoMs()), 0);
	testClientSend(&a, msgPingPong{});
	platformWaitFd fds[NETWAIT_FDS];
	const u32 n = netWaitGather(fds);
	ASSERT_EQ(platformWait(fds, n, FAR_MS * 1000), 1);
	EXPECT_EQ(fds[0].fd, clients[0].socket);
	EXPECT_EQ(fds[0].ready, PLATFORM_WAIT_READ);
	EXPECT_EQ(netWaitUntil(platformMonoMs() + FAR_MS), 1);
	// The pass answers it.
	serverHandleEvents();
	testClientMsg m;
	EXPECT_TRUE(testClientWaitFor(&a, MSG_PING_PONG, &m, 5000));
}

TEST_F(NetTest, AConnectionEndsTheWait) {
	socketOwner listener(socketListen(0, 8));
	ASSERT_NE(listener.fd, SOCKET_NONE);
	serverSocket = listener.fd;
	EXPECT_EQ(gathered(), (std::map<int, u8>{{listener.fd, PLATFORM_WAIT_READ}}));
	EXPECT_EQ(netWaitUntil(platformMonoMs()), 0);
	socketOwner peer(socketOpenTCP());
	uint32_t loopback = 0;
	ASSERT_TRUE(socketResolveIPv4("127.0.0.1", &loopback));
	ASSERT_EQ(socketConnect(peer.fd, loopback, socketLocalPort(listener.fd)), 0);
	EXPECT_EQ(netWaitUntil(platformMonoMs() + FAR_MS), 1);
	serverSocket = SOCKET_NONE;
}

// A pass handles at most 64 messages of a slot; the rest are in the buffer already, and the socket has
// nothing new to say, so the next pass must not wait for it.
TEST_F(NetTest, MessagesLeftByThePassArePending) {
	testClient a;
	ASSERT_EQ(join(&a, "Alice"), 0);
	a.answerPing = false;
	serverHandleEvents();
	drain(&a);
	std::vector<u8> burst;
	for (int i = 0; i < 100; i++) {
		u8 buf[16];
		const size_t len = msgBuildEmpty(buf, MSG_PING_PONG);
		burst.insert(burst.end(), buf, buf + len);
	}
	ASSERT_TRUE(testClientSendRaw(&a, burst.data(), burst.size()));
	EXPECT_FALSE(netWaitInputPending(0));   // on the socket, not in the buffer
	serverHandleEvents();
	EXPECT_TRUE(netWaitInputPending(0));
	serverHandleEvents();
	EXPECT_FALSE(netWaitInputPending(0));
	int pongs = 0;
	for (int i = 0; i < 50 && pongs < 100; i++) {
		testClientPoll(&a, 100);
		for (auto &m : a.inbox) pongs += m.type == MSG_PING_PONG;
		a.inbox.clear();
	}
	EXPECT_EQ(pongs, 100);
}

// Preamble and name line in one write: the pass that reads them parses the preamble only.
TEST_F(NetTest, ANameLineLeftByTheHandshakeIsPending) {
	testClient a;
	ASSERT_EQ(attach(&a), 0);
	testClientSendRaw(&a, "NATIVE\r\n\r\nAlice\n", 16);
	serverHandleEvents();
	ASSERT_EQ(clients[0].state, CS_INTRO);
	EXPECT_TRUE(netWaitInputPending(0));
	serverHandleEvents();
	EXPECT_EQ(clients[0].state, CS_PLAYING);
	EXPECT_FALSE(netWaitInputPending(0));
}

TEST_F(NetTest, PendingInputNeedsAWholeMessage) {
	testClient a, b;
	ASSERT_EQ(join(&a, "Alice"), 0);
	ASSERT_EQ(attach(&b), 1);
	serverHandleEvents();
	client &c = clients[0];
	const u32 ping = packetHeader(MSG_PING_PONG, 0);
	const u32 eight = packetHeader(MSG_CHAT, 8);
	struct row {
		const char *what;
		std::vector<u8> bytes;
		u32 offset;
		bool pending;
	};
	auto le = [](u32 h) { return std::vector<u8>{(u8)h, (u8)(h >> 8), (u8)(h >> 16), (u8)(h >> 24)}; };
	auto cat = [](std::vector<u8> x, const std::vector<u8> &y) {
		x.insert(x.end(), y.begin(), y.end());
		return x;
	};
	const std::vector<row> rows = {
		{"nothing", {}, 0, false},
		{"three header bytes", {1, 2, 3}, 0, false},
		{"a message without payload", le(ping), 0, true},
		{"eight of eight payload bytes", cat(le(eight), std::vector<u8>(8)), 0, true},
		{"seven of eight payload bytes", cat(le(eight), std::vector<u8>(7)), 0, false},
		{"a whole message behind the read position", cat(le(ping), le(ping)), 4, true},
		{"everything read", cat(le(ping), le(ping)), 8, false},
	};
	for (const row &r : rows) {
		SCOPED_TRACE(r.what);
		if (!r.bytes.empty()) memcpy(c.recvBuf, r.bytes.data(), r.bytes.size());
		c.recvBufLen = (u32)r.bytes.size();
		c.recvOffset = r.offset;
		EXPECT_EQ(netWaitInputPending(0), r.pending);
	}
	c.recvBufLen = c.recvOffset = 0;
	// A handshake is parsed in the pass that reads it; a closed slot has nothing.
	memcpy(clients[1].recvBuf, "NATIVE\r\n\r\n", 10);
	clients[1].recvBufLen = 10;
	EXPECT_FALSE(netWaitInputPending(1));
	serverCloseClient(1);
	EXPECT_FALSE(netWaitInputPending(1));
}

TEST_F(NetTest, PendingInputOfAWebSocketNeedsAWholeFrame) {
	testClient a;
	ASSERT_EQ(join(&a, "Alice"), 0);
	clients[0].flags |= CLIENT_F_WEBSOCKET;
	u32 space = 0;
	u32 *len  = nullptr;
	u8 *frames = serverWebSocketRecvSpace(0, &space, &len);
	frames -= *len;
	struct row {
		const char *what;
		std::vector<u8> bytes;
		bool pending;
	};
	std::vector<u8> big = {0x82, 0x80 | 126, 0x01, 0x2C, 1, 2, 3, 4};   // 300 bytes of payload follow
	std::vector<u8> bigWhole = big;
	bigWhole.resize(big.size() + 300);
	std::vector<u8> bigShort = big;
	bigShort.resize(big.size() + 299);
	const std::vector<row> rows = {
		{"nothing", {}, false},
		{"one byte", {0x82}, false},
		{"a whole 4-byte frame", {0x82, 0x84, 1, 2, 3, 4, 9, 9, 9, 9}, true},
		{"a frame short of one byte", {0x82, 0x84, 1, 2, 3, 4, 9, 9, 9}, false},
		{"a 300-byte frame", bigWhole, true},
		{"a 300-byte frame short of one byte", bigShort, false},
		{"a length that cannot have arrived", {0x82, 0x80 | 127, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}, false},
	};
	for (const row &r : rows) {
		SCOPED_TRACE(r.what);
		if (!r.bytes.empty()) memcpy(frames, r.bytes.data(), r.bytes.size());
		*len = (u32)r.bytes.size();
		EXPECT_EQ(netWaitInputPending(0), r.pending);
	}
	// A frame buffer without room is not read.
	*len = 0;
	serverWebSocketRecvSpace(0, &space, &len);
	*len = space;
	EXPECT_FALSE(netWaitWantsRead(0));
	*len = 0;
	EXPECT_TRUE(netWaitWantsRead(0));
	clients[0].flags &= ~CLIENT_F_WEBSOCKET;
}

TEST(NetWaitTimeout, RoundsUpToTheDeadline) {
	struct row {
		u64 untilMs, nowNs, us;
	};
	for (const row &r : std::vector<row>{{10, 10000000, 0},
	                                     {10, 9500000, 500},
	                                     {10, 9000001, 1000},   // 999.999 µs: waiting less would wake before it
	                                     {10, 0, 10000},
	                                     {5, 20000000, 0},
	                                     {UINT64_MAX, 0, UINT64_MAX / 1000000 * 1000}}) {
		SCOPED_TRACE(r.untilMs);
		SCOPED_TRACE(r.nowNs);
		EXPECT_EQ(netWaitTimeoutUs(r.untilMs, r.nowNs), r.us);
	}
}

TEST(PlatformWait, ReportsWhatIsReady) {
	int sv[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
	socketOwner x(sv[0]), y(sv[1]);
	platformWaitFd fds[2] = {{x.fd, PLATFORM_WAIT_READ, 9}, {-1, PLATFORM_WAIT_READ, 9}};
	// Nothing to read: a zero time-out looks and returns; the negative descriptor is left out.
	EXPECT_EQ(platformWait(fds, 2, 0), 0);
	EXPECT_EQ(fds[0].ready, 0);
	EXPECT_EQ(fds[1].ready, 0);
	// Room to send.
	fds[0].want = PLATFORM_WAIT_READ | PLATFORM_WAIT_WRITE;
	EXPECT_EQ(platformWait(fds, 1, FAR_MS * 1000), 1);
	EXPECT_EQ(fds[0].ready, PLATFORM_WAIT_WRITE);
	// Bytes to read.
	ASSERT_EQ(socketSend(y.fd, "x", 1), 1);
	fds[0].want = PLATFORM_WAIT_READ;
	EXPECT_EQ(platformWait(fds, 1, FAR_MS * 1000), 1);
	EXPECT_EQ(fds[0].ready, PLATFORM_WAIT_READ);
	// A hung-up peer is reported to a writer too, so that its next send finds out.
	socketClose(&y.fd);
	fds[0].want = PLATFORM_WAIT_WRITE;
	EXPECT_EQ(platformWait(fds, 1, FAR_MS * 1000), 1);
	EXPECT_EQ(fds[0].ready, PLATFORM_WAIT_WRITE);
	// More descriptors than one wait takes.
	std::vector<platformWaitFd> many(PLATFORM_WAIT_MAX + 1, platformWaitFd{-1, PLATFORM_WAIT_READ, 0});
	EXPECT_EQ(platformWait(many.data(), (uint32_t)many.size(), 0), -1);
	EXPECT_EQ(platformWait(many.data(), PLATFORM_WAIT_MAX, 0), 0);
}

} // namespace
