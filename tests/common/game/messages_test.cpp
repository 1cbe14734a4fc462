// Every message type: the built bytes equal its layout and read back to the same fields; readers refuse
// short payloads and indices outside their pools; texts stay bounded.
#include "common/game/messages.h"

#include "tests/common/game/wire_bytes.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One row of the byte-layout table: a message's expected bytes beside two closures that hide its
// C++ type, so messages of different structs fit in one vector. The test builds the message,
// compares it with `expected`, wraps the same bytes with `view` and hands the packet to
// `readsBack`. A row therefore checks builder and reader against fixed bytes, not only against
// each other.
struct Golden {
	const char *name;
	packetDir dir;
	std::vector<uint8_t> expected; // the whole message: header, payload
	std::function<size_t(std::span<uint8_t>)> build;
	std::function<bool(const packet &)> readsBack;
};

// Both closures hold their own copy of `value`, because the rows are made from temporaries and are
// called only after the table has been returned. The message type needs an `==` for the way back.
template <class T> Golden golden(const char *name, packetDir dir, const T &value, const WireBytes &expected) {
	return {name, dir, expected.b, [value](std::span<uint8_t> out) { return msgBuild(out, value); },
	        [value](const packet &p) {
		        // The reader must both accept the packet and restore the fields. A reader that
		        // returned true and filled in nothing would fail on each row whose value is not
		        // the default.
		        T got{};
		        return msgRead(p, &got) && got == value;
	        }};
}

// Does the receiving side's split of a message: four header bytes in little-endian order, then the
// payload. Type is the low 8 bits and length is the part from bit 10 up, so 0x9001 is type 1 with
// 36 bytes, the nine floats of playerPos. Bits 8 and 9 are dropped. The packet gets a pointer into
// `msg`, so the vector must stay alive and unresized while the packet is read, and it must hold at
// least four bytes.
packet view(const std::vector<uint8_t> &msg, packetDir dir) {
	// The top byte is widened to unsigned first, since shifting an int into its sign bit would
	// spoil the length taken from `h`.
	const uint32_t h = msg[0] | msg[1] << 8 | msg[2] << 16 | static_cast<uint32_t>(msg[3]) << 24;
	return packet{static_cast<uint8_t>(h & 0xFF), h >> 10, msg.data() + 4, dir};
}

// The top byte of a being id is its kind and the lower 24 bits are an index, so `ANIM | 17` goes
// out as 0x02000011.
constexpr uint32_t CHAR  = 1u << 24;
constexpr uint32_t ANIM  = 2u << 24;
constexpr uint32_t PROJ  = 5u << 24;

std::vector<uint8_t> chunkBlocks() {
	std::vector<uint8_t> b(4096);
	// The step of 7 is odd, so the values repeat only after 256 bytes and a copy that is off by a
	// few bytes shows up. Values wrap at 256: index 36 gives 253 and index 37 gives 4.
	for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>(i * 7 + 1);
	return b;
}

msgChunkData chunkValue() {
	msgChunkData m{};
	const auto b = chunkBlocks();
	memcpy(m.blocks, b.data(), 4096);
	// 65520 is 0xFFF0, which needs all 16 bits, so a reader that treated the coordinates as signed
	// would not get it back.
	m.x = 16;
	m.y = 4080;
	m.z = 65520;
	return m;
}

msgCharacterSetInventory inventoryValue() {
	msgCharacterSetInventory m{};
	m.count = 40;
	// Each slot differs from the others: slot 0 is {0, -1}, slot 1 is {257, 0} and slot 39 is
	// {295, 38}. Swapped slots and a lost sign in the amount are thus both visible.
	for (int i = 0; i < 40; i++) m.inventory[i] = {static_cast<uint16_t>(i == 0 ? 0 : 256 + i), static_cast<int16_t>(i - 1)};
	return m;
}

WireBytes inventoryBytes() {
	WireBytes w;
	// The length part is 160, which is 40 slots of 4 bytes, and the low byte is type 28. The slot
	// count itself is not sent; the reader works it out from the length.
	w.u32(0x2801C);
	for (int i = 0; i < 40; i++) w.u16(i == 0 ? 0 : 256 + i).i16(static_cast<int16_t>(i - 1));
	return w;
}

std::vector<Golden> goldenTable() {
	const auto TC = PACKET_TO_CLIENT;
	const auto TS = PACKET_TO_SERVER;
	// Messages with text are filled in here because their char arrays are written with `strcpy`.
	// The `{}` zeroes the rest of each array, in line with the zero bytes expected after the text.
	msgGoodbye bye{};
	strcpy(bye.reason, "bye");
	msgCharacterName name{};
	name.slot = 3;
	strcpy(name.name, "Alice");
	msgChat chat{};
	strcpy(chat.text, "hello there");
	msgDying dying{};
	dying.culprit = 0xFFFF;
	strcpy(dying.text, "shot");
	// These two texts cover both sides of the rounding. With the id byte and the NUL, 5 characters
	// need 7 bytes and get 8, while 7 characters need 9 and get 12. The text part is therefore 7
	// bytes in one row and 11 in the other.
	msgLispSExpr lisp5{};
	lisp5.id = 7;
	strcpy(lisp5.text, "(+ 1)");
	msgLispSExpr lisp7{};
	lisp7.id = 255;
	strcpy(lisp7.text, "(+ 1 2)");

	// Each expected value starts with the header word, followed by the payload in wire order, with
	// `zeros` where a reserved or unused part must be 0. When a layout changes, the length inside
	// the header word has to change with it. The charaterUpdate rows show this: to the server the
	// payload is 60 bytes, or 72 with the hook's 12, and to the client it is 64 or 76, because the
	// slot takes 4 more bytes ahead of the hook.
	return {
	    golden("keepalive", TC, msgKeepalive{}, WireBytes().u32(0x0)),
	    golden("playerPos", TC, msgPlayerPos{{1, 2, 3}, {135, 15, 0}, {0.5f, -1, 0}},
	           WireBytes().u32(0x9001).vec(1, 2, 3).vec(135, 15, 0).vec(0.5f, -1, 0)),
	    golden("requestChungus", TS, msgRequestChungus{{128, 127, 255}}, WireBytes().u32(0x1102).u8(128).u8(127).u8(255).u8(0)),
	    golden("placeBlock", TS, msgPlaceBlock{1000, 2000, 65535, 0x0103},
	           WireBytes().u32(0x2103).u16(1000).u16(2000).u16(65535).u16(0x0103)),
	    golden("mineBlock", TC, msgMineBlock{1, 2, 3, 22, 1}, WireBytes().u32(0x2104).u16(1).u16(2).u16(3).u8(22).u8(1)),
	    golden("goodbye", TC, msgGoodbye{}, WireBytes().u32(0x5)),
	    golden("goodbye with a reason", TC, bye, WireBytes().u32(0x1105).text("bye", 4)),
	    golden("blockMiningUpdate", TC, msgBlockMiningUpdate{5, 6, 7, -3, 1, 2},
	           WireBytes().u32(0x3006).u16(5).u16(6).u16(7).i16(-3).u16(1).u16(2)),
	    golden("blockMiningUpdate empty list", TC, msgBlockMiningUpdate{0, 0, 0, 0, 10, 0},
	           WireBytes().u32(0x3006).zeros(8).u16(10).u16(0)),
	    golden("setChungusLoaded", TC, msgSetChungusLoaded{{1, 2, 3}}, WireBytes().u32(0x1107).u8(1).u8(2).u8(3).u8(0)),
	    golden("beingGotHit", TC, msgBeingGotHit{-4, 3, 48, ANIM | 17, CHAR | 2},
	           WireBytes().u32(0x3008).i16(-4).u8(3).u8(48).u32(0x02000011).u32(0x01000002)),
	    golden("setTime", TC, msgSetTime{524288}, WireBytes().u32(0x1109).u32(524288)),
	    golden("itemDropNew", TS, msgItemDropNew{{1, 2, 3}, {0.25f, 0, -0.5f}, {258, 5}},
	           WireBytes().u32(0x810a).vec(1, 2, 3).vec(0.25f, 0, -0.5f).u16(258).i16(5).zeros(4)),
	    golden("grenadeNew", TS, msgGrenadeNew{{1, 2, 3}, {90, -45, 0}, 4, -2, 1.5f},
	           WireBytes().u32(0x900b).vec(1, 2, 3).vec(90, -45, 0).f32(4).u32(0xFFFFFFFE).f32(1.5f)),
	    golden("beamblast", TS, msgBeamblast{{{1, 2, 3}, {4, 5, 6}, 2, 8}},
	           WireBytes().u32(0x810c).vec(1, 2, 3).vec(4, 5, 6).f32(2).f32(8)),
	    golden("playerMoveDelta", TC, msgPlayerMoveDelta{{0, 0.5f, 0}, {10, -5, 1}},
	           WireBytes().u32(0x600d).vec(0, 0.5f, 0).vec(10, -5, 1)),
	    golden("charaterUpdate to server", TS,
	           msgCharacterUpdateToServer{.pos = {1, 2, 3}, .rot = {90, -10}, .yoff = -0.2f, .vel = {0.1f, 0, 0},
	                                      .flags = 0x241, .miningTarget = {65535, 65535, 65535}, .hp = 20,
	                                      .activeItem = 39, .animationIndex = 2, .animationTicksLeft = 100,
	                                      .animationTicksMax = 400, .hookOut = false, .hookPos = {}},
	           WireBytes().u32(0xf00e).vec(1, 2, 3).f32(90).f32(-10).f32(-0.2f).vec(0.1f, 0, 0).u32(0x241)
	               .u16(65535).u16(65535).u16(65535).i16(20).u16(39).u16(2).u16(100).u16(400).zeros(4)),
	    golden("charaterUpdate to server with hook", TS,
	           msgCharacterUpdateToServer{.pos = {1, 2, 3}, .rot = {0, 0}, .yoff = 0, .vel = {},
	                                      .flags = 1, .miningTarget = {10, 20, 30}, .hp = -1,
	                                      .activeItem = 0, .animationIndex = 1, .animationTicksLeft = 0,
	                                      .animationTicksMax = 0, .hookOut = true, .hookPos = {7, 8, 9}},
	           WireBytes().u32(0x1200e).vec(1, 2, 3).f32(0).f32(0).f32(0).vec(0, 0, 0).u32(1)
	               .u16(10).u16(20).u16(30).i16(-1).u16(0).u16(1).u16(0).u16(0).zeros(4).vec(7, 8, 9)),
	    golden("charaterUpdate to client", TC,
	           msgCharacterUpdateToClient{.pos = {4, 5, 6}, .rot = {180, 45}, .yoff = 0.5f, .vel = {0, -1, 0},
	                                      .flags = 0x40, .miningTarget = {1, 2, 3}, .hp = 12,
	                                      .activeItemID = 275, .animationIndex = 0, .animationTicksLeft = 5,
	                                      .animationTicksMax = 6, .slot = 31, .hookOut = false, .hookPos = {}},
	           WireBytes().u32(0x1010e).vec(4, 5, 6).f32(180).f32(45).f32(0.5f).vec(0, -1, 0).u32(0x40)
	               .u16(1).u16(2).u16(3).i16(12).u16(275).u16(0).u16(5).u16(6).zeros(4).u32(31)),
	    golden("charaterUpdate to client with hook", TC,
	           msgCharacterUpdateToClient{.pos = {}, .rot = {}, .yoff = 0, .vel = {}, .flags = 0,
	                                      .miningTarget = {}, .hp = 0, .activeItemID = 0, .animationIndex = 0,
	                                      .animationTicksLeft = 0, .animationTicksMax = 0, .slot = 2,
	                                      .hookOut = true, .hookPos = {-1, -2, -3}},
	           WireBytes().u32(0x1310e).zeros(60).u32(2).vec(-1, -2, -3)),
	    golden("charaterName", TC, name, WireBytes().u32(0x900f).u16(3).text("Alice", 32).zeros(2)),
	    golden("chatMsg", TS, chat, WireBytes().u32(0x40110).u16(0).text("hello there", 254)),
	    golden("dyingMsg", TS, dying, WireBytes().u32(0x40111).u16(0xFFFF).text("shot", 254)),
	    golden("chunkData", TC, chunkValue(),
	           WireBytes().u32(0x402012).raw(chunkBlocks()).u16(16).u16(4080).u16(65520).zeros(2)),
	    golden("setPlayerCount", TC, msgSetPlayerCount{32, 31}, WireBytes().u32(0x1113).u16(32).u16(31)),
	    golden("playerPickupItem", TC, msgPlayerPickupItem{{265, -2}}, WireBytes().u32(0x1114).u16(265).i16(-2)),
	    golden("explode", TC, msgExplode{{1, 2, 3}, 512, 1}, WireBytes().u32(0x4115).vec(1, 2, 3).u16(512).u16(1)),
	    golden("grenadeUpdate", TC, msgGrenadeUpdate{511, 512, {1, 2, 3}, {4, 5, 6}},
	           WireBytes().u32(0x7116).u16(511).u16(512).vec(1, 2, 3).vec(4, 5, 6)),
	    golden("fxBeamBlaster", TC, msgFxBeamBlaster{{{1, 1, 1}, {2, 2, 2}, 0.5f, 3}},
	           WireBytes().u32(0x8117).vec(1, 1, 1).vec(2, 2, 2).f32(0.5f).f32(3)),
	    golden("msgItemDropUpdate", TC, msgItemDropUpdate{16383, 16384, {1, 99}, {1, 2, 3}, {0, 0, 0}},
	           WireBytes().u32(0x8118).u16(16383).u16(16384).u16(1).i16(99).vec(1, 2, 3).vec(0, 0, 0)),
	    golden("msgItemDropUpdate empty pool", TC, msgItemDropUpdate{}, WireBytes().u32(0x8118).zeros(32)),
	    golden("msgBeingDamage", TS, msgBeingDamage{25, 3, 16, CHAR | 0, CHAR | 1, {9, 8, 7}},
	           WireBytes().u32(0x6019).i16(25).u8(3).u8(16).u32(0x01000000).u32(0x01000001).vec(9, 8, 7)),
	    golden("chungusUnsubPlayer", TS, msgChungusUnsubPlayer{{9, 10, 11}}, WireBytes().u32(0x111a).u8(9).u8(10).u8(11).u8(0)),
	    golden("characterSetData", TC, msgCharacterSetData{-5, 39, 5, 0x40},
	           WireBytes().u32(0x411b).i16(-5).u16(39).u16(5).zeros(2).u32(0x40).zeros(4)),
	    golden("characterSetInventory", TS, inventoryValue(), inventoryBytes()),
	    golden("animalSync", TC,
	           msgAnimalSync{1, 0x11, 3, -2, 8, 100, -1, 50, 4095, 4096, {1, 2, 3}, {0, 0.5f, 0}, {1, 0, 1}, {90, 10},
	                         {180, -10}, CHAR | 4},
	           WireBytes().u32(0x1101d).u8(1).u8(0x11).u8(3).u8(0xFE).u8(8).u8(100).u8(0xFF).u8(50).u16(4095)
	               .u16(4096).vec(1, 2, 3).vec(0, 0.5f, 0).vec(1, 0, 1).f32(90).f32(10).f32(180).f32(-10)
	               .u32(0x01000004)),
	    golden("dirtyChunk", TS, msgDirtyChunk{16, 32, 48}, WireBytes().u32(0x211e).u16(16).u16(32).u16(48).u16(0)),
	    golden("pingPong", TC, msgPingPong{}, WireBytes().u32(0x1f)),
	    golden("fxAnimalDied", TC, msgFxAnimalDied{2, 30, {5, 6, 7}, ANIM | 4095},
	           WireBytes().u32(0x5020).u8(2).u8(30).u16(0).vec(5, 6, 7).u32(0x02000FFF)),
	    golden("characterSetEquipment", TC, msgCharacterSetEquipment{3, {{274, 1}, {275, 1}, {0, 0}}},
	           WireBytes().u32(0x3021).u16(274).i16(1).u16(275).i16(1).u16(0).i16(0)),
	    golden("itemDropPickup", TS, msgItemDropPickup{16383}, WireBytes().u32(0x922).u16(16383)),
	    golden("ropeUpdate", TS, msgRopeUpdate{7, 0x101, CHAR | 1, 3u << 24 | 5, 12.5f},
	           WireBytes().u32(0x4123).u16(7).u16(0x101).u32(0x01000001).u32(0x03000005).f32(12.5f)),
	    golden("projectileUpdate", TC, msgProjectileUpdate{8191, 3, 4096, CHAR | 31, ANIM | 2, {1, 2, 3}, {0, 0, -1}},
	           WireBytes().u32(0xa024).u16(8191).u16(3).i16(4096).zeros(2).u32(0x0100001F).u32(0x02000002)
	               .vec(1, 2, 3).vec(0, 0, -1)),
	    golden("fxProjectileHit", TS, msgFxProjectileHit{2, 0x100, {4, 5, 6}},
	           WireBytes().u32(0x4125).u16(2).u16(0x100).vec(4, 5, 6)),
	    golden("fireRecvUpdate", TC, msgFireUpdate{16383, 16384, 100, 200, 300, -128},
	           WireBytes().u32(0x3026).u16(16383).u16(16384).u16(100).u16(200).u16(300).i16(-128)),
	    golden("lispRecvSExpr of 5 characters", TS, lisp5, WireBytes().u32(0x2127).u8(7).text("(+ 1)", 7)),
	    golden("lispRecvSExpr of 7 characters", TC, lisp7, WireBytes().u32(0x3027).u8(255).text("(+ 1 2)", 11)),
	    golden("weatherRecvUpdate", TC, msgWeatherUpdate{{1, 2, 3}, {0.01f, 0, -0.01f}, {0, 0, 0.5f}, 154, 160, 7},
	           WireBytes().u32(0xa028).vec(1, 2, 3).vec(0.01f, 0, -0.01f).vec(0, 0, 0.5f).u8(154).u8(160).u8(7).u8(0)),
	    golden("rainRecvUpdate", TC, msgRainUpdate{{100, 200, 300}}, WireBytes().u32(0x3029).vec(100, 200, 300)),
	    golden("throwableRecvUpdate", TC,
	           msgThrowableUpdate{2047, 2048, 77, 9, 5, {263, 1}, CHAR | 6, {1, 2, 3}, {4, 5, 6}, 90, -30},
	           WireBytes().u32(0xc02a).u16(2047).u16(2048).u16(77).u8(9).u8(5).u16(263).i16(1).u32(0x01000006)
	               .vec(1, 2, 3).vec(4, 5, 6).f32(90).f32(-30)),
	    golden("RequestSpawnPos", TS, msgRequestSpawnPos{}, WireBytes().u32(0x2b)),
	};
}

TEST(Messages, BuiltBytesEqualTheLayoutAndReadBack) {
	// Marks which types had a row, by the type found in the built header and not by the row's
	// name.
	std::vector<bool> seen(MSG_TYPE_COUNT);
	for (const Golden &g : goldenTable()) {
		SCOPED_TRACE(g.name);
		std::vector<uint8_t> buf(NET_PACKET_BUFFER, 0xAA); // unused bytes must come out 0, not stale
		const size_t n = g.build(buf);
		// A wrong size ends the test here, before `buf` is cut to `n` and compared.
		ASSERT_EQ(n, g.expected.size());
		buf.resize(n);
		EXPECT_EQ(buf, g.expected);
		const packet p = view(buf, g.dir);
		// The stride worked out from direction and payload length must equal the size built, or a
		// receiver stepping through a stream would lose the start of the next message.
		EXPECT_EQ(packetStride(g.dir, p.len), n);
		EXPECT_TRUE(g.readsBack(p));
		seen[p.type] = true;
		// A buffer one byte too small builds nothing.
		std::vector<uint8_t> small(n - 1);
		// Returning 0 is how a builder reports lack of room. Even the smallest message has its 4
		// header bytes, so `n - 1` cannot wrap below zero.
		EXPECT_EQ(g.build(small), 0u);
	}
	// A new type below `MSG_LZ4` fails here until it gets a row. `MSG_LZ4` and the types after it
	// are not asked for.
	for (unsigned t = 0; t < MSG_LZ4; t++) EXPECT_TRUE(seen[t]) << "no golden bytes for type " << t;
}

TEST(Messages, ReadersRefuseShortPayloads) {
	networkCountersReset();
	// An all-zero payload is acceptable to each reader listed, since index 0 lies in every pool,
	// so length is the only reason left to refuse it.
	std::vector<uint8_t> zero(NET_PACKET_BUFFER, 0);
	struct Case {
		uint8_t type;
		packetDir dir;
		uint32_t shortLen;
		std::function<bool(const packet &)> read;
	};
	// Turns a message type into a reading function. The argument is there only for its type,
	// through `decltype`, so the inner lambda captures nothing and the default value passed in is
	// not used.
	auto reader = [](auto tag) {
		return [](const packet &p) {
			decltype(tag) m{};
			return msgRead(p, &m);
		};
	};
	// `shortLen` is one byte less than the minimum for that type and direction.
	// MSG_CHARACTER_UPDATE is listed twice because its minimum is 60 towards the server and 64
	// towards the client. For MSG_LISP_SEXPR a single byte, the id, is already enough.
	const std::vector<Case> cases = {
	    {MSG_PLAYER_POS, PACKET_TO_CLIENT, 35, reader(msgPlayerPos{})},
	    {MSG_REQUEST_CHUNGUS, PACKET_TO_SERVER, 3, reader(msgRequestChungus{})},
	    {MSG_CHARACTER_UPDATE, PACKET_TO_SERVER, 59, reader(msgCharacterUpdateToServer{})},
	    {MSG_CHARACTER_UPDATE, PACKET_TO_CLIENT, 63, reader(msgCharacterUpdateToClient{})},
	    {MSG_CHAT, PACKET_TO_CLIENT, 255, reader(msgChat{})},
	    {MSG_CHUNK_DATA, PACKET_TO_CLIENT, 4103, reader(msgChunkData{})},
	    {MSG_ANIMAL_SYNC, PACKET_TO_CLIENT, 67, reader(msgAnimalSync{})},
	    {MSG_ITEM_DROP_PICKUP, PACKET_TO_SERVER, 1, reader(msgItemDropPickup{})},
	    {MSG_LISP_SEXPR, PACKET_TO_SERVER, 0, reader(msgLispSExpr{})},
	    {MSG_THROWABLE_UPDATE, PACKET_TO_SERVER, 47, reader(msgThrowableUpdate{})},
	    {MSG_BEING_DAMAGE, PACKET_TO_SERVER, 23, reader(msgBeingDamage{})},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(networkGetMessageName(c.type));
		EXPECT_EQ(networkMinPayload(c.dir, c.type), c.shortLen + 1);
		// The count is compared with its earlier value and not with 1, because the counter is per
		// type and MSG_CHARACTER_UPDATE comes up in two cases.
		const uint64_t before = networkShortCount[c.type];
		EXPECT_FALSE(c.read(packet{c.type, c.shortLen, zero.data(), c.dir}));
		EXPECT_EQ(networkShortCount[c.type], before + 1);
		// One byte more must be accepted, which pins the limit exactly. Without this, a reader
		// that refused everything would pass.
		EXPECT_TRUE(c.read(packet{c.type, c.shortLen + 1, zero.data(), c.dir}));
	}
}

// A message built from fields, then one field patched at a payload offset.
template <class T> bool readPatched(const T &value, packetDir dir, size_t offset, uint32_t v, int width) {
	std::vector<uint8_t> buf(NET_PACKET_BUFFER);
	const size_t n = msgBuild(buf, value);
	// Writes the low byte first, past the 4 header bytes, so `offset` counts from the start of the
	// payload. A `v` of 4096 with width 2 becomes 0x00, 0x10. Patching the bytes puts a bad value
	// into the packet whatever the builder does with such values.
	for (int i = 0; i < width; i++) buf[4 + offset + i] = static_cast<uint8_t>(v >> (8 * i));
	buf.resize(n);
	T got{};
	// Only acceptance is reported. The other fields keep the valid values they were built with, so
	// a refusal comes from the patched one.
	return msgRead(view(buf, dir), &got);
}

TEST(Messages, ReadersRefuseIndicesOutsideTheirPools) {
	networkCountersReset();
	const auto TC = PACKET_TO_CLIENT;
	const auto TS = PACKET_TO_SERVER;
	// Towards the server, a count of 0 in this message is a create and its index is not looked at.
	// The count of 1 makes it a delete, whose index must be in range.
	msgThrowableUpdate throwDelete{};
	throwDelete.count = 1;
	struct Case {
		const char *what;
		std::function<bool(uint32_t)> read; // with the field set to the value
		uint32_t lastGood, firstBad;
	};
	// An index must stay below its pool size, while a count may equal it: for blockMiningUpdate,
	// index 4096 is refused but count 4096 is accepted. Offsets are payload positions taken from
	// the layouts in `goldenTable`, so they must move when a layout does. The being fields are
	// patched with the kind in the top byte, and the limit then follows the kind: 31 for a
	// character, 4095 for an animal.
	const std::vector<Case> cases = {
	    {"blockMiningUpdate index", [&](uint32_t v) { return readPatched(msgBlockMiningUpdate{}, TC, 8, v, 2); }, 4095, 4096},
	    {"blockMiningUpdate count", [&](uint32_t v) { return readPatched(msgBlockMiningUpdate{}, TC, 10, v, 2); }, 4096, 4097},
	    {"charaterUpdate slot", [&](uint32_t v) { return readPatched(msgCharacterUpdateToClient{}, TC, 60, v, 4); }, 31, 32},
	    {"charaterUpdate active slot", [&](uint32_t v) { return readPatched(msgCharacterUpdateToServer{}, TS, 48, v, 2); }, 39, 40},
	    {"charaterName slot", [&](uint32_t v) { return readPatched(msgCharacterName{}, TC, 0, v, 2); }, 31, 32},
	    {"setPlayerCount count", [&](uint32_t v) { return readPatched(msgSetPlayerCount{}, TC, 0, v, 2); }, 32, 33},
	    {"setPlayerCount leaving", [&](uint32_t v) { return readPatched(msgSetPlayerCount{}, TC, 2, v, 2); }, 31, 32},
	    {"characterSetData slot", [&](uint32_t v) { return readPatched(msgCharacterSetData{}, TC, 4, v, 2); }, 31, 32},
	    {"characterSetData active slot", [&](uint32_t v) { return readPatched(msgCharacterSetData{}, TC, 2, v, 2); }, 39, 40},
	    {"grenadeUpdate index", [&](uint32_t v) { return readPatched(msgGrenadeUpdate{}, TC, 0, v, 2); }, 511, 512},
	    {"grenadeUpdate count", [&](uint32_t v) { return readPatched(msgGrenadeUpdate{}, TC, 2, v, 2); }, 512, 513},
	    {"msgItemDropUpdate index", [&](uint32_t v) { return readPatched(msgItemDropUpdate{}, TC, 0, v, 2); }, 16383, 16384},
	    {"msgItemDropUpdate count", [&](uint32_t v) { return readPatched(msgItemDropUpdate{}, TC, 2, v, 2); }, 16384, 16385},
	    {"itemDropPickup index", [&](uint32_t v) { return readPatched(msgItemDropPickup{}, TS, 0, v, 2); }, 16383, 16384},
	    {"animalSync index", [&](uint32_t v) { return readPatched(msgAnimalSync{}, TC, 8, v, 2); }, 4095, 4096},
	    {"animalSync count", [&](uint32_t v) { return readPatched(msgAnimalSync{}, TC, 10, v, 2); }, 4096, 4097},
	    {"ropeUpdate index", [&](uint32_t v) { return readPatched(msgRopeUpdate{}, TS, 0, v, 2); }, 511, 512},
	    {"projectileUpdate index", [&](uint32_t v) { return readPatched(msgProjectileUpdate{}, TS, 0, v, 2); }, 8191, 8192},
	    {"fireRecvUpdate index", [&](uint32_t v) { return readPatched(msgFireUpdate{}, TC, 0, v, 2); }, 16383, 16384},
	    {"fireRecvUpdate count", [&](uint32_t v) { return readPatched(msgFireUpdate{}, TC, 2, v, 2); }, 16384, 16385},
	    {"throwableRecvUpdate index", [&](uint32_t v) { return readPatched(msgThrowableUpdate{}, TC, 0, v, 2); }, 2047, 2048},
	    {"throwableRecvUpdate count", [&](uint32_t v) { return readPatched(msgThrowableUpdate{}, TC, 2, v, 2); }, 2048, 2049},
	    {"throwable delete index", [&](uint32_t v) { return readPatched(throwDelete, TS, 0, v, 2); }, 2047, 2048},
	    {"beingGotHit target character", [&](uint32_t v) { return readPatched(msgBeingGotHit{}, TC, 4, CHAR | v, 4); }, 31, 32},
	    {"beingGotHit culprit animal", [&](uint32_t v) { return readPatched(msgBeingGotHit{}, TC, 8, ANIM | v, 4); }, 4095, 4096},
	    {"msgBeingDamage target projectile", [&](uint32_t v) { return readPatched(msgBeingDamage{}, TS, 4, PROJ | v, 4); }, 8191, 8192},
	    {"ropeUpdate end hook", [&](uint32_t v) { return readPatched(msgRopeUpdate{}, TS, 8, (3u << 24) | v, 4); }, 127, 128},
	    {"projectileUpdate source grenade", [&](uint32_t v) { return readPatched(msgProjectileUpdate{}, TC, 8, (4u << 24) | v, 4); }, 511, 512},
	    {"animalSync target item drop", [&](uint32_t v) { return readPatched(msgAnimalSync{}, TC, 64, (6u << 24) | v, 4); }, 16383, 16384},
	    {"throwableRecvUpdate thrower fire", [&](uint32_t v) { return readPatched(msgThrowableUpdate{}, TC, 12, (7u << 24) | v, 4); }, 16383, 16384},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// The two values are neighbours, so a limit that is off by one in either direction fails
		// one of these checks.
		EXPECT_TRUE(c.read(c.lastGood));
		EXPECT_FALSE(c.read(c.firstBad));
	}
	// The counters were cleared at the top of the test, so this count comes from the refused
	// animalSync packets above.
	EXPECT_GT(networkRangeCount[MSG_ANIMAL_SYNC], 0u);

	// Fields that carry nothing in a direction are not checked there.
	EXPECT_TRUE(readPatched(msgFireUpdate{}, TS, 0, 0xFFFF, 2));
	// The index 65535 is far beyond the last slot, 2047, and passes only because the count in this
	// value is 0.
	EXPECT_TRUE(readPatched(msgThrowableUpdate{}, TS, 0, 0xFFFF, 2)); // a create: index unused
	// Unknown being kinds are left to their handlers ("Unknown being" there).
	EXPECT_TRUE(readPatched(msgBeingGotHit{}, TC, 4, 0x09FFFFFF, 4));
}

TEST(Messages, VariableLengthsFollowTheirRules) {
	std::vector<uint8_t> buf(NET_PACKET_BUFFER);

	// Inventory of 8 bytes sets slots 0 and 1 only; one of 200 bytes sets all 40 and ignores the rest.
	std::vector<uint8_t> items(200);
	// Entry `i` is the item {i + 1, 1}, with just the low bytes set. 200 bytes hold 50 such items,
	// more than the 40 inventory slots or the 3 equipment slots.
	for (size_t i = 0; i < 50; i++) items[i * 4] = static_cast<uint8_t>(i + 1), items[i * 4 + 2] = 1;
	msgCharacterSetInventory inv;
	ASSERT_TRUE(msgRead(packet{MSG_CHARACTER_SET_INVENTORY, 8, items.data(), PACKET_TO_CLIENT}, &inv));
	EXPECT_EQ(inv.count, 2u);
	EXPECT_EQ(inv.inventory[1], (netItem{2, 1}));
	// The bytes after the first 8 hold the item {3, 1}, so an empty slot 2 shows that the reader
	// stops at the payload's length and clears the slots it was not given.
	EXPECT_EQ(inv.inventory[2], (netItem{0, 0}));
	ASSERT_TRUE(msgRead(packet{MSG_CHARACTER_SET_INVENTORY, 200, items.data(), PACKET_TO_CLIENT}, &inv));
	EXPECT_EQ(inv.count, 40u);
	EXPECT_EQ(inv.inventory[39], (netItem{40, 1}));
	msgCharacterSetEquipment eq;
	ASSERT_TRUE(msgRead(packet{MSG_CHARACTER_SET_EQUIPMENT, 200, items.data(), PACKET_TO_SERVER}, &eq));
	// 50 items were offered here too, and the count is cut to the size of the equipment array.
	EXPECT_EQ(eq.count, 3u);

	// charaterUpdate: the hook form is told by the length (server: 72 or more, client: 76 or more).
	std::vector<uint8_t> cu(80, 0);
	cu[60] = 1; // slot 1 on the client side, hook x on the server side
	msgCharacterUpdateToServer up;
	ASSERT_TRUE(msgRead(packet{MSG_CHARACTER_UPDATE, 72, cu.data(), PACKET_TO_SERVER}, &up));
	EXPECT_TRUE(up.hookOut);
	// `up` still holds the hook from the read before, so this also checks that the shorter form
	// clears both the flag and the position and leaves nothing stale behind.
	ASSERT_TRUE(msgRead(packet{MSG_CHARACTER_UPDATE, 71, cu.data(), PACKET_TO_SERVER}, &up));
	EXPECT_FALSE(up.hookOut);
	EXPECT_EQ(up.hookPos, (netVec{0, 0, 0}));
	msgCharacterUpdateToClient down;
	// 75 is one byte short of the 64 fixed bytes and the hook's 12, so the packet is still read as
	// the form without a hook and the extra bytes are ignored.
	ASSERT_TRUE(msgRead(packet{MSG_CHARACTER_UPDATE, 75, cu.data(), PACKET_TO_CLIENT}, &down));
	EXPECT_FALSE(down.hookOut);
	EXPECT_EQ(down.slot, 1u);
	ASSERT_TRUE(msgRead(packet{MSG_CHARACTER_UPDATE, 76, cu.data(), PACKET_TO_CLIENT}, &down));
	EXPECT_TRUE(down.hookOut);

	// lispRecvSExpr: text length + 2, rounded up to 4; the longest text fills the message buffer exactly.
	const std::string longText(5000, 'x');
	// 5 characters and 2 make 7, rounded up to 8, and the header brings it to 12. 6 characters
	// make exactly 8 and give the same size, while an empty text takes 4 and the header.
	EXPECT_EQ(msgBuildLisp(buf, 1, "12345"), 12u);
	EXPECT_EQ(msgBuildLisp(buf, 1, "123456"), 12u);
	EXPECT_EQ(msgBuildLisp(buf, 1, ""), 8u);
	EXPECT_EQ(msgBuildLisp(buf, 1, longText.c_str()), NET_PACKET_BUFFER);
	msgLispSExpr lisp;
	// Reads what the last build left in `buf`, so the call with the long text has to stay the
	// final one before this.
	ASSERT_TRUE(msgRead(packet{MSG_LISP_SEXPR, NET_PACKET_BUFFER - 4, buf.data() + 4, PACKET_TO_CLIENT}, &lisp));
	EXPECT_EQ(strlen(lisp.text), NET_LISP_TEXT_MAX);
}

TEST(Messages, TextsAreBoundedAndTerminated) {
	std::vector<uint8_t> buf(NET_PACKET_BUFFER);

	// A chat line of 300 characters goes out cut to 253 with byte 255 zero.
	const std::string line(300, 'a');
	// 260 is the 4-byte header and a fixed payload of 256: 2 bytes ahead of the text and a
	// 254-byte text field.
	ASSERT_EQ(msgBuildChat(buf, line.c_str()), 260u);
	// Payload byte 254 is the last one that carries text: the 253 characters start at byte 2,
	// which leaves byte 255 for the NUL.
	EXPECT_EQ(buf[4 + 2 + 252], 'a');
	EXPECT_EQ(buf[4 + 255], 0);
	msgChat chat;
	ASSERT_TRUE(msgRead(packet{MSG_CHAT, 256, buf.data() + 4, PACKET_TO_CLIENT}, &chat));
	EXPECT_EQ(std::string(chat.text), std::string(253, 'a'));

	// Payloads without any NUL still give terminated texts within their fields.
	std::vector<uint8_t> full(4200, 'z');
	ASSERT_TRUE(msgRead(packet{MSG_CHAT, 256, full.data(), PACKET_TO_SERVER}, &chat));
	EXPECT_EQ(strlen(chat.text), 253u);
	msgDying dying;
	ASSERT_TRUE(msgRead(packet{MSG_DYING, 256, full.data(), PACKET_TO_SERVER}, &dying));
	EXPECT_EQ(strlen(dying.text), 253u);
	// Left as 'z', these two bytes would be slot 0x7A7A, and the name would be refused for its
	// slot before its text was tested. The reads after this one start at offset 100 and still see
	// only 'z'.
	full[0] = 1, full[1] = 0; // slot 1
	msgCharacterName name;
	ASSERT_TRUE(msgRead(packet{MSG_CHARACTER_NAME, 36, full.data(), PACKET_TO_CLIENT}, &name));
	EXPECT_EQ(strlen(name.name), 31u);
	msgLispSExpr lisp;
	// The first of the 9 bytes is the id, which leaves 8 for the text. The buffer goes on with
	// more 'z', so reading past the payload would give a longer string.
	ASSERT_TRUE(msgRead(packet{MSG_LISP_SEXPR, 9, full.data() + 100, PACKET_TO_SERVER}, &lisp));
	EXPECT_EQ(std::string(lisp.text), "zzzzzzzz"); // bounded by the payload, not by what follows it
	msgGoodbye bye;
	ASSERT_TRUE(msgRead(packet{MSG_GOODBYE, 3, full.data() + 100, PACKET_TO_CLIENT}, &bye));
	EXPECT_EQ(std::string(bye.reason), "zzz");
	// Here the payload is longer than the reason field, so the field's own limit applies. In the
	// read before, with 3 bytes, the payload's length did.
	ASSERT_TRUE(msgRead(packet{MSG_GOODBYE, 4000, full.data() + 100, PACKET_TO_CLIENT}, &bye));
	EXPECT_EQ(strlen(bye.reason), NET_GOODBYE_TEXT_MAX);
	// A goodbye without a reason has no payload at all. The reader must accept a null pointer with
	// length 0 and still clear the reason, which holds the long text from the read above.
	ASSERT_TRUE(msgRead(packet{MSG_GOODBYE, 0, nullptr, PACKET_TO_CLIENT}, &bye));
	EXPECT_EQ(bye.reason[0], 0);

	// Names longer than 31 characters go out cut, always terminated.
	msgCharacterName longName{};
	// Fills the array to its last byte with no NUL, so the builder cannot depend on finding an end
	// to the text.
	memset(longName.name, 'n', sizeof(longName.name));
	ASSERT_EQ(msgBuild(buf, longName), 40u);
	// Index 30 is the 31st and last character sent. The byte after it, the last of the 32-byte
	// field, is kept for the NUL.
	EXPECT_EQ(buf[4 + 2 + 30], 'n');
	EXPECT_EQ(buf[4 + 2 + 31], 0);
}

} // namespace
