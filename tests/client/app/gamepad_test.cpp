// A game controller through SDL itself (a virtual controller): opened when it is plugged in, its
// buttons and sticks reaching the tables, forgotten when unplugged, and found again every time it is
// plugged back in, although SDL then gives it a new instance id.
#include "tests/client/app/input_fixture.h"

using namespace inputfix;

namespace {

struct VirtualController : InputTest {
	void SetUp() override {
		InputTest::SetUp();
		setenv("SDL_VIDEODRIVER", "dummy", 1);
		ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
		handleEvents();   // whatever the start-up queued
	}
	void TearDown() override {
		inputReset();   // closes the controller before SDL goes
		SDL_Quit();
		InputTest::TearDown();
	}
	// Plugs in a virtual controller and lets the input see the event; returns its device index.
	int plug() {
		SDL_VirtualJoystickDesc d{};
		d.version  = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
		d.type     = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
		d.naxes    = SDL_CONTROLLER_AXIS_MAX;
		d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
		d.name     = "test pad";
		const int i = SDL_JoystickAttachVirtualEx(&d);
		EXPECT_GE(i, 0) << SDL_GetError();
		handleEvents();
		return i;
	}
	void unplug(int device) {
		EXPECT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
		handleEvents();
	}
};

TEST_F(VirtualController, ReplugIsFoundAgainEveryTime) {
	for (int round = 0; round < 3; round++) {
		const int device = plug();
		ASSERT_GE(device, 0);
		EXPECT_EQ(gamepadActive, 1) << "round " << round;
		ASSERT_NE(gamepad, nullptr) << "round " << round;
		EXPECT_EQ(gamepadI, device);
		unplug(device);
		EXPECT_EQ(gamepadActive, 0) << "round " << round;
		EXPECT_EQ(gamepad, nullptr) << "round " << round;
		EXPECT_EQ(gamepadI, -1);
	}
}

TEST_F(VirtualController, ButtonsAndSticksReachTheTables) {
	const int device = plug();
	ASSERT_NE(gamepad, nullptr);
	SDL_Joystick *j = SDL_GameControllerGetJoystick(gamepad);
	// SDL takes an axis's first report as its resting value; the real motion follows.
	for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; a++) SDL_JoystickSetVirtualAxis(j, a, 0);
	handleEvents();
	ASSERT_EQ(SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED), 0) << SDL_GetError();
	ASSERT_EQ(SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTX, 16384), 0) << SDL_GetError();
	ASSERT_EQ(SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767), 0) << SDL_GetError();
	handleEvents();
	EXPECT_EQ(gamepadButtons[SDL_CONTROLLER_BUTTON_START], 1);
	EXPECT_EQ(sdlGamepadEverPressed, 1);
	EXPECT_NEAR(gamepadRightAxisX, 0.5f, 1e-4);
	EXPECT_GT(gamepadRightTrigger, 0.99f);

	// A frame of play: Start opens the inventory once, the stick turns the view by 2 degrees.
	player->rot = {0.f, 0.f, 0.f};
	playerUpdate();
	EXPECT_EQ(joined(), "showInventory");
	EXPECT_NEAR(player->rot.x, 2.f, 1e-5);

	unplug(device);
	EXPECT_EQ(gamepadActive, 0);
}

TEST_F(VirtualController, AnotherControllerLeavingKeepsTheOpenOne) {
	const int first = plug();
	ASSERT_NE(gamepad, nullptr);
	SDL_GameController *open = gamepad;
	const int second         = plug();
	ASSERT_GE(second, 0);
	EXPECT_EQ(gamepad, open);   // one controller at a time
	unplug(second);
	EXPECT_EQ(gamepad, open);
	EXPECT_EQ(gamepadActive, 1);
	unplug(first);
	EXPECT_EQ(gamepad, nullptr);
}

}   // namespace
