// The stream splitter and the LZ4 container: strides, parity, counting, directions, messages that can never
// fit, and the checks inside containers.
#include "common/game/messages.h"
#include "common/game/packet.h"
#include "common/game/profiler.h"

#include "tests/common/game/wire_bytes.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <string>
#include <vector>

namespace {

// Feeds hand-built byte streams to the packet splitter and the LZ4 container code, then compares
// what was handled, consumed, counted and printed. Streams are assembled message by message, and a
// recorder acts as the receiver's handler, keeping a copy of each message it is handed. Skipped or
// refused messages therefore show as gaps in the record, while the split result tells how far the
// stream advanced and whether the connection must end. Traffic counters are global, so tests that
// read them reset them first. Standard error is captured around calls whose diagnostics are
// checked or would clutter the output.
struct Seen {
	uint8_t type;
	uint32_t len;
	std::vector<uint8_t> payload;
};

struct Recorder {
	std::vector<Seen> seen;
	int stopAfter = -1; // the handler ends the connection after this many messages

	// The receiver carries a pointer to this recorder as its context, so the recorder must stay in
	// place while the receiver is in use. The connection number is -1 for a client and 3 for a
	// server, which is where the "[3]" in the server's parity message comes from.
	packetReceiver receiver(packetDir dir, size_t capacity = NET_CLIENT_RECV_BUF, uint32_t maxMessages = 0) {
		return packetReceiver{dir, dir == PACKET_TO_CLIENT ? -1 : 3, capacity, maxMessages, &Recorder::handle, this,
		                      nullptr};
	}
	// Returning false asks the splitter to stop. With stopAfter at 2 the first message gives 1 < 2
	// and goes on, the second gives 2 < 2 and stops; a negative value never stops. The message
	// that triggers the stop is still recorded.
	static bool handle(void *ctx, const packet &p) {
		auto *r = static_cast<Recorder *>(ctx);
		r->seen.push_back({p.type, p.len, std::vector<uint8_t>(p.data, p.data + p.len)});
		return r->stopAfter < 0 || static_cast<int>(r->seen.size()) < r->stopAfter;
	}
	std::vector<uint8_t> types() const {
		std::vector<uint8_t> t;
		for (const Seen &s : seen) t.push_back(s.type);
		return t;
	}
};

// A raw message: header with the right parity (unless broken), payload bytes, padding bytes.
WireBytes &msg(WireBytes &w, uint8_t type, std::vector<uint8_t> payload, size_t padding = 0, uint8_t padByte = 0xEE) {
	// The header holds the payload size without the padding, so callers must pass the padding that
	// the direction calls for: a 5-byte payload sent to the client needs 3.
	w.u32(packetHeader(type, static_cast<uint32_t>(payload.size()))).raw(payload);
	w.b.insert(w.b.end(), padding, padByte);
	return w;
}

packetSplitResult split(Recorder &, packetReceiver r, const std::vector<uint8_t> &bytes) {
	return packetSplit(r, bytes.data(), bytes.size());
}

TEST(Splitter, StepsByTheStrideOfEachDirection) {
	// Client to server: the 2-byte itemDropPickup occupies 6 bytes and the next header follows at once.
	WireBytes toServer;
	msg(toServer, MSG_ITEM_DROP_PICKUP, {0x34, 0x12});
	msg(toServer, MSG_PING_PONG, {});
	Recorder rs;
	auto res = split(rs, rs.receiver(PACKET_TO_SERVER, NET_SERVER_RECV_BUF), toServer.b);
	// 4 + 2 bytes for the pickup and 4 for the bare ping header.
	EXPECT_EQ(res.consumed, 10u);
	EXPECT_FALSE(res.fatal);
	ASSERT_EQ(rs.types(), (std::vector<uint8_t>{MSG_ITEM_DROP_PICKUP, MSG_PING_PONG}));
	msgItemDropPickup pick;
	// Payload integers are little-endian: the bytes 34 12 read as 0x1234.
	ASSERT_TRUE(msgRead(packet{MSG_ITEM_DROP_PICKUP, 2, rs.seen[0].payload.data(), PACKET_TO_SERVER}, &pick));
	EXPECT_EQ(pick.index, 0x1234);

	// Server to client: a 5-byte payload occupies 12 bytes; the padding carries no meaning.
	WireBytes toClient;
	msg(toClient, MSG_GOODBYE, {'a', 'b', 'c', 'd', 0}, 3);
	msg(toClient, MSG_SET_TIME, {1, 0, 0, 0});
	Recorder rc;
	res = split(rc, rc.receiver(PACKET_TO_CLIENT), toClient.b);
	EXPECT_EQ(res.consumed, 20u);
	ASSERT_EQ(rc.types(), (std::vector<uint8_t>{MSG_GOODBYE, MSG_SET_TIME}));
	// The recorded length is the one in the header, so the 3 padding bytes never reach the handler
	// as payload.
	EXPECT_EQ(rc.seen[0].len, 5u);
}

TEST(Splitter, ParityUnknownTypesAndCounting) {
	networkCountersReset();
	networkTrafficReset();
	WireBytes w;
	w.u32(packetHeader(MSG_SET_TIME, 4) ^ 0x100).u32(7); // bad parity: skipped by its stride
	msg(w, 200, {1, 2, 3, 4});                             // counted, never handed on
	w.u32(packetHeader(MSG_CHAT, 0) | 0x200);             // bit 9 set: always a parity failure
	msg(w, MSG_SET_TIME, {9, 0, 0, 0});
	Recorder rec;
	testing::internal::CaptureStderr();
	const auto res = split(rec, rec.receiver(PACKET_TO_CLIENT), w.b);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(res.consumed, w.b.size());
	// Skipped messages count here too: two with bad parity, one of unknown type and one handled.
	EXPECT_EQ(res.messages, 4u);
	ASSERT_EQ(rec.types(), (std::vector<uint8_t>{MSG_SET_TIME}));
	EXPECT_EQ(rec.seen[0].payload[0], 9);
	EXPECT_NE(err.find("[CLI] CHECKSUM WRONG!!! T:9 L:4\n"), std::string::npos);
	EXPECT_NE(err.find("[CLI] CHECKSUM WRONG!!! T:16 L:0\n"), std::string::npos);
	EXPECT_EQ(nprofEntryList[200].count, 1u);
	EXPECT_EQ(nprofEntryList[200].total, 4u);
	EXPECT_EQ(nprofEntryList[MSG_SET_TIME].count, 1u); // the broken one is not counted
	// Two messages with valid headers, type 200 and the last setTime, at 4 header and 4 payload
	// bytes each. The profiler totals above hold payload bytes only.
	EXPECT_EQ(recvUncompressedBytesCurrentSession, 16u);

	// The server names the connection in its parity message.
	Recorder srv;
	WireBytes bad;
	bad.u32(packetHeader(MSG_PING_PONG, 0) ^ 0x100);
	testing::internal::CaptureStderr();
	split(srv, srv.receiver(PACKET_TO_SERVER, NET_SERVER_RECV_BUF), bad.b);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SRV][3] CHECKSUM WRONG!!! T:31 L:0\n");
}

TEST(Splitter, WrongDirection) {
	WireBytes w;
	msg(w, MSG_REQUEST_CHUNGUS, {1, 2, 3, 0}); // the client prints it and goes on
	msg(w, MSG_PING_PONG, {});
	Recorder rc;
	testing::internal::CaptureStderr();
	auto res = split(rc, rc.receiver(PACKET_TO_CLIENT), w.b);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "requestChungus[2] received from server, which should never happen\n");
	EXPECT_FALSE(res.fatal);
	EXPECT_EQ(rc.types(), (std::vector<uint8_t>{MSG_PING_PONG}));

	WireBytes s;
	msg(s, MSG_PLAYER_POS, std::vector<uint8_t>(36)); // the server drops the sender
	// This ping must not be handled, since the wrong message before it already ends the
	// connection.
	msg(s, MSG_PING_PONG, {});
	Recorder rs;
	testing::internal::CaptureStderr();
	res = split(rs, rs.receiver(PACKET_TO_SERVER, NET_SERVER_RECV_BUF), s.b);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "playerPos[1] received from client, which should never happen\n");
	EXPECT_TRUE(res.fatal);
	EXPECT_TRUE(rs.seen.empty());
}

TEST(Splitter, IncompleteMessagesWaitAndOversizedOnesAreFatal) {
	struct Case {
		const char *name;
		packetDir dir;
		size_t capacity;
		uint32_t len;
		bool fatal;
	} cases[] = {
	    {"server: stride fills the buffer exactly", PACKET_TO_SERVER, NET_SERVER_RECV_BUF, 65532, false},
	    {"server: one byte more can never arrive", PACKET_TO_SERVER, NET_SERVER_RECV_BUF, 65533, true},
	    {"client: largest padded stride that fits", PACKET_TO_CLIENT, NET_CLIENT_RECV_BUF, 4194300, false},
	    {"client: padding makes it too long", PACKET_TO_CLIENT, NET_CLIENT_RECV_BUF, 4194301, true},
	    {"client: longest header", PACKET_TO_CLIENT, NET_CLIENT_RECV_BUF, PACKET_LEN_MAX, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		WireBytes w;
		msg(w, MSG_PING_PONG, {});
		// The verdict has to come from the header alone. A length that fits the buffer means
		// waiting for more bytes; one that can never fit would wait forever, so it is fatal at
		// once. For the client, 4194301 is padded to 4194304, and the header brings the stride to
		// 4194308, beyond 4 MiB.
		w.u32(packetHeader(MSG_CHAT, c.len)).zeros(100); // only the start of it has arrived
		Recorder rec;
		testing::internal::CaptureStderr();
		const auto res = split(rec, rec.receiver(c.dir, c.capacity), w.b);
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(res.fatal, c.fatal);
		// The incomplete message is left unconsumed, so a caller can offer it again from its first
		// byte.
		EXPECT_EQ(res.consumed, 4u); // the ping before it is handled either way
		EXPECT_EQ(rec.seen.size(), 1u);
		if (c.fatal) {
			EXPECT_NE(res.error, nullptr);
		}
	}

	// A message split across two receives is handled once it is whole.
	WireBytes whole;
	msg(whole, MSG_SET_TIME, {1, 2, 3, 4});
	Recorder rec;
	// Six bytes hold the header and half of the payload. Nothing is consumed, so the second call
	// passes the same message from its start.
	auto res = packetSplit(rec.receiver(PACKET_TO_CLIENT), whole.b.data(), 6);
	EXPECT_EQ(res.consumed, 0u);
	EXPECT_TRUE(rec.seen.empty());
	res = packetSplit(rec.receiver(PACKET_TO_CLIENT), whole.b.data(), whole.b.size());
	EXPECT_EQ(res.consumed, 8u);
	EXPECT_EQ(rec.seen.size(), 1u);
}

TEST(Splitter, MessageLimitAndHandlerStop) {
	WireBytes w;
	for (int i = 0; i < 5000; i++) msg(w, MSG_PING_PONG, {});
	Recorder rec;
	auto res = split(rec, rec.receiver(PACKET_TO_CLIENT, NET_CLIENT_RECV_BUF, 4096), w.b);
	EXPECT_EQ(res.messages, 4096u);
	// The limit leaves 904 of the 5000 pings unread, and they stay in the stream for a later call.
	EXPECT_EQ(res.consumed, 4096u * 4);
	EXPECT_EQ(rec.seen.size(), 4096u);

	Recorder stopper;
	stopper.stopAfter = 2;
	res = split(stopper, stopper.receiver(PACKET_TO_SERVER, NET_SERVER_RECV_BUF, 64), w.b);
	EXPECT_EQ(stopper.seen.size(), 2u);
	EXPECT_EQ(res.consumed, 8u); // the message that closed the connection is consumed, nothing after it
	// A stop asked for by the handler is not a stream error.
	EXPECT_FALSE(res.fatal);
}

// A container of the given content, with its padding filled with garbage that must carry no meaning.
std::vector<uint8_t> container(const std::vector<uint8_t> &content) {
	std::vector<uint8_t> out(packetContainerBound(content.size()));
	const size_t n = packetContainerBuild(content, out);
	EXPECT_GT(n, 0u);
	out.resize(n);
	// Puts the little-endian header together again. The top byte is widened to unsigned first,
	// because shifting it by 24 as an int could reach the sign bit.
	const uint32_t len = packetHeaderLen(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
	for (size_t i = 4 + len; i < n; i++) out[i] = 0xEE;
	return out;
}

TEST(Container, ContentEndingAtABoundaryThenPadding) {
	networkCountersReset();
	networkTrafficReset();
	// Grow the content until the compressed size is not a multiple of 4, so that padding follows it.
	WireBytes content;
	std::vector<uint8_t> box;
	for (int i = 0; i < 64; i++) {
		msg(content, MSG_SET_TIME, {static_cast<uint8_t>(i), 0, 0, 0});
		box = container(content.b);
		// A box longer than header plus compressed length has padding, which is what this test
		// needs. The top header byte can be left out here because at most 512 bytes of content
		// keep the length far below 2^14, the point where that byte comes into use.
		if (box.size() != 4 + packetHeaderLen(box[0] | box[1] << 8 | box[2] << 16)) break;
	}
	const uint32_t clen = packetHeaderLen(box[0] | box[1] << 8 | box[2] << 16 | static_cast<uint32_t>(box[3]) << 24);
	ASSERT_NE(clen % 4, 0u);
	// Each setTime takes 8 bytes, header and payload.
	const size_t inner = content.b.size() / 8;

	WireBytes stream;
	stream.raw(box);
	msg(stream, MSG_PING_PONG, {});
	Recorder rec;
	const auto res = split(rec, rec.receiver(PACKET_TO_CLIENT), stream.b);
	EXPECT_FALSE(res.fatal);
	EXPECT_EQ(res.consumed, stream.b.size());
	EXPECT_EQ(res.messages, 2u); // the container counts once among the stream's messages
	ASSERT_EQ(rec.seen.size(), inner + 1);
	// The first payload byte was the loop index, so this also proves that inner messages arrive in
	// order.
	for (size_t i = 0; i < inner; i++) EXPECT_EQ(rec.seen[i].payload[0], i);
	EXPECT_EQ(rec.seen.back().type, MSG_PING_PONG);
	EXPECT_EQ(nprofEntryList[MSG_LZ4].count, 1u);
	EXPECT_EQ(nprofEntryList[MSG_LZ4].total, clen);
	EXPECT_EQ(nprofEntryList[MSG_SET_TIME].count, inner);
	// The container counts with its header and compressed bytes but without padding, its
	// decompressed content counts again in full, and the ping adds 4.
	EXPECT_EQ(recvUncompressedBytesCurrentSession, (4 + clen) + content.b.size() + 4);
}

TEST(Container, InnerMessagesAreChecked) {
	auto inner = [](auto fill) {
		WireBytes w;
		fill(w);
		return w.b;
	};
	// The handled list covers the container's content only; the loop adds the setTime that follows
	// the container when the row is not fatal. Messages ahead of a fatal fault have already been
	// handed on, which is why the ping still appears in such rows.
	struct Case {
		const char *name;
		std::vector<uint8_t> content;
		std::vector<uint8_t> handled;
		bool fatal;
		const char *printed;
	} cases[] = {
	    {"nested container skipped", inner([](WireBytes &w) {
		     msg(w, MSG_LZ4, {1, 2, 3, 4});
		     msg(w, MSG_PING_PONG, {});
	     }),
	     {MSG_PING_PONG}, false, "[CLI] LZ4 Message inside an LZ4 Message skipped\n"},
	    {"inner parity failure skipped", inner([](WireBytes &w) {
		     w.u32(packetHeader(MSG_SET_TIME, 4) ^ 0x100).u32(0);
		     msg(w, MSG_PING_PONG, {});
	     }),
	     {MSG_PING_PONG}, false, "[CLI] CHECKSUM WRONG!!! T:9 L:4\n"},
	    {"inner wrong direction printed", inner([](WireBytes &w) {
		     msg(w, MSG_REQUEST_SPAWN_POS, {});
		     msg(w, MSG_PING_PONG, {});
	     }),
	     {MSG_PING_PONG}, false, "RequestSpawnPos[43] received from server, which should never happen\n"},
	    {"last message overruns the content", inner([](WireBytes &w) {
		     msg(w, MSG_PING_PONG, {});
		     // Announces 4104 bytes and supplies 100. In a stream this would mean waiting, but a
		     // container's content is complete, so the shortfall is fatal. The goodbye row below
		     // fails the same way: 2 payload bytes make 6, while the padded stride is 8.
		     w.u32(packetHeader(MSG_CHUNK_DATA, 4104)).zeros(100);
	     }),
	     {MSG_PING_PONG}, true, "overruns"},
	    {"unpadded last message", inner([](WireBytes &w) { msg(w, MSG_GOODBYE, {'x', 0}); }), {}, true, "overruns"},
	    {"stray bytes after the last message", inner([](WireBytes &w) {
		     msg(w, MSG_PING_PONG, {});
		     // Two bytes are too few for a 4-byte header, so they cannot begin another message.
		     w.u8(0).u8(0);
	     }),
	     {MSG_PING_PONG}, true, "stray bytes"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		WireBytes stream;
		stream.raw(container(c.content));
		// Follows the container in the outer stream to show whether splitting resumes after it.
		msg(stream, MSG_SET_TIME, {5, 0, 0, 0});
		Recorder rec;
		testing::internal::CaptureStderr();
		const auto res = split(rec, rec.receiver(PACKET_TO_CLIENT), stream.b);
		const std::string err = testing::internal::GetCapturedStderr();
		// Looks for a part of the output only, so a row can name just the telling words.
		EXPECT_NE(err.find(c.printed), std::string::npos) << err;
		EXPECT_EQ(res.fatal, c.fatal);
		std::vector<uint8_t> expect = c.handled;
		if (!c.fatal) expect.push_back(MSG_SET_TIME); // the stream goes on after the container
		EXPECT_EQ(rec.types(), expect);
	}
}

TEST(Container, UndecodableIsFatalAndServersNeverOpenOne) {
	WireBytes w;
	// In LZ4 a leading 0xFF announces a long literal run, and each further 0xFF extends its length
	// and asks for another byte. The input ends before the length does, so decoding fails.
	msg(w, MSG_LZ4, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
	msg(w, MSG_PING_PONG, {});
	Recorder rec;
	testing::internal::CaptureStderr();
	auto res = split(rec, rec.receiver(PACKET_TO_CLIENT), w.b);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Decompression return -"), std::string::npos);
	EXPECT_TRUE(res.fatal);
	EXPECT_NE(res.error, nullptr);
	EXPECT_TRUE(rec.seen.empty());

	WireBytes empty;
	// A container without any payload must be refused as well, not taken as one with no messages.
	msg(empty, MSG_LZ4, {});
	testing::internal::CaptureStderr();
	res = split(rec, rec.receiver(PACKET_TO_CLIENT), empty.b);
	testing::internal::GetCapturedStderr();
	EXPECT_TRUE(res.fatal);

	// Content that would decompress beyond the 4 MiB buffer is refused by the safe decoder.
	std::vector<uint8_t> big(NET_CONTAINER_BUF + 4096, 0);
	// The 8 spare bytes leave room for the 4-byte header and up to 3 bytes of padding.
	std::vector<uint8_t> packed(LZ4_compressBound(static_cast<int>(big.size())) + 8);
	const int n = LZ4_compress_default(reinterpret_cast<const char *>(big.data()), reinterpret_cast<char *>(packed.data() + 4),
	                                   static_cast<int>(big.size()), static_cast<int>(packed.size() - 4));
	ASSERT_GT(n, 0);
	packed[0] = MSG_LZ4;
	const uint32_t h = packetHeader(MSG_LZ4, static_cast<uint32_t>(n));
	for (int i = 0; i < 4; i++) packed[i] = static_cast<uint8_t>(h >> (8 * i));
	// Cuts the buffer to the padded stride, so the splitter sees one whole message and does not
	// wait for more.
	packed.resize(packetStride(PACKET_TO_CLIENT, static_cast<uint32_t>(n)));
	testing::internal::CaptureStderr();
	res = split(rec, rec.receiver(PACKET_TO_CLIENT), packed);
	testing::internal::GetCapturedStderr();
	EXPECT_TRUE(res.fatal);

	Recorder srv;
	testing::internal::CaptureStderr();
	res = split(srv, srv.receiver(PACKET_TO_SERVER, NET_SERVER_RECV_BUF), container(std::vector<uint8_t>(300, 0)));
	// The exact match shows that the type alone settles it: 300 zero bytes are not sensible
	// content, yet no complaint about them is printed.
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "LZ4 Message[44] received from client, which should never happen\n");
	EXPECT_TRUE(res.fatal);
}

TEST(Container, BuildRefusesWhatTheClientCannotOpen) {
	std::vector<uint8_t> out(64);
	// Empty content gives 0, the same result as a failure, so a caller must not send a container
	// in that case.
	EXPECT_EQ(packetContainerBuild({}, out), 0u);
	std::vector<uint8_t> content(300, 0);
	std::vector<uint8_t> tiny(8);
	// Eight bytes leave only 4 after the header, too few for the compressed data, and the build
	// reports this as 0 too.
	EXPECT_EQ(packetContainerBuild(content, tiny), 0u);
	std::vector<uint8_t> tooBig(NET_CONTAINER_BUF + 1);
	// The extra 65536 bytes exceed LZ4's worst-case growth of about 16 KB for this size, so the
	// refusal can only come from the content being one byte over the limit.
	std::vector<uint8_t> room(NET_CONTAINER_BUF + 65536);
	EXPECT_EQ(packetContainerBuild(tooBig, room), 0u);
	// The bound gives 0 for content that is too long, so a caller can find out before allocating
	// an output buffer.
	EXPECT_EQ(packetContainerBound(tooBig.size()), 0u);
}

} // namespace
