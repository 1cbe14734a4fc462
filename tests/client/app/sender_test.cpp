// The client's senders as the server sees them: the player's state with its periodic inventory, the
// hook's position, the goodbye sequence and the own ropes' updates.
#include "tests/client/app/fakeserver.h"

#include "client/app/sender.h"
#include "client/game/hook.h"
#include "client/game/player.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/rope.h"

#include <string>

namespace {

using ClientSender = ClientNet;

// Reduces messages to their type bytes in arrival order, so that a test can compare a whole
// exchange with one expected sequence.
std::vector<uint8_t> types(const std::vector<fakeMsg> &msgs) {
	std::vector<uint8_t> t;
	for (const fakeMsg &m : msgs) t.push_back(m.type);
	return t;
}

// The 61 calls give 61 states and two pairs of inventory and equipment, 65 messages in all. Call 1
// fills t[0] to t[2], calls 2 to 60 fill t[3] to t[61] with bare states, and call 61 puts its pair
// at t[62] and t[63], ahead of its own state.
TEST_F(ClientSender, InventoryAndEquipmentGoOutEverySixtiethState) {
	connectClient();
	std::vector<uint8_t> seen;
	for (int i = 0; i < 61; i++) {
		msgSendPlayerPos();
		clientWrite();
	}
	const std::vector<fakeMsg> msgs = srv.readMessages();
	const std::vector<uint8_t> t    = types(msgs);
	ASSERT_EQ(t.size(), 61u + 4u);
	// The first call of the program's life sends them before the state; then the 60th after that.
	EXPECT_EQ(t[0], MSG_CHARACTER_SET_INVENTORY);
	EXPECT_EQ(t[1], MSG_CHARACTER_SET_EQUIPMENT);
	EXPECT_EQ(t[2], MSG_CHARACTER_UPDATE);
	for (size_t i = 3; i < 62; i++) EXPECT_EQ(t[i], MSG_CHARACTER_UPDATE) << i;
	EXPECT_EQ(t[62], MSG_CHARACTER_SET_INVENTORY);
	EXPECT_EQ(t[63], MSG_CHARACTER_SET_EQUIPMENT);
	EXPECT_EQ(msgs[0].payload.size(), 160u);
	EXPECT_EQ(msgs[1].payload.size(), 12u);
	EXPECT_EQ(msgs[2].payload.size(), 60u);
}

TEST_F(ClientSender, TheStateCarriesTheHookWhileItIsOut) {
	connectClient();
	// Keeps the periodic inventory and equipment from falling due, so that the two calls below
	// give exactly two messages.
	inventoryCountDown  = 100;
	player->pos         = {1, 2, 3};
	player->hp          = 17;
	player->activeItem  = 4;
	player->miningTarget[0] = -1;
	msgSendPlayerPos();
	hookList[0].entity = entityNew({7, 8, 9}, {0, 0, 0});
	hookList[0].parent = player;
	player->hook       = &hookList[0];
	msgSendPlayerPos();
	clientWrite();
	const std::vector<fakeMsg> msgs = srv.readMessages();
	ASSERT_EQ(msgs.size(), 2u);
	const packet plain{MSG_CHARACTER_UPDATE, 60, msgs[0].payload.data(), PACKET_TO_SERVER};
	ASSERT_EQ(msgs[0].payload.size(), 60u);
	msgCharacterUpdateToServer m{};
	ASSERT_TRUE(msgRead(plain, &m));
	EXPECT_EQ(m.pos.z, 3.f);
	EXPECT_EQ(m.hp, 17);
	EXPECT_EQ(m.activeItem, 4);
	// The -1 set above travels as an unsigned 16-bit number and so arrives as 65535.
	EXPECT_EQ(m.miningTarget[0], 65535);
	EXPECT_FALSE(m.hookOut);
	ASSERT_EQ(msgs[1].payload.size(), 72u);
	const packet hooked{MSG_CHARACTER_UPDATE, 72, msgs[1].payload.data(), PACKET_TO_SERVER};
	// m still holds the first state, whose hookOut was false, so a true here has to come from this
	// packet.
	ASSERT_TRUE(msgRead(hooked, &m));
	EXPECT_TRUE(m.hookOut);
	EXPECT_EQ(m.hookPos, (netVec{7, 8, 9}));
}

TEST_F(ClientSender, GoodbyeIsSentOncePerConnection) {
	connectClient();
	testing::internal::CaptureStdout();
	clientGoodbye();
	clientGoodbye();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "[CLI] Goodbye \n");
	EXPECT_TRUE(goodbyeSent);
	const std::vector<uint8_t> t = types(srv.readMessages());
	// The goodbye sends a state first, with the inventory pair ahead of it because that is due on
	// the first state, then the pair again, and MSG_GOODBYE last. The second call adds nothing to
	// the list.
	const std::vector<uint8_t> want{MSG_CHARACTER_SET_INVENTORY, MSG_CHARACTER_SET_EQUIPMENT, MSG_CHARACTER_UPDATE,
	                                MSG_CHARACTER_SET_INVENTORY, MSG_CHARACTER_SET_EQUIPMENT, MSG_GOODBYE};
	EXPECT_EQ(t, want);
	// A new connection may say goodbye again.
	clientFree();
	srv.close();
	connectClient();
	EXPECT_FALSE(goodbyeSent);
	clientGoodbye();
	EXPECT_EQ(types(srv.readMessages()).back(), MSG_GOODBYE);
}

TEST_F(ClientSender, ChangedOwnRopesGoOutInTheNextExchange) {
	connectClient();
	// Ropes are numbered in blocks of four by player: 3 * 4 = 12, so 12 to 15 belong to this
	// player and 16 begins the block of player 4.
	playerID     = 3;
	ropeList[12] = {beingNew(BEING_HOOK, 0), beingNew(BEING_CHARACTER, 3), -1.f, ROPE_F_CHANGED | 1};
	ropeList[14] = {beingNew(BEING_HOOK, 1), beingNew(BEING_CHARACTER, 3), 4.f, ROPE_F_CHANGED};
	ropeList[13] = {beingNew(BEING_HOOK, 2), beingNew(BEING_CHARACTER, 3), 2.f, 0};          // unchanged
	ropeList[16] = {beingNew(BEING_HOOK, 3), beingNew(BEING_CHARACTER, 4), 2.f, ROPE_F_CHANGED}; // not ours
	clientTranceive();
	std::vector<uint16_t> sent;
	for (const fakeMsg &m : srv.readMessages()) {
		if (m.type != MSG_ROPE_UPDATE) continue;
		const packet p{m.type, static_cast<uint32_t>(m.payload.size()), m.payload.data(), PACKET_TO_SERVER};
		msgRopeUpdate r{};
		ASSERT_TRUE(msgRead(p, &r));
		EXPECT_TRUE(r.flags & ROPE_F_CHANGED);
		sent.push_back(r.index);
	}
	EXPECT_EQ(sent, (std::vector<uint16_t>{12, 14}));
	// Sending clears only the changed bit, so ROPE_F_CHANGED | 1 leaves 1. Rope 16 was not sent
	// and keeps its flag.
	EXPECT_EQ(ropeList[12].flags, 1);
	EXPECT_EQ(ropeList[14].flags, 0);
	EXPECT_EQ(ropeList[16].flags, ROPE_F_CHANGED);
}

} // namespace
