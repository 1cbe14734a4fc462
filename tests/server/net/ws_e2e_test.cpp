// WebSocket clients against the real server: the accept value of the example key with the first frame sent
// in the same packet as the upgrade, refused frames closing the connection, and a real peer (Node.js with
// the ws package) that joins and gets a chungus streamed without containers.
#include "tests/support/serverproc.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool startServer(serverProc *s, const std::string &dir, int port) {
	return serverProcStartServing(s, dir, {"-port=" + std::to_string(port), "-worldSeed=4242"});
}

struct rawConn {
	int fd = -1;
	std::string in;
	bool closed = false;
	~rawConn() {
		if (fd >= 0) close(fd);
	}
};

bool rawConnect(rawConn *c, int port) {
	c->fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in a{};
	a.sin_family      = AF_INET;
	a.sin_port        = htons((uint16_t)port);
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	return connect(c->fd, (sockaddr *)&a, sizeof a) == 0;
}

bool rawSend(rawConn *c, const std::string &bytes) {
	return send(c->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size();
}

// Reads until the buffer holds at least n bytes, the peer closes, or timeoutMs pass.
void rawRead(rawConn *c, size_t n, int timeoutMs) {
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (c->in.size() < n && !c->closed && std::chrono::steady_clock::now() < end) {
		pollfd p{c->fd, POLLIN, 0};
		if (poll(&p, 1, 50) <= 0) continue;
		char buf[65536];
		const ssize_t r = recv(c->fd, buf, sizeof buf, 0);
		if (r <= 0) c->closed = true;
		else c->in.append(buf, (size_t)r);
	}
}

std::string maskedFrame(const std::string &payload, uint8_t op = 0x82, bool mask = true) {
	std::string f;
	f += (char)op;
	const uint8_t m = mask ? 0x80 : 0;
	if (payload.size() > 125) {
		f += (char)(m | 126);
		f += (char)(payload.size() >> 8);
		f += (char)payload.size();
	} else {
		f += (char)(m | payload.size());
	}
	const char key[4] = {0x1B, 0x2C, 0x3D, 0x4E};
	if (mask) f.append(key, 4);
	for (size_t i = 0; i < payload.size(); i++) f += mask ? (char)(payload[i] ^ key[i & 3]) : payload[i];
	return f;
}

const std::string upgrade = "GET /game HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "sec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                            "Sec-WebSocket-Protocol: binary\r\n\r\n";

// Completes the upgrade with the name line in the same packet; returns the reply's length.
size_t upgradeAndName(rawConn *c, int port, const char *name) {
	if (!rawConnect(c, port) || !rawSend(c, upgrade + maskedFrame(std::string(name) + "\n"))) return 0;
	for (int i = 0; i < 200 && c->in.find("\r\n\r\n") == std::string::npos && !c->closed; i++) rawRead(c, c->in.size() + 1, 50);
	const size_t end = c->in.find("\r\n\r\n");
	return end == std::string::npos ? 0 : end + 4;
}

TEST(WebSocketServer, UpgradeAcceptValueAndFirstFrames) {
	tempDir dir;
	serverProc s;
	const int port = serverProcFreePort();
	ASSERT_TRUE(startServer(&s, dir.path, port)) << s.err;
	rawConn c;
	const size_t head = upgradeAndName(&c, port, "Raw");
	ASSERT_GT(head, 0u) << c.in;
	const std::string reply = c.in.substr(0, head);
	EXPECT_EQ(reply.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u);
	EXPECT_NE(reply.find("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos) << reply;
	EXPECT_NE(reply.find("\r\nSec-WebSocket-Protocol: binary\r\n"), std::string::npos);
	// The name line came with the upgrade: the admission follows in unmasked binary frames, one per message,
	// the first being playerPos (type 1, 36 bytes).
	rawRead(&c, head + 2 + 4 + 36, 20000);
	ASSERT_GE(c.in.size(), head + 42);
	const uint8_t *f = (const uint8_t *)c.in.data() + head;
	EXPECT_EQ(f[0], 0x82);
	EXPECT_EQ(f[1], 40);
	EXPECT_EQ(f[2], 1);
	EXPECT_EQ(serverProcStop(&s), 0);
}

TEST(WebSocketServer, RefusedFramesCloseTheConnection) {
	tempDir dir;
	serverProc s;
	const int port = serverProcFreePort();
	ASSERT_TRUE(startServer(&s, dir.path, port)) << s.err;
	struct Row {
		const char *what;
		std::string frame;
	} rows[] = {
		{"text frame", maskedFrame("hello", 0x81)},
		{"unmasked frame", maskedFrame("\x1f\0\0\0", 0x82, false)},
		{"close frame", maskedFrame("\x03\xe8", 0x88)},
		{"frame larger than the receive buffer", std::string("\x82\xff\0\0\0\0\0\x01\0\0", 10) + "abcd"},
	};
	int n = 0;
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		rawConn c;
		const std::string name = "Ws" + std::to_string(n++);
		const size_t head      = upgradeAndName(&c, port, name.c_str());
		ASSERT_GT(head, 0u);
		rawRead(&c, head + 42, 20000);   // joined: the admission is arriving
		ASSERT_TRUE(rawSend(&c, r.frame));
		const auto t0 = std::chrono::steady_clock::now();
		while (!c.closed && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20)) rawRead(&c, SIZE_MAX, 100);
		EXPECT_TRUE(c.closed);
	}
	// An upgrade without a key gets no answer and is read as a native connection.
	rawConn keyless;
	ASSERT_TRUE(rawConnect(&keyless, port));
	ASSERT_TRUE(rawSend(&keyless, std::string("GET / HTTP/1.1\r\nHost: x\r\n\r\nKeyless\n")));
	rawRead(&keyless, 40, 20000);
	ASSERT_GE(keyless.in.size(), 4u);
	EXPECT_EQ(keyless.in.find("HTTP/1.1"), std::string::npos);
	EXPECT_NE((uint8_t)keyless.in[0], 0x82);   // no frame: native messages (a container or playerPos)
	// The server goes on: a native client still joins.
	rawConn native;
	ASSERT_TRUE(rawConnect(&native, port));
	ASSERT_TRUE(rawSend(&native, std::string("NATIVE\r\n\r\nAfter\n")));
	rawRead(&native, 40, 20000);
	EXPECT_GE(native.in.size(), 40u);
	EXPECT_EQ(serverProcStop(&s), 0);
}

// The ws package is installed into this folder by "npm ci --prefix tests/server/net".
TEST(WebSocketServer, NodePeerJoinsAndGetsAChungus) {
	const std::string folder = SKYVARA_WS_PEER_DIR;
	if (system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
	if (!std::filesystem::exists(folder + "/node_modules/ws"))
		GTEST_SKIP() << "the ws package is missing: run npm ci --prefix " << folder;
	tempDir dir;
	serverProc s;
	const int port = serverProcFreePort();
	ASSERT_TRUE(startServer(&s, dir.path, port)) << s.err;
	const std::string cmd = "node " + folder + "/ws_peer.js " + std::to_string(port) + " NodePeer 2>&1";
	FILE *p = popen(cmd.c_str(), "r");
	ASSERT_NE(p, nullptr);
	std::string out;
	char buf[512];
	while (fgets(buf, sizeof buf, p)) out += buf;
	const int status = pclose(p);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
	EXPECT_NE(out.find("streamed"), std::string::npos) << out;
	EXPECT_EQ(serverProcStop(&s), 0);
}

} // namespace
