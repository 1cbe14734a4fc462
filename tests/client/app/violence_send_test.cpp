// Projectiles, fires, the beam and ropes between the client and a server: what they queue, decoded from
// the send buffer as the server reads it, and what the server's messages of them change.
#include "tests/client/app/fakeserver.h"

#include "client/app/sender.h"
#include "client/game/beam.h"
#include "client/game/explode.h"
#include "client/game/hook.h"
#include "client/game/player.h"
#include "client/game/projectile.h"
#include "client/game/world.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/rope.h"

namespace {

// Sets up player 2 at z = 1000.5, looking towards negative z at a wall in row 997, connected and
// with an empty send buffer. A test then reads what was queued straight from that buffer, or pumps
// the exchange and reads at the server, or feeds in server messages and checks the client's lists.
struct ClientViolence : ClientNet {
	void SetUp() override {
		ClientNet::SetUp();
		projectileClientReset();
		fireListReset();
		beamReset();
		senderInstall();
		chungus *c     = chungusNew(3, 0, 3);
		world[3][0][3] = c;
		for (int x = 995; x < 1006; x++)
			for (int y = 10; y < 13; y++) worldSetB(x, y, 997, 3);   // a wall ahead
		playerID      = 2;
		playerList[2] = player;
		player->flags = 0;
		player->pos   = {1000.5f, 10.99f, 1000.5f};
		player->rot   = {0.f, 0.f, 0.f};
		player->inaccuracy = 0.f;
		connectClient();
		sendBufSent = sendBufLen = 0;   // the greeting is out of the way
	}
	// Reads a message the way the server does. A failed read fails the test without stopping it
	// and returns whatever m holds by then, so later checks on the result may fail too.
	template <class M> static M decode(const fakeMsg &f) {
		const packet p{f.type, static_cast<uint32_t>(f.payload.size()), f.payload.data(), PACKET_TO_SERVER};
		M m{};
		EXPECT_TRUE(msgRead(p, &m)) << int(f.type);
		return m;
	}
};

TEST_F(ClientViolence, AShotQueuesItsUpdateAndItsFireRequest) {
	const int slot = projectileNew({1000.5f, 11.5f, 1000.5f}, 0.f, 0.f, 0, playerBeingOf(player), PROJ_PELLET, 0.5f);
	// At 0.5 a step the shot needs about five steps for the 2.5 from z = 1000.5 to the wall's face
	// at z = 998. The steps left over must queue nothing, since exactly two messages are expected.
	for (int t = 0; t < 20; t++) projectileUpdateAll();
	const auto msgs = fakeSendBufMessages();
	ASSERT_EQ(msgs.size(), 2u);
	ASSERT_EQ(msgs[0].type, MSG_PROJECTILE_UPDATE);
	const auto u = decode<msgProjectileUpdate>(msgs[0]);
	EXPECT_EQ(u.index, slot);
	EXPECT_EQ(u.style, PROJ_PELLET);
	EXPECT_EQ(u.ttl, 512);
	EXPECT_EQ(u.source, beingNew(BEING_CHARACTER, 2));
	EXPECT_EQ(u.vel.z, -0.5f);
	ASSERT_EQ(msgs[1].type, MSG_FIRE_UPDATE);
	const auto f = decode<msgFireUpdate>(msgs[1]);
	EXPECT_EQ(f.x, 1000);
	EXPECT_EQ(f.y, 11);
	EXPECT_EQ(f.z, 997);
	EXPECT_EQ(f.strength, 64);
}

TEST_F(ClientViolence, TheBeamQueuesItsChunksAndItsBeam) {
	beamblast(1.f, 8.f, 1);
	const auto msgs = fakeSendBufMessages();
	ASSERT_EQ(msgs.size(), 9u);
	for (size_t i = 0; i < 8; i++) {
		ASSERT_EQ(msgs[i].type, MSG_DIRTY_CHUNK);
		const auto d = decode<msgDirtyChunk>(msgs[i]);
		// The sum is zero only when all three remainders are, so each message has to name a
		// chunk's corner, in multiples of 16.
		EXPECT_EQ(d.x % 16 + d.y % 16 + d.z % 16, 0);
	}
	ASSERT_EQ(msgs[8].type, MSG_FX_BEAM_BLASTER);
	const auto b = decode<msgFxBeamBlaster>(msgs[8]);
	EXPECT_EQ(b.end.z, 997.f);
	EXPECT_EQ(b.size, 1.f);
	EXPECT_EQ(b.damage, 8.f);
}

TEST_F(ClientViolence, AFiredHookSendsItsRopeWithTheFrame) {
	ASSERT_NE(hookNew(player), nullptr);
	std::vector<fakeMsg> got;
	ASSERT_TRUE(pump([&] {
		// Messages are gathered over several rounds, because the rope update may come after others
		// or in a later exchange.
		for (auto &m : srv.readMessages(20)) got.push_back(m);
		for (const auto &m : got)
			if (m.type == MSG_ROPE_UPDATE) return true;
		return false;
	}));
	for (const auto &m : got) {
		if (m.type != MSG_ROPE_UPDATE) continue;
		const auto r = decode<msgRopeUpdate>(m);
		// Player 2's block of four ropes starts at 2 * 4 = 8, and the hook takes its first one.
		EXPECT_EQ(r.index, 8);
		EXPECT_EQ(r.a, beingNew(BEING_HOOK, 0));
		EXPECT_EQ(r.b, beingNew(BEING_CHARACTER, 2));
		EXPECT_EQ(r.length, -1.f);
	}
	EXPECT_FALSE(ropeList[8].flags & ROPE_F_CHANGED);
}

TEST_F(ClientViolence, ServerMessagesOfProjectilesFiresAndExplosions) {
	msgProjectileUpdate p{};
	p.style = PROJ_BLASTER;
	p.ttl   = 30;
	// Projectile slots come in blocks of 256 by player: 2 * 256 + 7 = 519 lies in player 2's 512
	// to 767 and must stay empty, while 9 * 256 + 7 = 2311 below is accepted.
	p.index = 2 * 256 + 7;   // the own block: not the server's to write
	feed(fakeServer::build(p));
	EXPECT_EQ(projectileList[p.index].style, 0);
	p.index = 9 * 256 + 7;
	feed(fakeServer::build(p));
	EXPECT_EQ(projectileList[p.index].style, PROJ_BLASTER);
	EXPECT_EQ(projectileList[p.index].ttl, 30);

	feed(fakeServer::build(msgFireUpdate{3, 4, 1000, 11, 1000, 77}));
	// The count comes from the message itself (its second value), not from how many fires were
	// received: one fire at index 3 makes it 4.
	EXPECT_EQ(fireCount, 4u);
	EXPECT_EQ(fireList[3].strength, 77);
	feed(fakeServer::build(msgFireUpdate{0, 0, 0, 0, 0, 0}));   // the server has no fires left
	EXPECT_EQ(fireCount, 0u);

	player->vel = {};
	feed(fakeServer::build(msgExplode{{1010.5f, 10.99f, 1000.5f}, 4 * 256, 0}));
	// The blast is 10 away along x only, at 1010.5 against 1000.5, so the push points away from
	// it, to negative x: about -0.153.
	EXPECT_NEAR(player->vel.x, 10.f * sqrtf(6.f) / 16.f * -0.1f, 1e-6);
	EXPECT_EQ(player->hp, 18);
}

TEST_F(ClientViolence, ARemotePlayersHookIsPlacedWithoutTakingAnOwnRope) {
	msgCharacterUpdateToClient u{};
	u.slot    = 4;
	u.pos     = {1000.f, 20.f, 1000.f};
	u.hp      = 20;
	u.hookOut = true;
	u.hookPos = {1003.f, 25.f, 1001.f};
	feed(fakeServer::build(u));
	character *other = playerList[4];
	ASSERT_NE(other, nullptr);
	ASSERT_NE(other->hook, nullptr);
	EXPECT_EQ(other->hook->entity->pos.y, 25.f);
	EXPECT_TRUE(other->hook->hooked);
	EXPECT_EQ(other->hook->rope, nullptr);
	// Ropes 8 to 11 are this client's own block, and showing another player's hook must leave them
	// all free.
	for (u32 i = 8; i < 12; i++) EXPECT_EQ(ropeList[i].a, 0u);
	u.hookOut = false;
	feed(fakeServer::build(u));
	EXPECT_EQ(other->hook, nullptr);
}

}   // namespace
