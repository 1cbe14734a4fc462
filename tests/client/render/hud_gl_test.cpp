// The heads-up display in a whole frame on a real OpenGL context (Xvfb with Mesa's software rasteriser), with
// the game's own art: hearts, the hot bar with items, the crosshair, the status line, a ping warning, another
// player, the chat and the ammunition counter over a terrain; and the debugging overlay. Each picture is
// compared with the same frame drawn without the interface and saved as a PNG into the build folder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "client/game/player.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "client/render/frame.h"
#include "client/render/textmesh.h"
#include "client/render/texture.h"
#include "client/ui/hud.h"
#include "client/ui/uipass.h"
#include "client/ui/widget.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/item.h"
#include "common/game/network.h"
#include "common/game/weather.h"
#include "tests/client/render/glframe.h"
#include "tests/support/process.h"

namespace {

constexpr int W = 1024, H = 768;

class HudGLTest : public glWindowTest<W, H> {
  protected:
	std::unique_ptr<tempWorkDir> dir;
	character me{}, other{};
	u64 lastPing = 0, latency = 42;
	bool goodbye = false;
	u8 debug     = 0;
	char chat[HUD_CHAT_LINES][256]{};
	char names[32][32]{};
	widget *panel = nullptr;

	void SetUp() override {
		ASSERT_NE(gw.context, nullptr);
		glFrameStart(gw.window, W, H, 384);
		textureBuildBlockIcons(blockTileRows());
		glFrameLispStart();
		glFrameItemTypesLoad();

		ASSERT_TRUE(glFrameUiMeshesNew());
		widgetReset();
		hudReset();
		initUI();
		resizeUI();

		dir = std::make_unique<tempWorkDir>("hudgltest");
		ASSERT_TRUE(dir->entered());
	}
	void TearDown() override {
		if (dir) {
			EXPECT_TRUE(dir->leave());
		}
		widgetReset();
		hudReset();
		glFrameUiMeshesFree();
		playerListReset();
		glFrameStop();
	}

	// A player in a joined game: 13 health, a hot bar of tools, blocks and food with the blaster in hand,
	// another player in view, a few chat lines.
	void joinGame() {
		buildTowerPlain(30);
		me.pos  = {400.5f, 52.f, 420.5f};
		me.rot  = {0, 25, 0};
		me.hp   = 13, me.maxHp = 20, me.zoom = 1.f;
		me.inaccuracy = 4.f;
		const item bar[10] = {
			{itemId("Stone Pickaxe"), 1}, {itemId("Blaster"), 21}, {BLOCK_DIRT, 64}, {BLOCK_STONE, 12},
			{BLOCK_GRASS, 99}, {itemId("Pear"), 5}, {itemId("Crystal Bullet"), 120}, {BLOCK_OAK_LOG, 7},
			{}, {BLOCK_MARBLE_BLOCK, 3},
		};
		for (int i = 0; i < 10; i++) me.inventory[i] = bar[i];
		me.inventory[23] = {itemId("Crystal Bullet"), 30};
		me.activeItem    = 1;
		player           = &me;
		playerID         = 0;
		playerList[0]    = &me;
		other.hp         = 17;
		other.drawPoint  = {30.f, 10.f, 110.f};
		playerList[1]    = &other;
		strcpy(names[0], "Player");
		strcpy(names[1], "Ulla");
		strcpy(chat[9], "Ulla joined the game");
		strcpy(chat[10], "\x1b[1;33m[Ulla]\x1b[0m over here, by the towers!");
		strcpy(chat[11], "\x1b[1;32m[Player]\x1b[0m coming");
		hudSources.lastPing    = &lastPing;
		hudSources.lastLatency = &latency;
		hudSources.goodbyeSent = &goodbye;
		hudSources.debugInfo   = &debug;
		hudSources.chatLog     = chat;
		hudSources.playerNames = names;
		gameRunning             = 1;
		connectionState         = 2;
		recvBytesCurrentSession = 123456;
		gameTime                = 524288;
		cloudDensityMin         = 154;

		// The hot-bar view of the inventory panel: two tabs over the first row of slots, bottom right.
		const int s = uiSlotSize(W);
		panel       = widgetNew(WT_PANEL);
		panel->x = panel->y = -1;
		panel->w = 10 * s, panel->h = s + 32;
		widgetChild(rootMenu, panel);
		widget *space = widgetNew(WT_CONTAINER);
		space->x = -1, space->w = 10 * s, space->h = -1;
		widgetChild(panel, space);
		for (int c = 0; c < 10; c++) {
			widget *slot = widgetNewItemSlot(space, c * s, 32, &me.inventory[c]);
			ASSERT_NE(slot, nullptr);
		}
		widget *inv = widgetNewCPLH(panel, 0, 0, 5 * s, "Inventory", nullptr);
		inv->type   = WT_RADIO;
		inv->flags |= WF_ACTIVE;
		widget *craft = widgetNewCPLH(panel, 5 * s, 0, 5 * s, "Crafting", nullptr);
		craft->type   = WT_RADIO;
		hudSources.inventoryPanel = panel;
		widgetFocus(widgetGameScreen);
	}

	// Once every chunk in view is meshed and faded in, the picture with and without the interface.
	void shots(picture *with, picture *without) {
		settleFrames();
		lastPing       = uiClockMs() - 5000;   // five seconds without an answer
		curFPS         = 59.f;                 // the frames of a test come faster than a counting second
		*with          = shotFrame(W, H);
		void (*pass)() = frameRenderUI;
		frameRenderUI  = nullptr;
		*without       = shotFrame(W, H);
		frameRenderUI  = pass;
	}
};

TEST_F(HudGLTest, HeadsUpDisplayOverTheWorld) {
	joinGame();
	playerChunkActive = 0;   // the own chungus is still on its way: "Loading World..."
	picture with, without;
	shots(&with, &without);
	ASSERT_EQ(with.w, W);
	ASSERT_EQ(without.w, W);
	savePng(with, "hud.png");
	const int s = 64, at = 16, t = 32;   // screen class 1: slots of 64, hearts of 32 from (16, 16)
	// Hearts in the top left corner: the first full one is red.
	const u32 heart = with.at(at + t / 2, at + t / 2);
	EXPECT_GT(channel(heart, 0), channel(heart, 1) + 60) << std::hex << heart;
	EXPECT_GT(changed(with, without, at, at - 8, at + 6 * t, at + t + 8, 2), 5 * t * t / 2) << "hearts";
	// The hot bar: ten slots along the bottom right.
	EXPECT_GT(changed(with, without, W - 10 * s, H - s, W, H, 2), 10 * s * s / 2) << "hot bar";
	EXPECT_GT(changed(with, without, W - 10 * s, H - s - 32, W, H - s, 2), 10 * s * 32 / 2) << "tabs";
	// The crosshair's four arrows around the centre.
	EXPECT_GT(changed(with, without, W / 2 - 24, H / 2 - 24, W / 2 + 24, H / 2 + 24, 2), 40) << "crosshair";
	// The status line below the centre, the warning above it.
	EXPECT_GT(changed(with, without, W / 2 - 128, H / 2 + 32, W / 2 + 128, H / 2 + 48, 2), 100) << "status line";
	EXPECT_GT(changed(with, without, W / 2 - 80, H / 2 - H / 4, W / 2 + 80, H / 2 - H / 4 + 16, 2), 100) << "ping";
	// Left of the middle nothing is drawn over the world.
	EXPECT_EQ(changed(with, without, 40, 250, 300, 320, 2), 0) << "open view";
}

TEST_F(HudGLTest, DebugOverlay) {
	joinGame();
	playerChunkActive = 1;
	debug             = 1;
	picture with, without;
	shots(&with, &without);
	ASSERT_EQ(with.w, W);
	savePng(with, "hud-debug.png");
	// The time of day and the lines under it along the left edge, below the hearts.
	EXPECT_GT(changed(with, without, 4, 64, 4 + 5 * 32, 64 + 32, 2), 300) << "time of day";
	EXPECT_GT(changed(with, without, 4, 104, 4 + 20 * 16, 104 + 10 * 20, 2), 2000) << "debug lines";
}

}   // namespace
