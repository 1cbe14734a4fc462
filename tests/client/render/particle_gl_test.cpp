// Particles on a real OpenGL context (Xvfb with Mesa's software rasteriser), in whole frames over a grass
// meadow at noon: a bomb's explosion a few ticks after it went off, and a beam-blaster beam across the view.
// Each picture is checked against the same frame without particles and saved as a PNG (into the build
// folder, or SKYVARA_SHOT_DIR).
#include <SDL.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/game/fx.h"
#include "client/game/particle.h"
#include "client/game/player.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "client/render/asset.h"
#include "client/render/chunkmesh.h"
#include "client/render/cloud.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/render/mesh.h"
#include "client/render/particledraw.h"
#include "client/render/shader.h"
#include "client/render/shadow.h"
#include "client/render/texture.h"
#include "client/render/worlddraw.h"
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/noise.h"
#include "common/game/rng.h"
#include "common/game/weather.h"
#include "embedded/gfx.h"
#include "tests/client/render/glframe.h"
#include "tests/client/render/glwindow.h"
#include "tests/support/process.h"

namespace {

constexpr int W = 800, H = 600;

// Pixels that differ between two pictures in a box, how many of those are warm (fire: red well over blue)
// and how many salmon (the beam: red well over green and blue).
struct change {
	int n = 0, warm = 0, salmon = 0;
};
change compare(const picture &a, const picture &b, int x0, int y0, int x1, int y1) {
	change c;
	for (int y = y0; y < y1; y++)
		for (int x = x0; x < x1; x++) {
			if (same(a.at(x, y), b.at(x, y))) continue;
			const u32 p = a.at(x, y);
			c.n++;
			c.warm += channel(p, 0) > channel(p, 2) + 40 && channel(p, 0) > 120;
			c.salmon += channel(p, 0) > 180 && channel(p, 0) > channel(p, 1) + 40 && channel(p, 0) > channel(p, 2) + 40;
		}
	return c;
}

class ParticleGLTest : public glWindowTest<W, H> {
  protected:
	std::unique_ptr<tempWorkDir> dir;
	character me{};

	void SetUp() override {
		ASSERT_NE(gw.context, nullptr);
		glFrameStart(gw.window, W, H, 128);
		memset(cloudTex, 0, sizeof(noiseMap));   // a clear sky
		cloudDensityMin = 154;
		cloudsReset();
		cloudsInitGfx();
		particleReset();
		particleInit();
		glFrameStandOnMeadow(&me, 8);   // a little down
		RNGValue = 4242;
		dir = std::make_unique<tempWorkDir>("particlegltest");
		ASSERT_TRUE(dir->entered());
	}
	void TearDown() override {
		if (dir) {
			EXPECT_TRUE(dir->leave());
		}
		cloudDensityMin = 0;
		particleReset();
		cloudsReset();
		glFrameStop();
	}

	static picture shot() { return shotFrame(W, H); }
};

TEST_F(ParticleGLTest, ABombsExplosionBurstsOverTheMeadow) {
	settleFrames();
	const picture before = shot();
	// Eight blocks ahead, a little above the grass; twenty ticks after the blast the bursts have spread.
	fxExplosionBomb(vecNew(400.5f, 43.f, 392.5f), 2.f);
	for (int t = 0; t < 20; t++) particleUpdate();
	const picture blast = shot();
	savePng(blast, "explosion-particles.png");
	savePng(before, "explosion-before.png");

	// An orange and red ball around the centre of the view, nothing of it at the edges.
	const change middle = compare(blast, before, W / 4, H / 8, 3 * W / 4, 7 * H / 8);
	EXPECT_GT(middle.n, W * H / 60) << "the burst covers a good part of the middle";
	EXPECT_GT(middle.warm, middle.n * 2 / 3) << "in fire colours";
	EXPECT_LT(compare(blast, before, 0, 0, W / 16, H).n, 20);

	// Long after, the pools are empty and the picture is the meadow again.
	for (int t = 0; t < 128; t++) particleUpdate();
	EXPECT_EQ(particleCount, 0u);
	EXPECT_EQ(compare(shot(), before, 0, 0, W, H).n, 0);
}

TEST_F(ParticleGLTest, ABeamAcrossTheView) {
	settleFrames();
	const picture before = shot();
	fxBeamBlaster(vecNew(385.f, 43.5f, 392.f), vecNew(416.f, 43.5f, 392.f), 1.f, 8.f);
	for (int t = 0; t < 40; t++) particleUpdate();   // the points grow to a few pixels
	const picture beam = shot();
	savePng(beam, "beam-particles.png");
	// A salmon-pink streak from left to right across the middle of the view.
	int columns = 0;
	for (int x = 0; x < W; x += 8) columns += compare(beam, before, x, H / 4, x + 8, 3 * H / 4).salmon > 0;
	EXPECT_GT(columns, W / 8 * 3 / 4) << "the beam crosses most of the width";
	EXPECT_LT(compare(beam, before, 0, 0, W, H / 8).n, 50) << "the sky above it is untouched";
}

}   // namespace
