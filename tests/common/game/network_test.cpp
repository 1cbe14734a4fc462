// The catalogue (names, directions), the header and its parity, the strides, and the texts that open a
// connection.
#include "common/game/network.h"
#include "common/game/packet.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Pins the wire format that both ends must share: exact header words, message strides, the type
// catalogue with its directions, and the texts that open a connection. Most tests walk a table of
// literal expectations, so a change to the format shows up as one named row. The tests share no
// state and can run in any order. The connection tests follow the order of a stream: the handshake
// ends first, then the name line is read from what remains.
TEST(Network, HeaderConstants) {
	struct Case {
		uint8_t type;
		uint32_t len;
		uint32_t header;
	} cases[] = {
	    {MSG_REQUEST_CHUNGUS, 4, 0x1102},            {MSG_GOODBYE, 0, 0x5},
	    {MSG_CHARACTER_SET_INVENTORY, 160, 0x2801C}, {MSG_CHUNK_DATA, 4104, 0x402012},
	    {MSG_PING_PONG, 0, 0x1F},                    {200, 0x3FFFFF, 0xFFFFFCC8}, // 22 one bits: parity 0
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.header);
		// In these rows bit 8 follows the length alone: length 4 has one set bit, so 4 << 10 | 2
		// gains 0x100 and becomes 0x1102, while 160 has two and gains nothing.
		EXPECT_EQ(packetHeader(c.type, c.len), c.header);
		EXPECT_TRUE(packetHeaderValid(c.header));
		EXPECT_EQ(packetHeaderType(c.header), c.type);
		EXPECT_EQ(packetHeaderLen(c.header), c.len);
		EXPECT_FALSE(packetHeaderValid(c.header ^ 0x100)); // parity flipped
		EXPECT_FALSE(packetHeaderValid(c.header | 0x200)); // bit 9 set always fails
		EXPECT_FALSE(packetHeaderValid(c.header ^ 0x300));
	}
}

TEST(Network, StridesOfTheTwoDirections) {
	struct Case {
		packetDir dir;
		uint32_t len;
		uint64_t stride;
	} cases[] = {
	    {PACKET_TO_CLIENT, 5, 12}, {PACKET_TO_SERVER, 2, 6},  {PACKET_TO_CLIENT, 0, 4},
	    {PACKET_TO_CLIENT, 4, 8},  {PACKET_TO_SERVER, 5, 9},  {PACKET_TO_CLIENT, 0x3FFFFF, 0x400004},
	};
	// Towards the client the payload is rounded up to 4 bytes, so length 5 takes 4 + 8 = 12;
	// towards the server it is not, giving 4 + 5 = 9.
	for (const Case &c : cases) EXPECT_EQ(packetStride(c.dir, c.len), c.stride) << c.dir << " " << c.len;
}

TEST(Network, NamesAndDirections) {
	EXPECT_STREQ(networkGetMessageName(0), "keepalive");
	EXPECT_STREQ(networkGetMessageName(14), "charaterUpdate");
	EXPECT_STREQ(networkGetMessageName(24), "msgItemDropUpdate");
	EXPECT_STREQ(networkGetMessageName(43), "RequestSpawnPos");
	EXPECT_STREQ(networkGetMessageName(44), "LZ4 Message");
	EXPECT_STREQ(networkGetMessageName(45), "Unknown");
	EXPECT_STREQ(networkGetMessageName(255), "Unknown");

	const std::set<unsigned> notForClient = {2, 3, 10, 11, 12, 17, 26, 30, 34, 43};
	const std::set<unsigned> notForServer = {1, 6, 7, 8, 9, 13, 15, 18, 19, 20, 21, 22, 24, 27, 29, 32, 40, 41, 44};
	for (unsigned t = 0; t < 256; t++) {
		SCOPED_TRACE(t);
		// The loop runs through the whole byte range, so types beyond the catalogue must be
		// refused in both directions.
		const bool known = t < MSG_TYPE_COUNT;
		EXPECT_EQ(networkAccepts(PACKET_TO_CLIENT, t), known && !notForClient.count(t));
		EXPECT_EQ(networkAccepts(PACKET_TO_SERVER, t), known && !notForServer.count(t));
	}
}

TEST(Network, PreambleAndNameLine) {
	EXPECT_EQ(std::string(networkNativePreamble, networkNativePreambleLen), "NATIVE\r\n\r\n");

	char line[64];
	EXPECT_EQ(networkNameLine(line, sizeof(line), "Alice"), 6u);
	EXPECT_STREQ(line, "Alice\n");
	const std::string forty(40, 'n');
	EXPECT_EQ(networkNameLine(line, sizeof(line), forty.c_str()), 33u); // "%.32s\n"
	// "Alice\n" needs 7 bytes with its terminator, so a 6-byte buffer yields 0 instead of a cut
	// line.
	EXPECT_EQ(networkNameLine(line, 6, "Alice"), 0u);

	struct Case {
		std::string in;
		size_t dropped;
		std::string name;
	} cases[] = {
	    {"Alice\n", 6, "Alice"},
	    {forty + "\nrest", 41, std::string(31, 'n')}, // only 31 characters stay, the line goes whole
	    {"Bob\r\n", 5, "Bob\r"},                      // only "\n" ends the line
	    {"NoLineYet", 0, ""},
	    {"\n", 1, ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.in);
		char name[32];
		memset(name, 'x', sizeof(name));
		const size_t n = networkNameLineRead(reinterpret_cast<const uint8_t *>(c.in.data()), c.in.size(), name);
		EXPECT_EQ(n, c.dropped);
		// Zero means that no newline has arrived yet, so the name is not examined.
		if (n) {
			EXPECT_EQ(std::string(name), c.name);
		}
	}
}

TEST(Network, HandshakeEnd) {
	struct Case {
		std::string in;
		size_t end;
		bool websocket;
	} cases[] = {
	    {"NATIVE\r\n\r\nAlice\n", 10, false},
	    {"GET / HTTP/1.1\r\nSec-WebSocket-Key: abc\r\n\r\n", 42, true},
	    {"NATIVE\r\n\r", 0, false},
	    {"", 0, false},
	    {"anything at all\r\n\r\n", 19, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.in);
		// Starts as the opposite of the expected answer, so the check passes only if the call
		// really writes the flag.
		bool ws = !c.websocket;
		EXPECT_EQ(networkHandshakeEnd(reinterpret_cast<const uint8_t *>(c.in.data()), c.in.size(), &ws), c.end);
		if (c.end) {
			EXPECT_EQ(ws, c.websocket);
		}
	}
}

} // namespace
