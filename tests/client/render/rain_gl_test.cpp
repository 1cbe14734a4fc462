// Rain on a real OpenGL context (Xvfb with Mesa's software rasteriser), in whole frames over a grass meadow
// at noon under an overcast sky: the server's first drop starts the drizzle around the player, the frames
// and ticks of a few seconds let it fall, and the picture is checked against the dry meadow and saved as a
// PNG (into the build folder, or SKYVARA_SHOT_DIR).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "client/game/fx.h"
#include "client/game/particle.h"
#include "client/game/player.h"
#include "client/game/session.h"
#include "client/game/weather.h"
#include "client/game/world.h"
#include "client/render/cloud.h"
#include "client/render/frame.h"
#include "client/render/particledraw.h"
#include "client/render/raindraw.h"
#include "common/game/character.h"
#include "common/game/noise.h"
#include "common/game/rain.h"
#include "common/game/rng.h"
#include "common/game/weather.h"
#include "tests/client/render/glframe.h"
#include "tests/client/render/glwindow.h"
#include "tests/support/process.h"

namespace {

constexpr int W = 800, H = 600;

// The drops' own colour, (0.1, 0.3, 0.9): far from the noon sky, the grass and the stone.
bool rainBlue(u32 p) { return channel(p, 0) < 60 && channel(p, 1) < 110 && channel(p, 2) > 190; }

struct rainCount_ {
	int changed = 0, blue = 0;
};
rainCount_ compareRain(const picture &a, const picture &b, int x0, int y0, int x1, int y1) {
	rainCount_ c;
	for (int y = y0; y < y1; y++)
		for (int x = x0; x < x1; x++) {
			if (same(a.at(x, y), b.at(x, y))) continue;
			c.changed++;
			c.blue += rainBlue(a.at(x, y));
		}
	return c;
}

class RainGLTest : public glWindowTest<W, H> {
  protected:
	std::unique_ptr<tempWorkDir> dir;
	character me{};

	void SetUp() override {
		ASSERT_NE(gw.context, nullptr);
		glFrameStart(gw.window, W, H, 128);
		weatherReset();
		memset(cloudTex, 255, sizeof(noiseMap));   // overcast: the cloud layers lie far above the view
		cloudDensityMin = 154;
		cloudsReset();
		cloudsInitGfx();
		particleReset();
		particleInit();
		rainReset();
		rainInitGfx();
		rainSplashFx = fxRainDrop;
		glFrameStandOnMeadow(&me, -10);   // a little up
		RNGValue = 777;
		// The empty sky chunguses above and around the meadow, as the server streams them: a drop over a
		// chungus that is not loaded is dropped.
		for (int X = 0; X < 3; X++)
			for (int Y = 0; Y < 4; Y++)
				for (int Z = 0; Z < 3; Z++) {
					if (world[X][Y][Z]) continue;
					world[X][Y][Z]              = chungusNew((u8)X, (u8)Y, (u8)Z);
					world[X][Y][Z]->requestTime = 0;
				}
		dir = std::make_unique<tempWorkDir>("raingltest");
		ASSERT_TRUE(dir->entered());
	}
	void TearDown() override {
		if (dir) {
			EXPECT_TRUE(dir->leave());
		}
		rainSplashFx    = nullptr;
		rainReset();
		particleReset();
		weatherReset();
		memset(cloudTex, 0, sizeof(noiseMap));
		cloudsReset();
		glFrameStop();
	}

	// One frame's worth of the rain pass's drizzle and the ticks between frames, without drawing.
	static void rainFor(int frames) {
		for (int f = 0; f < frames; f++) {
			rainFakeDrops(player->pos);
			for (int t = 0; t < 4; t++) {
				rainUpdateAll();
				particleUpdate();
			}
		}
	}
	static picture shot() { return shotFrame(W, H); }
};

TEST_F(RainGLTest, RainFallsOverTheMeadow) {
	settleFrames();
	const picture dry = shot();
	savePng(dry, "rain-before.png");

	// Raining, but no drop from the server yet: no drizzle either.
	rainIntensity = 24;
	EXPECT_EQ(compareRain(shot(), dry, 0, 0, W, H).changed, 0);
	EXPECT_EQ(rainCount, 0u);

	// The server's first drop, then about five seconds of drizzle at sixty frames a second.
	rainNew(vecNew(400.5f, 300.f, 380.f));
	rainFor(300);
	ASSERT_GT(rainCount, 1000u);
	const picture wet = shot();
	savePng(wet, "rain-falling.png");

	// Blue drops over the whole width of the sky, and their splashes on the grass near the horizon.
	const rainCount_ sky = compareRain(wet, dry, 0, 0, W, H / 2);
	EXPECT_GT(sky.blue, W * H / 1000) << "drops are seen";
	EXPECT_GT(sky.blue, sky.changed * 3 / 4) << "the sky changes only where drops are";
	int columns = 0;
	for (int x = 0; x < W; x += 50) columns += compareRain(wet, dry, x, 0, x + 50, H / 2).blue > 0;
	EXPECT_GE(columns, 14) << "all over the view";
	EXPECT_GT(compareRain(wet, dry, 0, H / 2 + 50, W, H / 2 + 100).changed, 20) << "splashes on the grass";
	EXPECT_LT(compareRain(wet, dry, 0, 3 * H / 4, W, H).changed, W * H / 400) << "the grass in front stays";

	// The rain stops: the last drops land and the meadow is dry again.
	rainIntensity = 0;
	for (int i = 0; i < 1000 && (rainCount || particleCount); i++) rainFor(1);
	EXPECT_EQ(rainCount, 0u);
	EXPECT_EQ(compareRain(shot(), dry, 0, 0, W, H).changed, 0);
}

}   // namespace
