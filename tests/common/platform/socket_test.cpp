// The socket layer on loopback: listen, connect, accept, the three kinds of send and receive results,
// host-name resolution, binding to the loopback address alone, a free loopback port from the kernel, and
// that writing to a closed peer is an error and never a signal.
#include "common/platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <gtest/gtest.h>
#include <string>

namespace {

struct Pair {
	socketOwner listener, client, server;
};

// A connected pair over loopback through the listener, as the two programs make it.
void connectPair(Pair *p) {
	p->listener.fd = socketListen(0, 8);
	ASSERT_NE(p->listener.fd, SOCKET_NONE);
	const uint16_t port = socketLocalPort(p->listener.fd);
	ASSERT_NE(port, 0);
	p->client.fd = socketOpenTCP();
	ASSERT_NE(p->client.fd, SOCKET_NONE);
	uint32_t addr = 0;
	ASSERT_TRUE(socketResolveIPv4("127.0.0.1", &addr));
	ASSERT_TRUE(socketSetNoDelay(p->client.fd));
	ASSERT_EQ(socketConnect(p->client.fd, addr, port), 0);
	ASSERT_TRUE(socketSetNonBlocking(p->client.fd));
	ASSERT_TRUE(socketWaitReadable(p->listener.fd, 2000));
	uint32_t peer = 0;
	p->server.fd  = socketAccept(p->listener.fd, &peer);
	ASSERT_NE(p->server.fd, SOCKET_NONE);
	EXPECT_EQ(peer, htonl(INADDR_LOOPBACK));
}

TEST(Socket, ResolvesNamesAndAddresses) {
	struct Case {
		const char *host;
		bool ok;
		const char *want; // dotted form when ok
	} cases[] = {
		{"127.0.0.1", true, "127.0.0.1"},
		{"localhost", true, "127.0.0.1"},
		{"", false, nullptr},
		{"no-such-host.invalid", false, nullptr},
	};
	for (const Case &c : cases) {
		uint32_t addr = 0;
		EXPECT_EQ(socketResolveIPv4(c.host, &addr), c.ok) << c.host;
		if (!c.ok) continue;
		char text[INET_ADDRSTRLEN];
		in_addr a{addr};
		inet_ntop(AF_INET, &a, text, sizeof text);
		EXPECT_STREQ(text, c.want) << c.host;
	}
}

TEST(Socket, AcceptWithNothingWaitingTriesAgainLater) {
	socketOwner l(socketListen(0, 8));
	ASSERT_NE(l.fd, SOCKET_NONE);
	EXPECT_EQ(socketAccept(l.fd, nullptr), SOCKET_NONE);
	EXPECT_EQ(socketLastError(), EAGAIN);
}

TEST(Socket, ListenerReusesItsPortAtOnce) {
	// SO_REUSEADDR: a restarted server binds its port again while the old connections linger.
	Pair p;
	connectPair(&p);
	const uint16_t port = socketLocalPort(p.listener.fd);
	socketClose(&p.server.fd);
	socketClose(&p.listener.fd);
	socketOwner again(socketListen(port, 8));
	EXPECT_NE(again.fd, SOCKET_NONE);
	// A second listener on a port in use fails at the bind step, and says why.
	socketOwner clash(socketOpenTCP());
	ASSERT_TRUE(socketSetReuseAddr(clash.fd));
	EXPECT_FALSE(socketBindAny(clash.fd, port));
	EXPECT_EQ(socketLastError(), EADDRINUSE);
	EXPECT_EQ(socketListen(port, 8), SOCKET_NONE);
	EXPECT_EQ(socketLastError(), EADDRINUSE);
}

// The machine's first IPv4 address that is not a loopback one (network order); 0 when it has none.
uint32_t otherLocalAddress() {
	ifaddrs *list = nullptr;
	if (getifaddrs(&list) != 0) return 0;
	uint32_t found = 0;
	for (ifaddrs *i = list; i && !found; i = i->ifa_next) {
		if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
		const uint32_t a = reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr;
		if ((ntohl(a) >> 24) != 127) found = a;
	}
	freeifaddrs(list);
	return found;
}

TEST(Socket, ALoopbackListenerIsReachedFromThisMachineOnly) {
	socketOwner l(socketOpenTCP());
	ASSERT_TRUE(socketSetNonBlocking(l.fd));
	ASSERT_TRUE(socketBindLoopback(l.fd, 0));
	ASSERT_TRUE(socketListenOn(l.fd, 8));
	const uint16_t port = socketLocalPort(l.fd);
	ASSERT_NE(port, 0);
	socketOwner near(socketOpenTCP());
	EXPECT_EQ(socketConnect(near.fd, htonl(INADDR_LOOPBACK), port), 0);
	// Through the machine's own network address, as another machine would come: refused.
	if (const uint32_t other = otherLocalAddress()) {
		socketOwner far(socketOpenTCP());
		EXPECT_EQ(socketConnect(far.fd, other, port), ECONNREFUSED);
	} else {
		GTEST_LOG_(INFO) << "no address besides loopback: the refusal from outside is not checked";
	}
	// Every address and the loopback one overlap: neither binds while the other listens.
	socketOwner any(socketOpenTCP());
	ASSERT_TRUE(socketSetReuseAddr(any.fd));
	EXPECT_FALSE(socketBindAny(any.fd, port));
	EXPECT_EQ(socketLastError(), EADDRINUSE);
}

TEST(Socket, AFreeLoopbackPortCanBeTakenAgain) {
	for (int i = 0; i < 3; i++) {
		const uint16_t port = socketFreeLoopbackPort();
		ASSERT_NE(port, 0);
		socketOwner l(socketOpenTCP());
		ASSERT_TRUE(socketSetReuseAddr(l.fd));
		EXPECT_TRUE(socketBindLoopback(l.fd, port)) << port;
		EXPECT_TRUE(socketListenOn(l.fd, 8));
	}
}

TEST(Socket, SendReceiveAndTheirResults) {
	Pair p;
	connectPair(&p);
	char buf[64];
	// Nothing sent yet: a non-blocking receive says "try again later".
	EXPECT_EQ(socketRecv(p.client.fd, buf, sizeof buf), SOCKET_AGAIN);
	EXPECT_EQ(socketSend(p.client.fd, "hello", 5), 5);
	ASSERT_TRUE(socketWaitReadable(p.server.fd, 2000));
	ASSERT_EQ(socketRecv(p.server.fd, buf, sizeof buf), 5);
	EXPECT_EQ(std::string(buf, 5), "hello");
	EXPECT_EQ(socketSend(p.server.fd, "ok", 2), 2);
	ASSERT_TRUE(socketWaitReadable(p.client.fd, 2000));
	EXPECT_EQ(socketRecv(p.client.fd, buf, sizeof buf), 2);

	// The peer closes: the receive says so (not "try again").
	socketClose(&p.server.fd);
	ASSERT_TRUE(socketWaitReadable(p.client.fd, 2000));
	EXPECT_EQ(socketRecv(p.client.fd, buf, sizeof buf), SOCKET_CLOSED);
	// Writing on: an error result, and the process is still here (no SIGPIPE).
	ssize_t r = 0;
	for (int i = 0; i < 100 && r >= 0; i++) r = socketSend(p.client.fd, buf, sizeof buf);
	EXPECT_EQ(r, SOCKET_ERROR);
	EXPECT_TRUE(socketLastError() == EPIPE || socketLastError() == ECONNRESET) << socketLastError();
}

TEST(Socket, FullSendBufferTriesAgainLater) {
	Pair p;
	connectPair(&p);
	static char block[65536];
	ssize_t r = 0;
	for (int i = 0; i < 10000 && r != SOCKET_AGAIN; i++) r = socketSend(p.client.fd, block, sizeof block);
	EXPECT_EQ(r, SOCKET_AGAIN);
	EXPECT_FALSE(socketWaitWritable(p.client.fd, 10));
}

TEST(Socket, ConnectToAClosedPortFails) {
	uint16_t port;
	{
		socketOwner l(socketListen(0, 8));
		port = socketLocalPort(l.fd);
	}
	socketOwner c(socketOpenTCP());
	uint32_t addr = 0;
	ASSERT_TRUE(socketResolveIPv4("127.0.0.1", &addr));
	EXPECT_EQ(socketConnect(c.fd, addr, port), ECONNREFUSED);
	int fd = c.release();
	socketClose(&fd);
	EXPECT_EQ(fd, SOCKET_NONE);
	socketClose(&fd); // closing "no socket" is harmless
}

} // namespace
