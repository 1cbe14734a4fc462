// The client's message handling: what each message changes, and that out-of-range slots and indices,
// short payloads and unbounded texts change nothing or stay bounded.
#include "tests/client/app/fakeserver.h"

#include "client/app/handler.h"
#include "client/game/tick.h"
#include "client/game/player.h"
#include "client/game/world.h"
#include "common/game/character.h"
#include "common/game/rope.h"

#include <cstring>
#include <string>

namespace {

// Drives the client with server messages and then checks the global game state they leave behind.
// Well-formed messages come from fakeServer::build on a typed struct. Raw fakeFrame payloads serve
// where the length, the slot or a missing terminator is the point, with putU16 and putU32 placing
// fields low byte first. Tests set the globals they depend on, such as playerID, playerList or
// ropeList, before calling feed, because the handler decides by them whose data a message touches.
// The damage test also flushes with clientWrite and reads what the client sent back.
void putU16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
	b[at]     = v & 0xFF;
	b[at + 1] = v >> 8;
}
// Low byte first, so 0x01020304 becomes 04 03 02 01. The vector must already hold at + 4 bytes,
// since operator[] neither grows nor checks it.
void putU32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
	for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

using ClientHandler = ClientNet;

TEST_F(ClientHandler, SlotsOutsideThePoolsChangeNothing) {
	testing::internal::CaptureStderr();
	// 32 is the first slot past the player slots, 255 fills a byte and 65535 fills the 16-bit
	// field, so a comparison made after narrowing or as a signed number would show up here.
	for (uint16_t slot : {32, 33, 255, 65535}) {
		std::vector<uint8_t> setData(16, 0);
		putU16(setData, 0, 20);
		putU16(setData, 4, slot);
		feed(fakeFrame(MSG_CHARACTER_SET_DATA, setData));
		EXPECT_EQ(playerID, -1) << slot;
		EXPECT_EQ(connectionState, 0) << slot;

		std::vector<uint8_t> name(36, 'x');
		putU16(name, 0, slot);
		feed(fakeFrame(MSG_CHARACTER_NAME, name));

		// This message carries its slot in the last four of its 64 bytes.
		std::vector<uint8_t> update(64, 0);
		putU32(update, 60, slot);
		feed(fakeFrame(MSG_CHARACTER_UPDATE, update));

		std::vector<uint8_t> count(4, 0);
		putU16(count, 0, 0);
		putU16(count, 2, slot);
		feed(fakeFrame(MSG_SET_PLAYER_COUNT, count));
	}
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(fakeJoins, 0);
	EXPECT_EQ(characterCount, 1u);
	// The name payload is filled with 'x', so even a single character written to a wrong entry
	// would make its first byte nonzero.
	for (const auto &n : playerNames) EXPECT_EQ(n[0], 0);
	for (const character *c : playerList) EXPECT_EQ(c, nullptr);
	EXPECT_EQ(fakeMenus, 0); // bad data from a server is refused, the connection is not the client's to end
}

TEST_F(ClientHandler, TextsFromTheServerStayBounded) {
	// The payload has no terminator: 256 characters go in and 253 come out, so the handler has to
	// cut and end the text itself.
	feed(fakeFrame(MSG_CHAT, std::vector<uint8_t>(256, 'A')));
	EXPECT_EQ(std::string(chatLog[CHAT_LINES - 1]), std::string(253, 'A'));

	std::vector<uint8_t> name(36, 'B');
	// The slot replaces the first two letters and leaves 34 of them. 31 are kept, which with the
	// terminator makes 32 bytes.
	putU16(name, 0, 3);
	feed(fakeFrame(MSG_CHARACTER_NAME, name));
	EXPECT_EQ(std::string(playerNames[3]), std::string(31, 'B'));

	std::vector<uint8_t> reply(300, 'C');
	// The first byte is the reply's id, shown padded to three digits as SEv009; the other 299
	// bytes are its text.
	reply[0] = 9;
	feed(fakeFrame(MSG_LISP_SEXPR, reply));
	ASSERT_EQ(fakeReplies.size(), 1u);
	EXPECT_EQ(fakeReplies[0].first, "SEv009");
	EXPECT_EQ(fakeReplies[0].second, std::string(299, 'C'));

	testing::internal::CaptureStderr();
	feed(fakeFrame(MSG_GOODBYE, std::vector<uint8_t>(1000, 'D')));
	testing::internal::GetCapturedStderr();
	// The text fills the array up to its last byte, which stays reserved for the terminator.
	EXPECT_EQ(strlen(clientLastError), sizeof clientLastError - 1);
}

TEST_F(ClientHandler, ChatScrollsUpOneLinePerMessage) {
	for (const char *t : {"one", "two", "three"}) {
		msgChat c{};
		strcpy(c.text, t);
		feed(fakeServer::build(c));
	}
	// The newest line sits at the highest index and each message moves the older ones down by one,
	// so "one" has moved twice.
	EXPECT_STREQ(chatLog[CHAT_LINES - 3], "one");
	EXPECT_STREQ(chatLog[CHAT_LINES - 2], "two");
	EXPECT_STREQ(chatLog[CHAT_LINES - 1], "three");
}

TEST_F(ClientHandler, ShortAndWrongWayMessagesAreRefused) {
	player->pos = {1, 2, 3};
	testing::internal::CaptureStderr();
	// Four bytes of 0x40 read as a float of about 3.004, so a position copied from this short
	// payload could not leave x at 1.
	feed(fakeFrame(MSG_PLAYER_POS, std::vector<uint8_t>(20, 0x40)));
	feed(fakeFrame(MSG_REQUEST_CHUNGUS, {1, 2, 3, 0}));
	feed(fakeFrame(200, {1, 2, 3, 4}));
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(player->pos.x, 1.f);
	EXPECT_EQ(networkShortCount[MSG_PLAYER_POS], 1u);
	EXPECT_NE(err.find("requestChungus[2] received from server, which should never happen"), std::string::npos) << err;
	// Refused frames must still be consumed whole; leftover bytes would be taken for the header of
	// the next message.
	EXPECT_EQ(recvBufLen, 0u);
	EXPECT_EQ(fakeMenus, 0);
}

TEST_F(ClientHandler, RopesOfTheOwnSlotAreNotOverwritten) {
	// Index 9 is 4 * 2 + 1, the second of the four consecutive ropes 8 to 11 that belong to player
	// 2.
	struct Case {
		int own;
		uint16_t index;
		bool stored;
	} cases[] = {
		{2, 9, false},   // player 2's second rope is this client's own
		{0, 9, true},    // someone else's
		{-1, 9, true},   // before the join
		{63, 300, true}, // above 255: nobody owns it
	};
	for (const Case &c : cases) {
		// Starts each case with an empty list, so a nonzero a can only come from the message fed
		// below.
		ropeListReset();
		playerID = c.own;
		feed(fakeServer::build(msgRopeUpdate{c.index, 1, beingNew(BEING_HOOK, 1), beingNew(BEING_CHARACTER, 0), 5.f}));
		const rope &r = ropeList[c.index];
		EXPECT_EQ(r.a != 0, c.stored) << c.own << " " << c.index;
		if (c.stored) {
			// The 1 from the message is kept and the changed mark is added to it.
			EXPECT_EQ(r.flags, ROPE_F_CHANGED | 1);
			EXPECT_EQ(r.length, 5.f);
		}
	}
}

TEST_F(ClientHandler, OtherPlayersComeGoAndMove) {
	playerID      = 0;
	// Puts the own player into slot 0, so that later messages naming slot 0 really point at its
	// record.
	playerList[0] = player;
	msgCharacterUpdateToClient u{};
	u.pos          = {5, 6, 7};
	u.rot[0]       = 45;
	u.hp           = 12;
	// 257 does not fit in a byte, so an item ID narrowed on the way would arrive as 1.
	u.activeItemID = 257;
	u.slot         = 3;
	feed(fakeServer::build(u));
	character *three = playerList[3];
	ASSERT_NE(three, nullptr);
	EXPECT_NE(three, player);
	EXPECT_EQ(three->pos.y, 6.f);
	EXPECT_EQ(three->rot.x, 45.f);
	EXPECT_EQ(three->hp, 12);
	EXPECT_EQ(three->inventory[0].ID, 257);
	EXPECT_EQ(three->inventory[0].amount, 1);
	u.slot = 5;
	feed(fakeServer::build(u));
	ASSERT_NE(playerList[5], nullptr);
	EXPECT_NE(playerList[5], three);
	// An update naming the own slot leaves the own player alone.
	player->inventory[0] = {1, 10};
	u.slot               = 0;
	feed(fakeServer::build(u));
	EXPECT_EQ(player->inventory[0].ID, 1);
	EXPECT_EQ(player->pos.y, 0.f);

	// Slot 3 leaves; the player at the old count (5) moves into its place.
	character *five = playerList[5];
	// The first number is the new count, the second the slot that leaves. The count doubles as the
	// index of the last player, who fills the gap so that the slots stay dense.
	feed(fakeServer::build(msgSetPlayerCount{5, 3}));
	EXPECT_EQ(playerList[3], five);
	EXPECT_EQ(playerList[5], nullptr);
	EXPECT_EQ(three->hp, -1);
	// The freed record serves the next newcomer.
	u.slot = 7;
	feed(fakeServer::build(u));
	EXPECT_EQ(playerList[7], three);
	// The own slot leaving never frees the own player.
	feed(fakeServer::build(msgSetPlayerCount{8, 0}));
	// Slot 0 is refilled from index 8, which holds nobody, so it ends up null.
	EXPECT_EQ(playerList[0], nullptr);
	EXPECT_EQ(player->hp, 20);
}

TEST_F(ClientHandler, TheFullCharacterPoolRefusesNewcomers) {
	characterCount = CHARACTER_MAX;
	// A non-null mesh marks a record as taken. The value 1 is no real address, so nothing may read
	// through it, and it is cleared again at the end of the test.
	for (u32 i = 1; i < CHARACTER_MAX; i++) characterList[i].mesh = reinterpret_cast<mesh *>(1); // all in use
	msgCharacterUpdateToClient u{};
	u.slot = 4;
	testing::internal::CaptureStderr();
	feed(fakeServer::build(u));
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(playerList[4], nullptr);
	EXPECT_NE(err.find("characterList Overflow!\n"), std::string::npos);
	for (u32 i = 1; i < CHARACTER_MAX; i++) characterList[i].mesh = nullptr;
}

TEST_F(ClientHandler, DamageToTheOwnPlayer) {
	const being byPlayer = beingNew(BEING_CHARACTER, 7);
	// A blow of exactly 20 already kills, as 20 - 20 = 0. Cause 9 has no text of its own and falls
	// back to that of cause 0. For deaths hpAfter is not compared, because the reset has refilled
	// the health by then.
	struct Case {
		int16_t damage;
		uint8_t cause;
		being culprit;
		int16_t hpAfter;   // when the player lives
		const char *death; // dyingMsg text, null when the player lives
		uint16_t culpritSlot;
	} cases[] = {
		{25, 3, byPlayer, 0, "shot", 7},
		{20, 0, byPlayer, 0, "died by command", 7},
		{30, 1, byPlayer, 0, "beamblasted", 7},
		{21, 2, byPlayer, 0, "clubbed", 7},
		{22, 9, byPlayer, 0, "died by command", 7},
		// A bite names no player; nor does a command's culprit of all bits set.
		{21, 2, beingNew(BEING_ANIMAL, 7), 0, "clubbed", 0xFFFF},
		{20, 0, 0xFFFFFFFFu, 0, "died by command", 0xFFFF},
		{5, 3, byPlayer, 15, nullptr, 0},
		{-50, 0, byPlayer, 20, nullptr, 0}, // healing stops at the maximum
	};
	for (const Case &c : cases) {
		// Each case has its own connection, so the messages read below belong to this case alone.
		connectClient();
		playerID      = 2;
		player->hp    = 20;
		player->flags = 0;   // spawned
		player->inventory[0] = {3, 5};
		feed(fakeServer::build(msgBeingDamage{c.damage, c.cause, 0, beingNew(BEING_CHARACTER, 2), c.culprit, {0, 0, 0}}));
		if (c.death) {
			// Died and reset: full health, unspawned, the inventory gone.
			EXPECT_EQ(player->hp, 20) << int(c.cause);
			EXPECT_EQ(player->flags, (u32)CHAR_F_UNSPAWNED);
			EXPECT_TRUE(itemIsEmpty(player->inventory[0]));
			EXPECT_EQ(nextOverlayColorAnimNew, 0xFF000000u);
		} else {
			EXPECT_EQ(player->hp, c.hpAfter) << c.damage << " " << int(c.cause);
		}
		// Sends what the handler queued; the server side can only read it after this.
		clientWrite();
		std::string death;
		uint16_t culprit = 0;
		int spawnRequests = 0;
		for (const fakeMsg &m : srv.readMessages(50)) {
			if (m.type == MSG_REQUEST_SPAWN_POS) spawnRequests++;
			if (m.type != MSG_DYING) continue;
			// The dying message starts with the culprit's slot, low byte first, followed by the
			// text: slot 7 arrives as 07 00, and 0xFFFF stands for no player.
			culprit = static_cast<uint16_t>(m.payload[0] | m.payload[1] << 8);
			death   = reinterpret_cast<const char *>(m.payload.data() + 2);
		}
		EXPECT_EQ(death, c.death ? c.death : "") << int(c.cause);
		EXPECT_EQ(spawnRequests, c.death ? 1 : 0);
		if (c.death) {
			EXPECT_EQ(culprit, c.culpritSlot) << int(c.cause);
		}
		clientFree();
		srv.close();
		// Clears the overlay, or the next death would pass its colour check on this case's value.
		nextOverlayColorAnimNew = nextOverlayColorAnimDur = 0;
	}
}

TEST_F(ClientHandler, MeleeDamagePushesAwayFromItsSource) {
	playerID    = 1;
	player->pos = {10, 10, 10};
	player->vel = {0, 0, 0};
	// The source is at x 8 and the player at x 10, so the difference (2, 0, 0) points away from
	// the blow.
	feed(fakeServer::build(msgBeingDamage{1, 2, 32, beingNew(BEING_CHARACTER, 1), 0, {8, 10, 10}}));
	// Direction (1, 0, 0), y raised to 0.4, times 32 / 320.
	EXPECT_NEAR(player->vel.x, 0.1f, 1e-3); // the normalisation is a fast approximation
	EXPECT_NEAR(player->vel.y, 0.04f, 1e-6);
	EXPECT_FLOAT_EQ(player->vel.z, 0.f);
	// Damage for someone else is not applied here.
	feed(fakeServer::build(msgBeingDamage{5, 3, 0, beingNew(BEING_CHARACTER, 4), 0, {0, 0, 0}}));
	// Only the first message's single point is missing from 20.
	EXPECT_EQ(player->hp, 19);
}

TEST_F(ClientHandler, WorldMessages) {
	chungus *c     = chungusNew(0, 1, 0);
	// Stored at y index 1, which is where 129 modulo 128 leads below.
	world[0][1][0] = c;
	c->requestTime = 5;
	worldSetB(3, 260, 4, 9);

	feed(fakeServer::build(msgBlockMiningUpdate{3, 260, 4, 77, 2, 3}));
	EXPECT_EQ(blockMiningCount, 3u);
	EXPECT_EQ(blockMiningList[2].damage, 77);
	// The message carries no block type, so the 9 must have been looked up in the world at that
	// position.
	EXPECT_EQ(blockMiningList[2].block, 9);
	feed(fakeServer::build(msgBlockMiningUpdate{0, 0, 0, 0, 10, 0})); // the empty list
	EXPECT_EQ(blockMiningCount, 0u);

	feed(fakeServer::build(msgSetChungusLoaded{{0, 129, 0}})); // y is taken modulo 128
	EXPECT_EQ(c->requestTime, 0u);

	static msgChunkData d{};
	d.x = 20;  // an origin off the 16-block grid lands on its chunk's grid
	d.y = 256;
	d.z = 0;
	d.blocks[5] = 3;
	feed(fakeServer::build(d));
	const chunk *k = worldGetChunk(16, 256, 0);
	ASSERT_NE(k, nullptr);
	EXPECT_EQ(k->x, 16);
	// Entry 5 of the block array comes back at z 5, so the array runs along z first.
	EXPECT_EQ(worldGetB(16, 256, 5), 3);
}

TEST_F(ClientHandler, OwnPlayerMessages) {
	player->pos = {1, 1, 1};
	feed(fakeServer::build(msgPlayerMoveDelta{{0.3f, 0, 0.4f}, {10, -5, 0}}));
	EXPECT_FLOAT_EQ(player->shake, 4.f); // 8 x |(0.3, 0, 0.4)|
	EXPECT_FLOAT_EQ(player->rot.x, 145.f);
	EXPECT_FLOAT_EQ(player->rot.y, 10.f);

	msgCharacterSetInventory inv{};
	// A count of 2 covers entries 0 and 1 only.
	inv.count = 2;
	inv.inventory[1] = {3, 9};
	player->inventory[5] = {4, 4};
	feed(fakeServer::build(inv));
	EXPECT_EQ(player->inventory[1].amount, 9);
	EXPECT_EQ(player->inventory[5].amount, 4); // beyond the message: untouched

	playerID      = 1;
	// Ropes 4 and 5 both lie in player 1's range of 4 to 7 and differ in the animal they hold. The
	// death of animal 12 must free the first and keep the second.
	ropeList[4]   = {beingNew(BEING_HOOK, 0), beingNew(BEING_ANIMAL, 12), 3.f, 0x100};
	ropeList[5]   = {beingNew(BEING_HOOK, 1), beingNew(BEING_ANIMAL, 13), 3.f, 0x100};
	feed(fakeServer::build(msgFxAnimalDied{1, 2, {0, 0, 0}, beingNew(BEING_ANIMAL, 12)}));
	EXPECT_EQ(ropeList[4].a, 0u);
	EXPECT_EQ(ropeList[4].flags, 0);
	EXPECT_NE(ropeList[5].a, 0u);
}

TEST_F(ClientHandler, ConsoleRepliesLoseTheirQuotesAndBlanks) {
	msgLispSExpr m{};
	m.id = 1;
	strcpy(m.text, "  \"3\"\n ");
	feed(fakeServer::build(m));
	ASSERT_EQ(fakeReplies.size(), 1u);
	EXPECT_EQ(fakeReplies[0].first, "SEv001");
	EXPECT_EQ(fakeReplies[0].second, "3");
	// With no console to take the reply, the same message ends up on stderr, already stripped.
	clientConsoleReply = nullptr;
	testing::internal::CaptureStderr();
	feed(fakeServer::build(m));
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Couldn't match SExpr Reply SEv001 - 3\n"), std::string::npos);
}

} // namespace
