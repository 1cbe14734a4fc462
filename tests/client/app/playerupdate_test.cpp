// The per-frame application of held input: goal velocity from the movement keys in every mode, look
// keys, control flags, touch sticks and buttons, the controller, and what is suppressed while the
// inventory is open or the game view lacks the focus.
#include "tests/client/app/input_fixture.h"

#include <cmath>
#include <initializer_list>

using namespace inputfix;

namespace {

void hold(std::initializer_list<int> roles) {
	controlsReset();
	for (int r : roles) keysPressed[r] = 1;
}

TEST_F(InputTest, GoalVelocityFromTheMovementKeys) {
	enum { W = 0, S = 1, A = 2, D = 3, SPACE = 4, SHIFT = 5 };
	const float r2 = sqrtf(2.f);
	const struct {
		std::initializer_list<int> keys;
		u32 flags;
		float yaw, pitch;
		vec want;
		float wantInaccuracy;
	} cases[] = {
		{{}, 0, 0.f, 0.f, {0.f, 0.f, 0.f}, 0.f},
		{{W}, 0, 0.f, 0.f, {0.f, 0.f, -0.05f}, 3.9f},    // yaw 0 looks toward -z
		{{S}, 0, 0.f, 0.f, {0.f, 0.f, 0.05f}, 3.9f},
		{{W, S}, 0, 0.f, 0.f, {0.f, 0.f, 0.05f}, 3.9f},  // S wins
		{{D}, 0, 0.f, 0.f, {0.05f, 0.f, 0.f}, 3.9f},
		{{A, D}, 0, 0.f, 0.f, {0.05f, 0.f, 0.f}, 3.9f},  // D wins
		{{A}, 0, 0.f, 0.f, {-0.05f, 0.f, 0.f}, 3.9f},
		{{W}, 0, 90.f, 0.f, {0.05f, 0.f, 0.f}, 3.9f},    // yaw 90 looks toward +x
		{{W}, 0, 180.f, 30.f, {0.f, 0.f, 0.05f}, 3.9f},  // walking ignores the pitch
		{{W, D}, 0, 0.f, 0.f, {0.05f, 0.f, -0.05f}, r2 * 3.9f},
		{{SPACE}, 0, 0.f, 0.f, {0.f, 1.f, 0.f}, 3.9f},
		{{W}, CHAR_F_AIMING, 0.f, 0.f, {0.f, 0.f, -0.01f}, 0.78f},
		{{W}, CHAR_F_CONS_MODE, 0.f, 0.f, {0.f, 0.f, -0.025f}, 1.95f},
		{{W}, CHAR_F_AIMING | CHAR_F_CONS_MODE, 0.f, 0.f, {0.f, 0.f, -0.01f}, 0.78f},
		// No-clip flies along the view: slowly, strafing slower still, unless boosting.
		{{W}, CHAR_F_NOCLIP, 0.f, 0.f, {0.f, 0.f, -0.2f}, 0.f},
		{{W, SHIFT}, CHAR_F_NOCLIP, 0.f, 0.f, {0.f, 0.f, -1.f}, 0.f},
		{{D}, CHAR_F_NOCLIP, 0.f, 0.f, {0.2f, 0.f, 0.f}, 0.f},
		{{D, SHIFT}, CHAR_F_NOCLIP, 90.f, 0.f, {0.f, 0.f, 1.f}, 0.f},
		{{W, SHIFT}, CHAR_F_NOCLIP, 0.f, 90.f, {0.f, -1.f, 0.f}, 0.f},   // looking straight down
		{{SPACE}, CHAR_F_NOCLIP, 0.f, 0.f, {0.f, 1.f, 0.f}, 0.f},
	};
	for (const auto &c : cases) {
		hold(c.keys);
		player->flags      = c.flags;
		player->rot        = {c.yaw, c.pitch, 0.f};
		player->inaccuracy = 0.f;
		playerUpdate();
		const size_t i = &c - cases;
		EXPECT_NEAR(player->gvel.x, c.want.x, 1e-5) << "case " << i;
		EXPECT_NEAR(player->gvel.y, c.want.y, 1e-5) << "case " << i;
		EXPECT_NEAR(player->gvel.z, c.want.z, 1e-5) << "case " << i;
		EXPECT_NEAR(player->inaccuracy, c.wantInaccuracy, 1e-4) << "case " << i;
	}
}

TEST_F(InputTest, LookKeysTurnSlowerWhenZoomedAndKeepTheLimits) {
	enum { H = 12, J = 13, K = 14, L = 15 };
	const struct {
		std::initializer_list<int> keys;
		float aimFade, zoom, yaw, pitch;
		float wantYaw, wantPitch, wantInaccuracy;
	} cases[] = {
		{{H}, 0.f, 1.f, 10.f, 0.f, 8.f, 0.f, 2.f},
		{{L}, 0.f, 1.f, 10.f, 0.f, 12.f, 0.f, 2.f},
		{{H, L}, 0.f, 1.f, 10.f, 0.f, 12.f, 0.f, 2.f},    // L wins
		{{J}, 0.f, 1.f, 10.f, 0.f, 10.f, 2.f, 2.f},
		{{K}, 0.f, 1.f, 10.f, 0.f, 10.f, -2.f, 2.f},
		{{J, K}, 0.f, 1.f, 10.f, 0.f, 10.f, -2.f, 2.f},   // K wins
		{{L, J}, 1.f, 3.f, 10.f, 0.f, 10.5f, 0.5f, 4.f},  // zoomed in: a quarter of the turn, same spread
		{{J}, 0.f, 1.f, 10.f, 89.f, 10.f, 90.f, 2.f},
		{{K}, 0.f, 1.f, 10.f, -89.5f, 10.f, -90.f, 2.f},
		{{H}, 0.f, 1.f, 1.f, 0.f, 359.f, 0.f, 2.f},
		{{L}, 0.f, 1.f, 359.f, 0.f, 1.f, 0.f, 2.f},
	};
	for (const auto &c : cases) {
		hold(c.keys);
		player->aimFade    = c.aimFade;
		player->zoom       = c.zoom;
		player->rot        = {c.yaw, c.pitch, 0.f};
		player->inaccuracy = 0.f;
		playerUpdate();
		const size_t i = &c - cases;
		EXPECT_NEAR(player->rot.x, c.wantYaw, 1e-4) << "case " << i;
		EXPECT_NEAR(player->rot.y, c.wantPitch, 1e-4) << "case " << i;
		EXPECT_NEAR(player->inaccuracy, c.wantInaccuracy, 1e-4) << "case " << i;
	}
}

TEST_F(InputTest, DescendAndBoostFlags) {
	const struct {
		bool v, shift, stickButton, shoulder, gameFocus;
		u32 want;
	} cases[] = {
		{true, false, false, false, true, CHAR_F_DESCEND},
		{false, true, false, false, true, CHAR_F_BOOST},
		{true, true, false, false, false, 0},    // keys only count on the game view
		{false, false, true, true, false, CHAR_F_DESCEND | CHAR_F_BOOST},   // the controller always
		{false, false, false, false, true, 0},
	};
	for (const auto &c : cases) {
		controlsReset();
		keysPressed[8]    = c.v;
		keysPressed[5]    = c.shift;
		gamepadButtons[7] = c.stickButton;
		gamepadButtons[9] = c.shoulder;
		widgetFocused     = c.gameFocus ? gameScreen() : menuButton();
		player->flags     = CHAR_F_DESCEND | CHAR_F_BOOST | CHAR_F_GLIDING;   // cleared when not held
		playerUpdate();
		EXPECT_EQ(player->flags, c.want | CHAR_F_GLIDING) << "case " << (&c - cases);
	}
}

TEST_F(InputTest, NoKeyboardInputWithoutTheGameViewFocused) {
	for (widget *focus : {menuButton(), textInput(), (widget *)nullptr}) {
		hold({0, 3, 4, 12, 13});
		widgetFocused      = focus;
		player->rot        = {10.f, 5.f, 0.f};
		player->inaccuracy = 0.f;
		playerUpdate();
		EXPECT_EQ(player->gvel.x, 0.f) << widgetName(focus);
		EXPECT_EQ(player->gvel.y, 0.f);
		EXPECT_EQ(player->gvel.z, 0.f);
		EXPECT_EQ(player->rot.x, 10.f);
		EXPECT_EQ(player->rot.y, 5.f);
		EXPECT_EQ(player->inaccuracy, 0.f);
	}
}

TEST_F(InputTest, TouchSticksAndButtons) {
	const struct {
		float x, y;
		vec want;   // movement stick: strafe and forward at speed 0.05
	} cases[] = {
		{0.25f, 0.75f, {0.f, 0.f, 0.f}},      // the stick's centre
		{0.f, 1.f, {-0.05f, 0.f, 0.05f}},     // back and left
		{0.5f, 0.5f, {0.05f, 0.f, -0.05f}},   // forward and right, clamped at the stick's edges
		{0.375f, 0.625f, {0.025f, 0.f, -0.025f}},
	};
	for (const auto &c : cases) {
		controlsReset();
		leftFingerID = 3;
		leftFingerX  = c.x;
		leftFingerY  = c.y;
		player->rot  = {0.f, 0.f, 0.f};
		playerUpdate();
		EXPECT_NEAR(player->gvel.x, c.want.x, 1e-6) << c.x << "," << c.y;
		EXPECT_NEAR(player->gvel.z, c.want.z, 1e-6) << c.x << "," << c.y;
	}
	leftFingerID = -1;

	// The look stick turns by up to 5 degrees a frame, not while the inventory is open.
	rightFingerID = 4;
	rightFingerX  = 1.f;
	rightFingerY  = 0.5f;
	player->rot   = {100.f, 0.f, 0.f};
	playerUpdate();
	EXPECT_NEAR(player->rot.x, 105.f, 1e-4);
	EXPECT_NEAR(player->rot.y, -5.f, 1e-4);
	inventoryOpen = 1;
	playerUpdate();
	EXPECT_NEAR(player->rot.x, 105.f, 1e-4);
	inventoryOpen = 0;
	rightFingerID = -1;

	// Button 0 jumps while held; button 1 fires the hook once per press.
	touchzonesPressed[0] = touchzonesPressed[1] = 1;
	playerUpdate();
	EXPECT_EQ(player->gvel.y, 1.f);
	EXPECT_EQ(touchzonesPressed[1], 0);
	playerUpdate();
	EXPECT_EQ(joined(), "fireHook");
}

TEST_F(InputTest, EveryUpdateSendsThePlayerState) {
	// The sender's countdown runs once per sent state; the first one carries the inventory too.
	playerUpdate();
	EXPECT_EQ(inventoryCountDown, 60);
	playerUpdate();
	EXPECT_EQ(inventoryCountDown, 59);
	player = nullptr;
	playerUpdate();
	EXPECT_EQ(inventoryCountDown, 59);
}

struct Controller : InputTest {
	void SetUp() override {
		InputTest::SetUp();
		gamepadActive = 1;   // the tables are what counts; no device is needed
	}
};

TEST_F(Controller, RightStickTurnsInWholeDegrees) {
	const struct {
		float rx, ry;
		float wantYaw, wantPitch;
	} cases[] = {
		{0.24f, 0.f, 0.f, 0.f},   // 0.24 x 4 truncates to nothing
		{0.5f, 0.f, 2.f, 0.f},
		{-0.5f, 0.9f, -2.f, 3.f},
		{0.19f, 0.3f, 0.f, 1.f},  // below the dead zone an axis gives 0 even when the other moves
		{0.2f, 0.2f, 0.f, 0.f},
		{-1.f, -1.f, -4.f, -4.f},
	};
	for (const auto &c : cases) {
		gamepadRightAxisX = c.rx;
		gamepadRightAxisY = c.ry;
		player->rot       = {180.f, 0.f, 0.f};
		playerUpdate();
		EXPECT_NEAR(player->rot.x, 180.f + c.wantYaw, 1e-5) << c.rx << "," << c.ry;
		EXPECT_NEAR(player->rot.y, c.wantPitch, 1e-5) << c.rx << "," << c.ry;
	}
}

TEST_F(Controller, LeftStickAndJump) {
	const struct {
		float lx, ly;
		u8 a;
		vec want;
	} cases[] = {
		{0.1f, -0.2f, 0, {0.f, 0.f, 0.f}},
		{0.5f, -0.7f, 0, {0.025f, 0.f, -0.035f}},
		{-1.f, 0.3f, 1, {-0.05f, 1.f, 0.015f}},
	};
	for (const auto &c : cases) {
		controlsReset();
		gamepadLeftAxisX  = c.lx;
		gamepadLeftAxisY  = c.ly;
		gamepadButtons[0] = c.a;
		playerUpdate();
		EXPECT_NEAR(player->gvel.x, c.want.x, 1e-6) << c.lx;
		EXPECT_NEAR(player->gvel.y, c.want.y, 1e-6) << c.lx;
		EXPECT_NEAR(player->gvel.z, c.want.z, 1e-6) << c.lx;
	}
}

TEST_F(Controller, OneShotButtons) {
	const struct {
		int button;
		u8 inventory;
		bool game;
		const char *want;
		u32 wantSlot;
	} cases[] = {
		{6, 0, true, "showInventory", 4},
		{6, 1, true, "gamepadMenu hideInventory", 4},
		{6, 1, false, "gamepadMenu", 4},
		{4, 0, true, "guiCancel", 4},
		{5, 0, true, "guiCancel", 4},
		{10, 0, true, "fireHook", 4},
		{13, 0, true, "", 3},
		{14, 0, true, "", 5},
		{13, 1, true, "gamepadMenu", 4},   // the hot bar stays while the inventory is open
	};
	for (const auto &c : cases) {
		calls.clear();
		controlsReset();
		inventoryOpen      = c.inventory;
		widgetFocused      = c.inventory ? nullptr : gameScreen();
		gameRunning            = c.game;
		player->activeItem = 4;
		gamepadButtons[c.button] = 1;
		playerUpdate();
		EXPECT_EQ(joined(), c.want) << "button " << c.button;
		EXPECT_EQ(player->activeItem, c.wantSlot) << "button " << c.button;
		EXPECT_EQ(gamepadButtons[c.button], 0) << "button " << c.button;   // consumed
		calls.clear();
		playerUpdate();
		EXPECT_EQ(joined(), c.inventory ? "gamepadMenu" : "") << "button " << c.button;
	}
	// X, up and down are cleared without an action; Y stays held for the tick's throw-aim toggle, like Q.
	controlsReset();
	for (int b : {2, 3, 11, 12}) gamepadButtons[b] = 1;
	playerUpdate();
	EXPECT_EQ(gamepadButtons[2] + gamepadButtons[11] + gamepadButtons[12], 0);
	EXPECT_EQ(gamepadButtons[3], 1);
}

TEST_F(Controller, SuppressedWhileTheInventoryIsOpen) {
	inventoryOpen      = 1;
	widgetFocused      = nullptr;
	gamepadRightAxisX  = 1.f;
	gamepadButtons[0]  = 1;
	rightFingerID      = 2;
	rightFingerX       = 1.f;
	rightFingerY       = 1.f;
	player->rot        = {50.f, 10.f, 0.f};
	keysPressed[0]     = 1;
	playerUpdate();
	EXPECT_EQ(player->rot.x, 50.f);
	EXPECT_EQ(player->rot.y, 10.f);
	EXPECT_EQ(player->gvel.y, 0.f);
	EXPECT_EQ(player->gvel.z, 0.f);
	EXPECT_EQ(joined(), "gamepadMenu");   // the controller drives the screens instead
}

}   // namespace
