// Send buffers: when the tail is compressed, that a stream stays well formed through partial sends, the
// keep-alive, and that a client which stops reading or whose socket fails is dropped while others go on.
#include "tests/support/net_fixture.h"

#include "common/game/packet.h"
#include "server/app/serverlisp.h"
#include "server/net/websocket.h"

#include <random>

namespace {

struct Msg {
	uint8_t type;
	std::vector<uint8_t> payload;
	bool operator==(const Msg &) const = default;
};

// The reference decoder: the client's own splitter, containers opened.
std::vector<Msg> decode(const std::vector<uint8_t> &raw, size_t *consumed = nullptr) {
	std::vector<Msg> out;
	const packetReceiver r{PACKET_TO_CLIENT, -1, NET_CLIENT_RECV_BUF, 0,
	                       [](void *ctx, const packet &p) {
		                       static_cast<std::vector<Msg> *>(ctx)->push_back(
		                           {p.type, std::vector<uint8_t>(p.data, p.data + p.len)});
		                       return true;
	                       },
	                       &out, nullptr};
	const packetSplitResult res = packetSplit(r, raw.data(), raw.size());
	EXPECT_FALSE(res.fatal) << res.error;
	if (consumed) *consumed = res.consumed;
	return out;
}

std::vector<uint8_t> frame(uint8_t type, const std::vector<uint8_t> &payload) {
	std::vector<uint8_t> m(4 + payload.size());
	wirePutU32(m.data(), packetHeader(type, static_cast<uint32_t>(payload.size())));
	std::copy(payload.begin(), payload.end(), m.begin() + 4);
	return m;
}

void drain(int fd, std::vector<uint8_t> *into) {
	uint8_t buf[65536];
	for (;;) {
		const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
		if (n <= 0) return;
		into->insert(into->end(), buf, buf + n);
	}
}

// A slot that counts as joined without a handshake.
int joinedSlot(NetTest *t, testClient *tc) {
	const int slot = t->attach(tc);
	clients[slot].state = CS_PLAYING;
	return slot;
}

TEST_F(NetTest, CompressionTakesTailsLongerThan256BytesThatShrink) {
	std::mt19937 rng(7);
	std::vector<uint8_t> noise(1000);
	for (auto &b : noise) b = static_cast<uint8_t>(rng());
	struct Row {
		std::vector<uint8_t> payload;
		bool container;
	} rows[] = {
	    {std::vector<uint8_t>(252, 0), false},   // a tail of exactly 256 bytes
	    {std::vector<uint8_t>(256, 0), true},    // 260
	    {noise, false},                          // does not shrink
	};
	for (const Row &r : rows) {
		SetUp();
		testClient a;
		const int slot    = joinedSlot(this, &a);
		const auto m      = frame(MSG_SET_TIME, r.payload);
		client *c         = &clients[slot];
		sendToClient(slot, m.data(), static_cast<u32>(m.size()));
		serverCheckCompression(slot);
		EXPECT_EQ(packetHeaderType(wireGetU32(c->sendBuf)) == MSG_LZ4, r.container) << r.payload.size();
		EXPECT_EQ(c->sendBufCompressed, c->sendBufLen);
		EXPECT_EQ(c->sendBufLen < m.size(), r.container);
		TearDown();
	}
}

// A flush (or, with bareSends, at random a bare send) through sends that move a random number of bytes,
// and what arrived read into raw.
void randomCut(std::mt19937 &rng, int slot, int fd, std::vector<uint8_t> *raw, bool bareSends) {
	netfix::sendBudget = static_cast<long>(1 + rng() % 3000);
	if (!bareSends || rng() % 2) serverFlushClient(slot);
	else serverSendClient(slot);
	drain(fd, raw);
}

// Sends the rest without a limit: the whole stream decodes to exactly the messages sent, in order.
void expectStreamIs(int slot, int fd, std::vector<uint8_t> *raw, const std::vector<Msg> &sent, unsigned seed) {
	netfix::sendBudget = -1;
	for (int i = 0; i < 100 && serverSendClient(slot); i++) drain(fd, raw);
	drain(fd, raw);
	size_t consumed = 0;
	EXPECT_EQ(decode(*raw, &consumed), sent) << "seed " << seed;
	EXPECT_EQ(consumed, raw->size());
}

// Seeded random streams: send(rng, slot, i, &sent) appends message i and records it, flushes cut in at
// random points, and whatever the cuts the stream decodes to exactly the messages in order.
template <class F> void streamTrials(NetTest *t, unsigned seeds, int count, bool bareSends, F send) {
	for (unsigned seed = 1; seed <= seeds; seed++) {
		t->SetUp();
		std::mt19937 rng(seed);
		testClient a;
		const int slot = joinedSlot(t, &a);
		std::vector<Msg> sent;
		std::vector<uint8_t> raw;
		for (int i = 0; i < count; i++) {
			send(rng, slot, i, &sent);
			if (rng() % 4 == 0) randomCut(rng, slot, a.fd, &raw, bareSends);
		}
		expectStreamIs(slot, a.fd, &raw, sent, seed);
		t->TearDown();
	}
}

// Random messages, flushed at random points through sends that move a random number of bytes.
TEST_F(NetTest, PartialSendsNeverBreakTheStream) {
	streamTrials(this, 12, 400, true, [](std::mt19937 &rng, int slot, int i, std::vector<Msg> *sent) {
		const uint32_t len = static_cast<uint32_t>(rng() % 160) * 4;
		std::vector<uint8_t> payload(len);
		const bool random = rng() % 3 == 0;
		for (auto &b : payload) b = random ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(i);
		uint8_t type;
		do type = static_cast<uint8_t>(rng() % MSG_LZ4);
		while (!networkAccepts(PACKET_TO_CLIENT, type));
		const auto m = frame(type, payload);
		sendToClient(slot, m.data(), static_cast<u32>(m.size()));
		sent->push_back({type, payload});
	});
}

// Messages packed beforehand (a chunk many clients get) between plain ones: each keeps its place, and no
// container lands inside another.
TEST_F(NetTest, PackedMessagesKeepTheirPlaceInTheStream) {
	std::vector<uint8_t> packed(packetContainerBound(4200));
	streamTrials(this, 8, 300, false, [&](std::mt19937 &rng, int slot, int i, std::vector<Msg> *sent) {
		const bool big     = rng() % 3 == 0;
		const uint32_t len = big ? 4104 : static_cast<uint32_t>(rng() % 100) * 4;
		std::vector<uint8_t> payload(len);
		for (size_t k = 0; k < payload.size(); k++) payload[k] = static_cast<uint8_t>(k / 64 + i);
		const auto m = frame(big ? MSG_CHUNK_DATA : MSG_SET_TIME, payload);
		if (big) {
			const size_t n = packetContainerBuild(m, packed);
			ASSERT_GT(n, 0u);
			sendToClientPacked(slot, m.data(), static_cast<u32>(m.size()), packed.data(), static_cast<u32>(n));
		} else {
			sendToClient(slot, m.data(), static_cast<u32>(m.size()));
		}
		sent->push_back({m[0], payload});
	});
}

// A WebSocket connection takes no containers: it gets the plain message in its frame.
TEST_F(NetTest, PackedMessageGoesPlainToAWebSocket) {
	testClient a;
	const int slot = joinedSlot(this, &a);
	clients[slot].flags |= CLIENT_F_WEBSOCKET;
	const auto m = frame(MSG_CHUNK_DATA, std::vector<uint8_t>(4104, 9));
	std::vector<uint8_t> packed(packetContainerBound(m.size()));
	const size_t n = packetContainerBuild(m, packed);
	sendToClientPacked(slot, m.data(), static_cast<u32>(m.size()), packed.data(), static_cast<u32>(n));
	u8 head[WS_FRAME_HEADER_MAX];
	const size_t h = addWSMessagePrefix(head, static_cast<u32>(m.size()));
	ASSERT_EQ(clients[slot].sendBufLen, h + m.size());
	EXPECT_EQ(memcmp(clients[slot].sendBuf, head, h), 0);
	EXPECT_EQ(memcmp(clients[slot].sendBuf + h, m.data(), m.size()), 0);
}

TEST_F(NetTest, KeepaliveOncePerSecondToJoinedClients) {
	testClient a, b;
	ASSERT_EQ(join(&a, "Kay"), 0);
	attach(&b);   // still in the handshake
	pump({&a, &b}, 3);
	auto keepalives = [](testClient *t) {
		int n = 0;
		for (auto it = t->inbox.begin(); it != t->inbox.end();) {
			if (it->type == MSG_KEEPALIVE) {
				n++;
				it = t->inbox.erase(it);
			} else {
				++it;
			}
		}
		return n;
	};
	keepalives(&a);
	struct Step {
		u64 advance;
		int blocks;
	} steps[] = {{500, 0}, {501, 1}, {999, 0}, {2, 1}, {5000, 1}};
	for (const Step &s : steps) {
		netfix::clockMs += s.advance;
		pump({&a, &b}, 3);
		EXPECT_EQ(keepalives(&a), 4 * s.blocks) << "after " << s.advance;
	}
	EXPECT_EQ(keepalives(&b), 0);
}

// A client that sends requests but never reads: its buffer fills, it is dropped, the other keeps going.
TEST_F(NetTest, ClientThatNeverReadsIsDroppedOthersKeepReceiving) {
	testClient reader, stuck;
	ASSERT_EQ(join(&reader, "Reader"), 0);
	ASSERT_EQ(join(&stuck, "Stuck"), 1);
	pump({&reader}, 3);
	std::mt19937 rng(3);
	std::string text = "\"";
	for (int i = 0; i < 4000; i++) text += static_cast<char>('a' + rng() % 26 + (rng() % 2 ? 'A' - 'a' : 0));
	text += "\"";
	msgLispSExpr m{};
	m.id = 9;
	memcpy(m.text, text.data(), text.size());
	int pongs = 0;
	std::vector<std::string> lines;
	for (int round = 0; round < 3000 && clients[1].state == CS_PLAYING; round++) {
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
	EXPECT_EQ(clients[0].state, CS_PLAYING);
	EXPECT_GT(pongs, 10);
	reader.answerPing = false;
	ASSERT_TRUE(testClientSend(&reader, msgPingPong{}));
	testClientMsg pong;
	EXPECT_TRUE(waitFor({&reader}, &reader, MSG_PING_PONG, &pong));
	pump({&reader});
	for (const auto &l : chats(&reader)) lines.push_back(l);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Stuck[1] left"), lines.end());
}

TEST_F(NetTest, HardSendFailureDropsOnlyThatClient) {
	struct Row {
		ssize_t result;
		bool dropped;
	} rows[] = {{SERVER_IO_ERROR, true}, {SERVER_IO_AGAIN, false}};
	for (const Row &r : rows) {
		SetUp();
		testClient a, b;
		ASSERT_EQ(join(&a, "Fine"), 0);
		ASSERT_EQ(join(&b, "Failing"), 1);
		netfix::sendForced[clients[1].socket] = r.result;
		serverSendChatMsg("hello");
		pump({&a, &b}, 3);
		EXPECT_EQ(clients[1].state == CS_CLOSED, r.dropped);
		EXPECT_EQ(clients[0].state, CS_PLAYING);
		const auto lines = chats(&a);
		EXPECT_NE(std::find(lines.begin(), lines.end(), "hello"), lines.end());
		TearDown();
	}
}

} // namespace
