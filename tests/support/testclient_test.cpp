// The test client against a loopback socket that plays the server: greeting, framing both ways,
// containers, ping answers and the server going away.
#include "tests/support/testclient.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The server end: a listening loopback socket and the one connection accepted from it.
struct FakeServer {
	int listenFd = -1;
	int fd       = -1;
	uint16_t port = 0;
	// Bytes received and not yet cleared by the test; readAtLeast appends here and may leave more
	// than was asked for.
	std::vector<uint8_t> got;

	FakeServer() {
		listenFd = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in addr{};
		addr.sin_family      = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
		// The backlog lets the client's connect complete before accept1 runs, so one thread can
		// play both ends in turn.
		listen(listenFd, 4);
		// sin_port was left at zero, so bind took a free port from the kernel; getsockname reads
		// back which one.
		socklen_t len = sizeof(addr);
		getsockname(listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
		port = ntohs(addr.sin_port);
	}
	~FakeServer() {
		// A test that closes fd itself must set it to -1, or this would close the descriptor a
		// second time.
		if (fd >= 0) close(fd);
		close(listenFd);
	}
	void accept1() { fd = accept(listenFd, nullptr, nullptr); }
	// MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that kills the
	// test process. A failed ASSERT returns from this function, not from the test that called it.
	void send(const std::vector<uint8_t> &b) { ASSERT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size())); }
	template <class M> void sendMsg(const M &m) {
		std::vector<uint8_t> buf(NET_PACKET_BUFFER);
		buf.resize(msgBuild(buf, m));
		send(buf);
	}
	// Reads until at least n bytes have arrived (or a second passes).
	bool readAtLeast(size_t n) {
		// The deadline is five seconds, checked between polls of at most 100 ms; a poll that times
		// out or fails goes round again.
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (got.size() < n && std::chrono::steady_clock::now() < end) {
			pollfd pfd{fd, POLLIN, 0};
			if (poll(&pfd, 1, 100) <= 0) continue;
			uint8_t buf[4096];
			const ssize_t r = recv(fd, buf, sizeof(buf), 0);
			// Zero means the client closed its end, so the missing bytes can no longer arrive.
			if (r <= 0) return false;
			got.insert(got.end(), buf, buf + r);
		}
		return got.size() >= n;
	}
};

TEST(TestClient, GreetsThenFramesBothWays) {
	FakeServer srv;
	testClient c;
	ASSERT_TRUE(testClientConnect(&c, srv.port, "Tester"));
	srv.accept1();
	ASSERT_GE(srv.fd, 0);

	const std::string greeting = "NATIVE\r\n\r\nTester\n";
	ASSERT_TRUE(srv.readAtLeast(greeting.size()));
	EXPECT_EQ(std::string(srv.got.begin(), srv.got.begin() + greeting.size()), greeting);
	// Dropping the greeting leaves got starting at a frame header, which packetSplit needs further
	// down.
	srv.got.clear();

	// Server to client: a plain message, then a container holding two, then a ping.
	srv.sendMsg(msgPlayerPos{{1, 2, 3}, {135, 15, 0}, {0, 0, 0}});
	std::vector<uint8_t> content(NET_PACKET_BUFFER * 2);
	size_t n = msgBuildChat(content, "inside the container");
	// The second message goes directly behind the first, at offset n, and n grows to the length of
	// both.
	n += msgBuild(std::span<uint8_t>(content).subspan(n), msgSetTime{4242});
	content.resize(n);
	std::vector<uint8_t> box(packetContainerBound(content.size()));
	// The buffer starts at the upper bound and is cut to the built size; a size of 0 would show as
	// an empty box.
	box.resize(packetContainerBuild(content, box));
	ASSERT_FALSE(box.empty());
	srv.send(box);
	srv.sendMsg(msgPingPong{});

	msgPlayerPos pos;
	ASSERT_TRUE(testClientWaitMsg(&c, MSG_PLAYER_POS, &pos, 5000));
	EXPECT_EQ(pos.rot, (netVec{135, 15, 0}));
	msgChat chat;
	ASSERT_TRUE(testClientWaitMsg(&c, MSG_CHAT, &chat, 5000));
	EXPECT_STREQ(chat.text, "inside the container");
	msgSetTime time;
	ASSERT_TRUE(testClientWaitMsg(&c, MSG_SET_TIME, &time, 5000));
	EXPECT_EQ(time.gameTime, 4242u);
	testClientMsg ping;
	ASSERT_TRUE(testClientWaitFor(&c, MSG_PING_PONG, &ping, 5000));
	EXPECT_EQ(c.pingsAnswered, 1u);

	// Client to server: the answered ping, then a 2-byte itemDropPickup followed directly by a charaterUpdate.
	ASSERT_TRUE(testClientSend(&c, msgItemDropPickup{77}));
	msgCharacterUpdateToServer up{};
	up.hp      = 20;
	up.hookOut = true;
	up.hookPos = {1, 2, 3};
	ASSERT_TRUE(testClientSend(&c, up));
	// With 4-byte headers the empty ping takes 4 bytes, the pickup 4 + 2 = 6 and the update 76, 86
	// in all.
	ASSERT_TRUE(srv.readAtLeast(4 + 6 + 76));
	std::vector<uint8_t> types;
	// The callback captures nothing and reaches its results through a void pointer to this.
	struct Ctx {
		std::vector<uint8_t> *types;
		msgCharacterUpdateToServer up;
	} ctx{&types, {}};
	const packetReceiver r{PACKET_TO_SERVER, 0, NET_SERVER_RECV_BUF, 64,
	                       [](void *x, const packet &p) {
		                       auto *cx = static_cast<Ctx *>(x);
		                       cx->types->push_back(p.type);
		                       if (p.type == MSG_CHARACTER_UPDATE) msgRead(p, &cx->up);
		                       return true;
	                       },
	                       &ctx, nullptr};
	const packetSplitResult res = packetSplit(r, srv.got.data(), srv.got.size());
	EXPECT_EQ(res.consumed, srv.got.size());
	EXPECT_EQ(types, (std::vector<uint8_t>{MSG_PING_PONG, MSG_ITEM_DROP_PICKUP, MSG_CHARACTER_UPDATE}));
	EXPECT_EQ(ctx.up, up);
}

TEST(TestClient, NoticesTheServerGoingAwayAndBadData) {
	{
		FakeServer srv;
		testClient c;
		ASSERT_TRUE(testClientConnect(&c, srv.port, "A"));
		srv.accept1();
		srv.sendMsg(msgGoodbye{});
		close(srv.fd);
		srv.fd = -1;
		testClientMsg bye;
		ASSERT_TRUE(testClientWaitFor(&c, MSG_GOODBYE, &bye, 5000)); // what came before the close is kept
		EXPECT_EQ(testClientPoll(&c, 1000), -1);
		EXPECT_TRUE(c.closed);
	}
	{
		FakeServer srv;
		testClient c;
		ASSERT_TRUE(testClientConnect(&c, srv.port, "B"));
		srv.accept1();
		srv.send({0x2C, 0x11, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}); // a container that does not decompress
		// Keeps anything printed about the bad container out of the test log.
		testing::internal::CaptureStderr();
		testClientMsg any;
		EXPECT_FALSE(testClientWaitFor(&c, MSG_PING_PONG, &any, 2000));
		testing::internal::GetCapturedStderr();
		EXPECT_TRUE(c.closed);
		EXPECT_FALSE(c.error.empty());
	}
	testClient nobody;
	FakeServer gone;
	const uint16_t port = gone.port;
	close(gone.listenFd);
	// The destructor closes listenFd unconditionally, so it gets a fresh descriptor. This socket
	// is neither bound nor listening, so the port still refuses the connection.
	gone.listenFd = socket(AF_INET, SOCK_STREAM, 0);
	EXPECT_FALSE(testClientConnect(&nobody, port, "C"));
}

} // namespace
