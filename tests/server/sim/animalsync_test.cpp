// Animal priorities of a client and the animal messages: near bits by distance, empty entries for
// chunguses the client has not subscribed to. Also the weather message a joining client gets.
#include "tests/support/net_fixture.h"

#include "server/sim/animalsync.h"

namespace {

TEST_F(NetTest, AnimalPrioritiesFollowTheDistanceToThePlayer) {
	testClient a;
	ASSERT_EQ(join(&a, "Ann"), 0);
	const vec p = clients[0].character->pos;
	struct Row {
		float dx;
		bool near;
	} rows[] = {{0.f, true}, {77.9f, true}, {78.1f, false}, {-300.f, false}};
	animalCount = 4;
	for (u32 i = 0; i < 4; i++) {
		animalList[i].type        = ANIMAL_BUNNY;
		animalList[i].pos         = vec{p.x + rows[i].dx, p.y, p.z};
		animalList[i].clientsNear = 0xFF00;   // other slots' bits stay as they are
	}
	animalUpdatePriorities(0);
	for (u32 i = 0; i < 4; i++) {
		EXPECT_EQ((animalList[i].clientsNear & 1) != 0, rows[i].near) << rows[i].dx;
		EXPECT_EQ(animalList[i].clientsNear & 0xFF00, 0xFF00u);
	}
	animalUpdatePriorities(5);   // not a joined slot: nothing changes
	for (u32 i = 0; i < 4; i++) EXPECT_FALSE(animalList[i].clientsNear & (1u << 5));

	// Subscribed chungus: the full record; otherwise an empty entry with the index and count.
	chungus *g = bigchungusGetChungus(static_cast<int>(p.x) >> 8, static_cast<int>(p.y) >> 8, static_cast<int>(p.z) >> 8);
	ASSERT_NE(g, nullptr);
	for (bool subscribed : {true, false}) {
		g->clientsSubscribed = subscribed ? 1 : 0;
		animalServerSync(0, 1);
		msgAnimalSync m;
		ASSERT_TRUE(waitMsg({&a}, &a, MSG_ANIMAL_SYNC, &m));
		EXPECT_EQ(m.type, subscribed ? ANIMAL_BUNNY : 0);
		EXPECT_EQ(m.index, 1);
		EXPECT_EQ(m.count, 4);
	}
}

TEST_F(NetTest, JoiningClientGetsTheWeather) {
	windVel          = vec{0.25f, 0, -0.5f};
	cloudDensityMin  = 140;
	cloudGDensityMin = 150;
	rainIntensity    = 3;
	testClient a;
	ASSERT_EQ(join(&a, "Wet"), 0);
	msgWeatherUpdate w;
	ASSERT_TRUE(waitMsg({&a}, &a, MSG_WEATHER_UPDATE, &w));
	EXPECT_FLOAT_EQ(w.windVel.z, -0.5f);
	EXPECT_EQ(w.cloudDensityMin, 140);
	EXPECT_EQ(w.cloudGDensityMin, 150);
	EXPECT_EQ(w.rainIntensity, 3);
}

} // namespace
