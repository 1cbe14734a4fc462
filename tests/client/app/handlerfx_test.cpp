// The effects the server's messages show: bleeding at the being that was hit (only beings the client
// holds), the broken block's dust, and a beam message without length drawn once.
#include "tests/client/app/fakeserver.h"

#include "client/app/handler.h"
#include "client/game/effect.h"
#include "client/game/fx.h"
#include "client/game/itemdrop.h"
#include "client/game/particle.h"
#include "client/game/player.h"
#include "common/game/animal.h"
#include "common/game/character.h"

namespace {

using ClientHandlerFx = ClientNet;

TEST_F(ClientHandlerFx, HitsBleedAtTheBeingTheyName) {
	playerID        = 2;
	player->pos     = {10, 20, 30};
	character other = {};
	other.pos       = {50, 60, 70};
	playerList[5]   = &other;
	animalCount     = 4;
	animalList[3]   = {};
	animalList[3].type = 1;
	animalList[3].pos  = {7, 8, 9};
	const struct {
		being target;
		int16_t damage;
		u32 particles;
		vec at;
	} cases[] = {
		{beingNew(BEING_CHARACTER, 2), 3, 192, {10, 20, 30}},   // the own player
		{beingNew(BEING_CHARACTER, 5), 1, 64, {50, 60, 70}},
		{beingNew(BEING_CHARACTER, 6), 1, 0, {}},    // a slot nobody holds
		{beingNew(BEING_CHARACTER, 40), 1, 0, {}},   // outside the slots
		{beingNew(BEING_ANIMAL, 3), 2, 128, {7, 8, 9}},
		{beingNew(BEING_ANIMAL, 4), 2, 0, {}},       // at the count
		{beingNew(BEING_CHARACTER, 5), -3, 0, {}},   // healing does not bleed
	};
	for (const auto &c : cases) {
		particleReset();
		feed(fakeServer::build(msgBeingGotHit{c.damage, 3, 0, c.target, 0}));
		ASSERT_EQ(particleCount, c.particles) << std::hex << c.target;
		if (c.particles) {
			EXPECT_EQ(glParticles[0].x, c.at.x) << std::hex << c.target;
			EXPECT_EQ(glParticles[0].z, c.at.z) << std::hex << c.target;
		}
	}
	playerList[5] = nullptr;
	animalCount   = 0;
	animalList[3] = {};
	particleReset();
}

TEST_F(ClientHandlerFx, BlockBreaksAndBeamsShowTheirParticles) {
	particleReset();
	feed(fakeServer::build(msgMineBlock{100, 40, 200, 3, 0}));
	ASSERT_EQ(particleCount, 1024u);
	EXPECT_GE(glParticles[0].x, 100.f);
	EXPECT_LE(glParticles[0].x, 101.f);
	EXPECT_GE(glParticles[0].y, 40.f);

	fxInstall();
	particleReset();
	msgFxBeamBlaster beam{};
	beam.start = beam.end = {5, 5, 5};
	beam.size = 1, beam.damage = 8;
	feed(fakeServer::build(beam));
	EXPECT_EQ(particleCount, 1024u) << "an empty beam is drawn once, not 4,096 times";
	effectServices         = {};
	itemDropServices.smoke = nullptr;
	particleReset();
}

}   // namespace
