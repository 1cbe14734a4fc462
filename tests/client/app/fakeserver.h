// A scripted server for the network client's tests: listens on a free loopback port, accepts the client,
// reads what it sends as client-to-server messages, and sends whatever bytes a test scripts. The fixture
// resets the client's modules, gives it a player and a clock the test moves by hand.
#pragma once
#include "client/app/network.h"
#include "common/game/messages.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

struct fakeMsg {
	uint8_t type;
	std::vector<uint8_t> payload;
};

struct fakeServer {
	int listenFd = -1;
	int fd       = -1; // the accepted client
	uint16_t port = 0;
	std::vector<uint8_t> in; // received bytes not yet split

	bool listen();
	bool accept(int timeoutMs = 2000);
	void close();
	~fakeServer();

	// Reads until n bytes are buffered (or the time runs out) and takes them.
	std::string readBytes(size_t n, int timeoutMs = 2000);
	// Reads what arrives within timeoutMs and splits it as client-to-server messages.
	std::vector<fakeMsg> readMessages(int timeoutMs = 200);
	bool sendRaw(const void *data, size_t len);
	bool sendRaw(const std::vector<uint8_t> &b) { return sendRaw(b.data(), b.size()); }
	template <class M> bool send(const M &m) { return sendRaw(build(m)); }

	template <class M> static std::vector<uint8_t> build(const M &m) {
		std::vector<uint8_t> b(NET_PACKET_BUFFER + 4096);
		b.resize(msgBuild(b, m));
		return b;
	}
};

// A server-to-client message of any type and payload, with a correct header and padding.
std::vector<uint8_t> fakeFrame(uint8_t type, const std::vector<uint8_t> &payload);
// The messages in `in` packed into one container message.
std::vector<uint8_t> fakeContainer(const std::vector<uint8_t> &in);

extern u64 fakeNowMs;     // the client's clock in these tests
extern int fakeJoins;     // "on-join" firings seen through the hook
extern int fakeMenus;     // main menu openings seen through the hook
extern std::string fakeMenuError;
extern std::vector<std::pair<std::string, std::string>> fakeReplies; // console replies

struct ClientNet : testing::Test {
	fakeServer srv;
	void SetUp() override;
	void TearDown() override;
	// clientInit against the fake server, accepted and greeted (preamble and name line read).
	void connectClient(const char *name = "Tester");
	// Runs clientTranceive until pred holds or timeoutMs passes; returns pred().
	template <class P> bool pump(P pred, int timeoutMs = 2000);
	// Feeds server bytes straight into the receive buffer and frames them (no socket needed).
	void feed(const std::vector<uint8_t> &bytes);
};

// The messages queued in the client's send buffer and not yet written, split as the server reads them.
std::vector<fakeMsg> fakeSendBufMessages();

void fakeSleepMs(int ms);
u64 fakeRealMs();

template <class P> bool ClientNet::pump(P pred, int timeoutMs) {
	const u64 end = fakeRealMs() + static_cast<u64>(timeoutMs);
	while (!pred()) {
		if (fakeRealMs() > end) return false;
		clientTranceive();
		fakeSleepMs(1);
	}
	return true;
}
