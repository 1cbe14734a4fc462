// A small native client for end-to-end tests: connects to a loopback port, sends the preamble and the name
// line, sends framed client messages, receives and splits the server's stream (containers opened) into an
// inbox, and answers every pingPong so that the server keeps streaming.
#pragma once
#include "common/game/messages.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct testClientMsg {
	uint8_t type;
	std::vector<uint8_t> payload;
};

struct testClient {
	int fd = -1;
	bool answerPing = true;    // answer pingPong at once, as the real client does
	bool closed     = false;   // the peer closed, a socket error, or undecodable data
	std::string error;         // why it closed, when it did
	uint32_t pingsAnswered = 0;
	// Containers are opened into this when it is set, else into the splitter's one shared buffer: clients
	// polled from several threads each need their own.
	std::vector<uint8_t> containerBuf;
	std::vector<uint8_t> recvBuf;
	std::deque<testClientMsg> inbox; // received messages in order, containers' contents included
	~testClient();
};

// Connects to 127.0.0.1:port and sends the native preamble and the name line ("%.32s\n").
bool testClientConnect(testClient *c, uint16_t port, const char *name);
void testClientClose(testClient *c);

// Sends bytes as they stand (a built message, or anything a test wants the server to see).
bool testClientSendRaw(testClient *c, const void *data, size_t len);
template <class M> bool testClientSend(testClient *c, const M &m) {
	uint8_t buf[NET_PACKET_BUFFER];
	const size_t n = msgBuild(buf, m);
	return n && testClientSendRaw(c, buf, n);
}

// Receives whatever arrives within timeoutMs and moves the complete messages into the inbox. Returns the
// number of messages added; -1 once the connection is closed.
int testClientPoll(testClient *c, int timeoutMs);

// Takes the first message of the type out of the inbox, polling up to timeoutMs for it to arrive.
bool testClientWaitFor(testClient *c, uint8_t type, testClientMsg *out, int timeoutMs);

// Waits for a message of the type and reads it into m.
template <class M> bool testClientWaitMsg(testClient *c, uint8_t type, M *m, int timeoutMs) {
	testClientMsg msg;
	if (!testClientWaitFor(c, type, &msg, timeoutMs)) return false;
	const packet p{msg.type, static_cast<uint32_t>(msg.payload.size()), msg.payload.data(), PACKET_TO_CLIENT};
	return msgRead(p, m);
}
