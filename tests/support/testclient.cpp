// The test client's socket work: a blocking loopback connection read through poll(), framed with the same
// splitter the game client uses.
#include "tests/support/testclient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Plays the server's peer on a stream socket and turns the received bytes into an inbox of
// messages. Connecting sends the preamble and the name line; afterwards a poll appends bytes to
// recvBuf, parse runs packetSplit over them, and this callback queues a copy of each packet it is
// given, answering pings if the client is set to. A failed connect, send or receive, or a fatal
// split, goes through drop, which leaves fd at -1 so that later sends and polls fail at once.
bool handle(void *ctx, const packet &p) {
	auto *c = static_cast<testClient *>(ctx);
	c->inbox.push_back({p.type, std::vector<uint8_t>(p.data, p.data + p.len)});
	if (p.type == MSG_PING_PONG && c->answerPing) {
		if (testClientSend(c, msgPingPong{})) c->pingsAnswered++;
	}
	return true;
}

// The first reason is kept: a later call on a closed client does not replace error. Messages
// already in the inbox stay readable.
void drop(testClient *c, const char *why) {
	if (!c->closed) c->error = why;
	c->closed = true;
	if (c->fd >= 0) close(c->fd);
	c->fd = -1;
}

// Splits what the buffer holds; the rest waits for more bytes.
int parse(testClient *c) {
	// Counting by the growth of the inbox includes messages queued before a fatal error in the
	// same buffer.
	const size_t before = c->inbox.size();
	const packetReceiver r{PACKET_TO_CLIENT, -1, NET_CLIENT_RECV_BUF, 0, handle, c,
	                       c->containerBuf.empty() ? nullptr : c->containerBuf.data()};
	const packetSplitResult res = packetSplit(r, c->recvBuf.data(), c->recvBuf.size());
	c->recvBuf.erase(c->recvBuf.begin(), c->recvBuf.begin() + static_cast<std::ptrdiff_t>(res.consumed));
	if (res.fatal) drop(c, res.error);
	return static_cast<int>(c->inbox.size() - before);
}

} // namespace

testClient::~testClient() { testClientClose(this); }

bool testClientConnect(testClient *c, uint16_t port, const char *name) {
	// Closed first, because the assignment below overwrites fd and the old socket would stay open.
	testClientClose(c);
	// A fresh start keeps whether pings are answered: a caller that times its own pings sets it first, and
	// every answered pong of a timed ping would add one more message bouncing for ever.
	const bool answerPing = c->answerPing;
	*c                    = testClient{};
	c->answerPing         = answerPing;
	c->fd = socket(AF_INET, SOCK_STREAM, 0);
	if (c->fd < 0) return false;
	const int one = 1;
	// Sends small messages at once instead of holding them back to be merged.
	setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
	sockaddr_in addr{};
	addr.sin_family      = AF_INET;
	addr.sin_port        = htons(port);
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (connect(c->fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
		drop(c, "connect failed");
		return false;
	}
	char line[64];
	const size_t n = networkNameLine(line, sizeof(line), name);
	return testClientSendRaw(c, networkNativePreamble, networkNativePreambleLen) && testClientSendRaw(c, line, n);
}

// Unlike drop, this leaves closed and error alone, so a close by the caller is not recorded as a
// lost connection. A second call does nothing.
void testClientClose(testClient *c) {
	if (c->fd >= 0) close(c->fd);
	c->fd = -1;
}

bool testClientSendRaw(testClient *c, const void *data, size_t len) {
	if (c->fd < 0) return false;
	const auto *p = static_cast<const uint8_t *>(data);
	while (len) {
		// send may take only a part: if 60 of 100 bytes go, p moves on by 60 and 40 remain.
		// MSG_NOSIGNAL makes a vanished peer an error here instead of a SIGPIPE that could end the
		// test program.
		const ssize_t n = send(c->fd, p, len, MSG_NOSIGNAL);
		if (n < 0 && errno == EINTR) continue;
		if (n <= 0) {
			drop(c, "send failed");
			return false;
		}
		p += n;
		len -= static_cast<size_t>(n);
	}
	return true;
}

int testClientPoll(testClient *c, int timeoutMs) {
	if (c->fd < 0) return -1;
	using clock   = std::chrono::steady_clock;
	const auto end = clock::now() + std::chrono::milliseconds(timeoutMs);
	int added      = 0;
	for (;;) {
		const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count());
		pollfd pfd{c->fd, POLLIN, 0};
		// Past the deadline the wait is 0, so a timeout of 0 still picks up what has already
		// arrived.
		const int r = poll(&pfd, 1, left > 0 ? left : 0);
		if (r < 0 && errno == EINTR) continue;
		if (r <= 0) break;
		uint8_t buf[65536];
		const ssize_t n = recv(c->fd, buf, sizeof(buf), MSG_DONTWAIT);
		if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
		if (n <= 0) {
			added += parse(c);
			drop(c, n == 0 ? "closed by the server" : "receive failed");
			// Messages that came before the close are reported first; the next poll finds fd at -1
			// and returns -1.
			return added ? added : -1;
		}
		c->recvBuf.insert(c->recvBuf.end(), buf, buf + n);
		added += parse(c);
		if (c->closed) return added ? added : -1;
		if (added) break; // hand what arrived to the caller; it polls again for more
	}
	return added;
}

bool testClientWaitFor(testClient *c, uint8_t type, testClientMsg *out, int timeoutMs) {
	using clock    = std::chrono::steady_clock;
	const auto end = clock::now() + std::chrono::milliseconds(timeoutMs);
	for (;;) {
		// The inbox is searched before any polling, so a message that came in during an earlier
		// call is found at once. Messages of other types stay in their order.
		for (auto it = c->inbox.begin(); it != c->inbox.end(); ++it) {
			if (it->type != type) continue;
			*out = std::move(*it);
			c->inbox.erase(it);
			return true;
		}
		const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count());
		if (left <= 0) return false;
		// If the last messages arrive together with the close, the poll returns their count, and
		// the inbox is searched once more before the next poll fails.
		if (testClientPoll(c, left) < 0) return false;
	}
}
