// The client's handling of the server's weather, rain drops and thrown items: the weather copied, drops
// kept within the render distance only, and the thrown items mirrored by index under the server's count.
#include "tests/client/app/fakeserver.h"

#include "client/game/player.h"
#include "common/game/character.h"
#include "client/game/weather.h"
#include "client/render/distance.h"
#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/messages.h"

#include <vector>

namespace {

struct ClientWeatherHandler : ClientNet {
	void SetUp() override {
		ClientNet::SetUp();
		rainReset();
		throwableListReset();
		renderDistanceSquare = 100.f * 100.f;
		player->pos          = {1000, 100, 1000};
	}
	template <class M> void send(const M &m) {
		std::vector<uint8_t> b(NET_PACKET_BUFFER);
		b.resize(msgBuild(b, m));
		ASSERT_FALSE(b.empty());
		feed(b);
	}
	static msgThrowableUpdate thrown(u16 index, u16 count, i16 amount) {
		msgThrowableUpdate m{};
		m.index   = index;
		m.count   = count;
		m.counter = 9;
		m.flags   = THROW_COLLECT;
		m.itm     = {257, amount};
		m.thrower = 0x01000003;
		m.pos     = {1000.f + index, 101, 1000};
		m.vel     = {0.1f, 0, 0};
		m.yaw     = 45;
		m.pitch   = -5;
		return m;
	}
};

TEST_F(ClientWeatherHandler, WeatherIsCopiedAndDropsFarAwayAreLeftOut) {
	msgWeatherUpdate w{};
	w.windVel          = {0.1f, 0, 0.2f};
	w.cloudDensityMin  = 150;
	w.cloudGDensityMin = 160;
	w.rainIntensity    = 7;
	send(w);
	EXPECT_EQ(windVel.z, 0.2f);
	EXPECT_EQ(cloudGDensityMin, 160);
	EXPECT_EQ(rainIntensity, 7);

	send(msgRainUpdate{{1000, 199.9f, 1000}});   // just inside 100 blocks
	send(msgRainUpdate{{1000, 200.1f, 1000}});
	send(msgRainUpdate{{1070, 100, 1071}});   // 99.7 blocks away
	send(msgRainUpdate{{1071, 100, 1071}});
	ASSERT_EQ(rainCount, 2u);
	EXPECT_EQ(glRainDrops[0].pos.y, 199.9f);
	EXPECT_EQ(glRainDrops[1].pos.x, 1070.f);
	EXPECT_EQ(rainDrops[0].vel.x, 0.1f);   // the wind just received
}

TEST_F(ClientWeatherHandler, ThrownItemsFollowTheServersIndexAndCount) {
	send(thrown(2, 3, 1));
	ASSERT_EQ(throwableCount, 3u);
	const throwable &t = throwableList[2];
	ASSERT_NE(t.ent, nullptr);
	EXPECT_EQ(t.nextFree, -1);
	EXPECT_EQ(t.counter, 9);
	EXPECT_EQ(t.thrower, 0x01000003u);
	EXPECT_EQ(t.ent->pos.x, 1002.f);
	EXPECT_EQ(t.ent->rot.x, 45.f);
	entity *e = t.ent;
	send(thrown(2, 3, 1));   // again: the same entity moves
	EXPECT_EQ(t.ent, e);

	send(thrown(0, 3, 1));
	send(thrown(5, 3, 1));   // at or above the count: ignored
	EXPECT_EQ(throwableList[5].ent, nullptr);
	EXPECT_EQ(throwableCount, 3u);

	send(thrown(0, 3, 0));   // a removal
	EXPECT_EQ(throwableList[0].ent, nullptr);
	EXPECT_EQ(throwableList[0].itm.amount, 0);
	EXPECT_NE(throwableList[2].ent, nullptr);

	send(msgThrowableUpdate{});   // the empty pool
	EXPECT_EQ(throwableCount, 0u);
	EXPECT_EQ(throwableList[2].ent, nullptr);
	EXPECT_EQ(entityInUse(e), false);
}

}   // namespace
