// Held keys through the player update into the simulation: the own player walks along its view on a
// small floor at the speed the physics gives, and stops once the game view loses the focus.
#include "tests/support/sim_fixture.h"

#include "client/app/input.h"
#include "client/app/playerupdate.h"

namespace {

alignas(16) char gameScreenW[64];

struct Walk : simfix::SimWorld {
	void SetUp() override {
		SimWorld::SetUp();
		inputReset();
		widgetGameScreen = reinterpret_cast<widget *>(gameScreenW);
		widgetFocused    = widgetGameScreen;
	}
	void TearDown() override { inputReset(); }
	// Frames of 10 ms: the input is applied once, then the ticks due in the frame.
	static void frames(int n) {
		for (int f = 0; f < n; f++) {
			playerUpdate();
			for (int t = 0; t < 10 / 4 + (f & 1); t++) worldTick();
		}
	}
};

TEST_F(Walk, ForwardAlongTheViewAtTheWalkingSpeed) {
	// On the ground the floor contact takes 2 % a tick, so the speed settles where that balances the
	// 5 % approach to the goal: 0.98 * 0.0025 / (1 - 0.98 * 0.95) blocks per tick.
	const float settled = 0.98f * 0.0025f / (1.f - 0.98f * 0.95f);
	const struct {
		float yaw;
		int key;
		u32 flags;
		vec dir;
		float speed;
	} cases[] = {
		{90.f, 0, 0, {1.f, 0.f, 0.f}, settled},      // W, looking toward +x
		{0.f, 0, 0, {0.f, 0.f, -1.f}, settled},      // W, looking toward -z
		{0.f, 3, 0, {1.f, 0.f, 0.f}, settled},       // D strafes right
		{180.f, 1, 0, {0.f, 0.f, -1.f}, settled},    // S backs away
		{90.f, 0, CHAR_F_CONS_MODE, {1.f, 0.f, 0.f}, settled / 2.f},
	};
	for (const auto &c : cases) {
		character *p = standingPlayer();
		p->rot       = {c.yaw, 0.f, 0.f};
		p->flags     = c.flags;
		controlsReset();
		keysPressed[c.key] = 1;
		const vec start    = p->pos;
		frames(40);   // 100 ticks: the speed has settled
		const size_t i = &c - cases;
		EXPECT_NEAR(p->vel.x, c.dir.x * c.speed, 2e-4) << "case " << i;
		EXPECT_NEAR(p->vel.z, c.dir.z * c.speed, 2e-4) << "case " << i;
		EXPECT_NEAR(p->pos.y, start.y, 1e-3) << "case " << i;   // still on the floor
		const vec moved = vecSub(p->pos, start);
		EXPECT_GT(vecDot(moved, c.dir), 60.f * c.speed) << "case " << i;
		EXPECT_NEAR(vecDot(moved, c.dir), vecMag(moved), 1e-3) << "case " << i;   // straight along dir
		characterInit(p);
		p->mesh = nullptr;
	}
}

TEST_F(Walk, StopsWhenTheGameViewLosesTheFocus) {
	character *p = standingPlayer();
	p->rot       = {90.f, 0.f, 0.f};
	keysPressed[0] = 1;
	frames(40);
	EXPECT_GT(p->vel.x, 0.03f);
	// The chat line takes the focus while W is still held: the player comes to a stop.
	widgetFocused = nullptr;
	frames(120);
	EXPECT_NEAR(p->vel.x, 0.f, 1e-4);
	EXPECT_EQ(p->gvel.x, 0.f);
}

}   // namespace
