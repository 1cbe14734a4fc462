// What the player's actions put into the send buffer, decoded as the server reads it: damage requests
// naming the own slot as culprit, block placing, drops, throws, and the death report with the spawn request.
#include "tests/client/app/fakeserver.h"

#include "client/game/action.h"
#include "client/game/character.h"
#include "client/game/player.h"
#include "client/game/world.h"
#include "common/game/block.h"
#include "common/game/character.h"
#include "common/game/item.h"

namespace {

// Plays a series of actions in a small built scene and checks the messages they leave in the send
// buffer, in order. SetUp loads the block and item types before building a floor and a wall inside
// one chungus, then connects and empties the buffer, so that message 0 belongs to the first
// action. The local player sits in slot 2, the number expected later as culprit and thrower.
struct ClientActions : ClientNet {
	void SetUp() override {
		ClientNet::SetUp();
		blockTypeInit();
		itemTypeInit();
		actionInstall();
		chungus *c     = chungusNew(3, 0, 3);
		world[3][0][3] = c;
		for (int x = 990; x < 1010; x++)
			for (int z = 990; z < 1010; z++) {
				worldSetB(x, 9, z, 3);
				worldSetB(x, 11, 998, 3);   // a wall ahead at eye height
			}
		connectClient();
		sendBufSent = sendBufLen = 0;   // the greeting is out of the way
		playerID      = 2;
		playerList[2] = player;
		player->flags = 0;
		player->pos   = {1000.5f, 10.99f, 1000.5f};
		player->rot   = {0.f, 0.f, 0.f};
	}
	template <class M> static M decode(const fakeMsg &f) {
		const packet p{f.type, static_cast<uint32_t>(f.payload.size()), f.payload.data(), PACKET_TO_SERVER};
		M m{};
		EXPECT_TRUE(msgRead(p, &m)) << int(f.type);
		return m;
	}
};

TEST_F(ClientActions, EachActionQueuesItsMessage) {
	// The victim is entry 1 of characterList but slot 5 of playerList; the target checked below
	// has to be the slot.
	character *victim = &characterList[1];
	characterCount    = 2;
	characterInit(victim);
	victim->pos   = {1000.5f, 10.99f, 999.5f};
	playerList[5] = victim;

	characterHit(player);
	player->inventory[0] = {3, 4};
	player->activeItem   = 0;
	// Cleared so that a timeout left by the hit cannot hold back the placing; the throw gets the
	// same reset.
	player->actionTimeout = 0;
	characterPlaceBlock(player);
	itemDropNewC(player, {1, 7});
	player->flags |= CHAR_F_AIMING | CHAR_F_THROW_AIM;
	player->actionTimeout = 0;
	throwableTry(player->inventory[0], player, 0.1f, 1, 0);
	characterUpdateDamage(player, 200);   // a fatal fall

	const std::vector<fakeMsg> msgs = fakeSendBufMessages();
	// Five actions make six messages, because the fatal fall queues both a spawn request and the
	// death report.
	ASSERT_EQ(msgs.size(), 6u);
	EXPECT_EQ(msgs[0].type, MSG_BEING_DAMAGE);
	const msgBeingDamage d = decode<msgBeingDamage>(msgs[0]);
	EXPECT_EQ(d.target, beingNew(BEING_CHARACTER, 5));
	EXPECT_EQ(d.culprit, beingNew(BEING_CHARACTER, 2));
	EXPECT_EQ(d.cause, CAUSE_CLUBBED);
	EXPECT_EQ(d.knockback, 16);

	EXPECT_EQ(msgs[1].type, MSG_PLACE_BLOCK);
	// The wall stands at z 998, so the block lands in the cell in front of it, z 999.
	EXPECT_EQ(decode<msgPlaceBlock>(msgs[1]), (msgPlaceBlock{1000, 11, 999, 3}));

	EXPECT_EQ(msgs[2].type, MSG_ITEM_DROP_NEW);
	EXPECT_EQ(decode<msgItemDropNew>(msgs[2]).itm, (netItem{1, 7}));

	EXPECT_EQ(msgs[3].type, MSG_THROWABLE_UPDATE);
	const msgThrowableUpdate t = decode<msgThrowableUpdate>(msgs[3]);
	EXPECT_EQ(t.count, 0);
	EXPECT_EQ(t.thrower, beingNew(BEING_CHARACTER, 2));
	EXPECT_EQ(t.itm, (netItem{3, 1}));

	EXPECT_EQ(msgs[4].type, MSG_REQUEST_SPAWN_POS);
	EXPECT_EQ(msgs[5].type, MSG_DYING);
	const msgDying dy = decode<msgDying>(msgs[5]);
	EXPECT_EQ(dy.culprit, 0xFFFF);
	EXPECT_STREQ(dy.text, "did not bounce");
	// Equality rather than a bit test: the two aiming flags set before the throw must be gone as
	// well.
	EXPECT_EQ(player->flags, (u32)CHAR_F_UNSPAWNED);
}

}   // namespace
