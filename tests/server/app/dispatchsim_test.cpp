// The handlers that hand client messages to the simulation: grenades, fires and beams, with what they
// refuse (numbers that are not finite, fires above the world).
#include "tests/server/sim/violence_fixture.h"

#include "common/game/blockid.h"
#include "common/game/messages.h"

#include <cmath>

using namespace violence;

namespace {

// Sends grenade, fire and beam messages from two connected clients through the server, then checks
// the simulation's lists, the world's blocks and what each client receives. Every test goes
// through send, which pumps both clients, so a broadcast caused by one can be read from the other
// with take. Since take empties what it returns, later checks in a test depend on what earlier
// ones drained.
struct DispatchSimTest : ViolenceNet {
	// Sends m from tc and runs the server until it was handled.
	template <class M> void send(testClient *tc, const M &m) {
		ASSERT_TRUE(testClientSend(tc, m));
		pump({&a, &b}, 5);
	}
};

TEST_F(DispatchSimTest, AGrenadeIsThrownFromTheMessageAndNonsenseIsIgnored) {
	msgGrenadeNew g{};
	g.pos             = {float(MX), float(MY), float(MZ)};
	g.rot             = {90.f, 0.f, 0.f};
	g.strength        = 2.f;
	g.clusterCount    = 3;
	g.clusterStrength = 0.5f;
	send(&a, g);
	ASSERT_EQ(grenadeCount, 1u);
	EXPECT_EQ(grenadeList[0].clusterCount, 3.f);
	EXPECT_EQ(grenadeList[0].clusterStrength, 0.5f);
	EXPECT_EQ(grenadeList[0].strength, 2.f);
	EXPECT_NEAR(grenadeList[0].ent->vel.x, 0.12f, 1e-6f);
	// Each round spoils one field of the good message, so a missing check on any of the four
	// raises the count.
	for (int k = 0; k < 4; k++) {
		msgGrenadeNew bad = g;
		if (k == 0) bad.pos.y = NAN;
		if (k == 1) bad.rot.x = INFINITY;
		if (k == 2) bad.strength = NAN;
		if (k == 3) bad.clusterStrength = -INFINITY;
		send(&a, bad);
	}
	EXPECT_EQ(grenadeCount, 1u);
}

TEST_F(DispatchSimTest, FireRequestsLightOrFeedTheCellsFireBelowTheWorldTop) {
	send(&b, msgFireUpdate{0, 0, u16(MX), u16(MY), u16(MZ), 64});
	send(&b, msgFireUpdate{77, 900, u16(MX), u16(MY), u16(MZ), 32767});   // index and count mean nothing here
	// The height 32768 is the only difference from the first request, so the refusal comes from it
	// alone.
	send(&b, msgFireUpdate{0, 0, u16(MX), 32768, u16(MZ), 64});
	ASSERT_EQ(fireCount, 1u);
	// Both accepted requests name the same cell: one fire remains, at 1024 although 64 + 32767 was
	// asked for.
	EXPECT_EQ(fireList[0].strength, 1024);
	auto ups = take<msgFireUpdate>(&a, MSG_FIRE_UPDATE);
	ASSERT_GE(ups.size(), 2u);
	// The first update still shows 64, sent before the second request fed the fire.
	EXPECT_EQ(ups[0], (msgFireUpdate{0, 1, u16(MX), u16(MY), u16(MZ), 64}));
}

TEST_F(DispatchSimTest, BothBeamMessagesRunTheBeamAndOnlyTheOthersSeeIt) {
	for (int k = 1; k <= 33; k++) place(CX + k, CY, CZ);
	set(MX + 3, MY, MZ, BLOCK_STONE);
	msgFxBeamBlaster fx{};
	fx.start = {MX + 0.5f, MY + 0.5f, MZ + 0.5f};
	fx.end   = {MX + 4.5f, MY + 0.5f, MZ + 0.5f};
	fx.size  = 1.f;
	fx.damage = 8.f;
	send(&a, fx);
	// The beam runs from MX + 0.5 to MX + 4.5, so it crosses the stone at MX + 3.
	EXPECT_EQ(worldGetB(MX + 3, MY, MZ), 0);
	EXPECT_EQ(take<msgFxBeamBlaster>(&b, MSG_FX_BEAM_BLASTER).size(), 1u);
	EXPECT_TRUE(take<msgFxBeamBlaster>(&a, MSG_FX_BEAM_BLASTER).empty());
	EXPECT_EQ(take<msgExplode>(&a, MSG_EXPLODE).size(), 1u);

	set(MX + 3, MY, MZ, BLOCK_STONE);
	msgBeamblast bb{};
	// Copies only the shared msgBeam part, leaving the rest of bb as initialised.
	static_cast<msgBeam &>(bb) = fx;
	send(&b, bb);
	EXPECT_EQ(worldGetB(MX + 3, MY, MZ), 0);
	EXPECT_EQ(take<msgFxBeamBlaster>(&a, MSG_FX_BEAM_BLASTER).size(), 1u);
	EXPECT_TRUE(take<msgFxBeamBlaster>(&b, MSG_FX_BEAM_BLASTER).empty());

	// One explosion from each beam: the first was not taken from b above. Taking both here also
	// lets the final check expect none.
	EXPECT_EQ(take<msgExplode>(&b, MSG_EXPLODE).size(), 2u);

	// Ends or sizes that are not numbers run nothing.
	for (int k = 0; k < 3; k++) {
		msgFxBeamBlaster bad = fx;
		if (k == 0) bad.start.x = NAN;
		if (k == 1) bad.end.z = INFINITY;
		if (k == 2) bad.size = NAN;
		send(&a, bad);
	}
	EXPECT_TRUE(take<msgFxBeamBlaster>(&b, MSG_FX_BEAM_BLASTER).empty());
	EXPECT_TRUE(take<msgExplode>(&b, MSG_EXPLODE).empty());
}

}   // namespace
