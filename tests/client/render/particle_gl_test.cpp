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
#include "tests/client/render/glwindow.h"
#include "tests/support/process.h"

#ifndef SHOT_DIR
#define SHOT_DIR "."
#endif

namespace {

constexpr int W = 800, H = 600;

struct picture {
	std::vector<u8> rgb;   // top row first
	u32 at(int x, int y) const {
		const size_t o = ((size_t)y * W + x) * 3;
		return rgb[o] | rgb[o + 1] << 8 | rgb[o + 2] << 16;
	}
};

picture readShot() {
	const std::vector<u8> f = readBytes("screenshot.tga");
	picture p;
	EXPECT_EQ(f.size(), 18u + 3u * W * H);
	if (f.size() != 18u + 3u * W * H) return p;
	p.rgb.resize((size_t)W * H * 3);
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++) {
			const size_t s = 18 + ((size_t)(H - 1 - y) * W + x) * 3, d = ((size_t)y * W + x) * 3;
			p.rgb[d] = f[s + 2], p.rgb[d + 1] = f[s + 1], p.rgb[d + 2] = f[s];
		}
	return p;
}

void savePng(const picture &p, const char *name) {
	const char *dir        = getenv("SKYVARA_SHOT_DIR");
	const std::string path = std::string(dir ? dir : SHOT_DIR) + "/" + name;
	std::vector<u8> rgba((size_t)W * H * 4);
	for (size_t i = 0; i < (size_t)W * H; i++) {
		memcpy(&rgba[i * 4], &p.rgb[i * 3], 3);
		rgba[i * 4 + 3] = 255;
	}
	EXPECT_EQ(lodepng_encode32_file(path.c_str(), rgba.data(), W, H), 0u) << path;
	printf("picture: %s\n", path.c_str());
}

int channel(u32 c, int i) { return (int)((c >> (8 * i)) & 0xff); }
bool same(u32 a, u32 b) {
	for (int i = 0; i < 3; i++)
		if (abs(channel(a, i) - channel(b, i)) > 3) return false;
	return true;
}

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

// A grass meadow at y 40 over chungus (1, 0, 1).
void buildMeadow() {
	chungus *c     = chungusNew(1, 0, 1);
	world[1][0][1] = c;
	c->requestTime = 0;
	for (int x = 256; x < 512; x++)
		for (int z = 256; z < 512; z++) {
			for (int y = 36; y < 40; y++) worldSetB(x, y, z, BLOCK_DIRT);
			worldSetB(x, 40, z, BLOCK_GRASS);
		}
}

class ParticleGLTest : public testing::Test {
  protected:
	static glWindow gw;
	std::unique_ptr<tempWorkDir> dir;
	character me{};

	static void SetUpTestSuite() {
		gw = glWindowOpen("particle test", W, H);
		ASSERT_NE(gw.context, nullptr) << SDL_GetError();
	}
	static void TearDownTestSuite() { glWindowClose(gw); }

	void SetUp() override {
		ASSERT_NE(gw.context, nullptr);
		screenWidth = W, screenHeight = H;
		screenRefreshRate = 0;
		setRenderDistance(128);
		initGL();
		renderWindow = gw.window;
		assetSetFiles(gfx_files, gfx_file_count);
		textureFreeAll();
		textureInit();
		shaderInit();
		meshReset();
		sunMesh    = nullptr;
		tSun       = nullptr;
		meshShadow = nullptr;
		frameReset();
		worldInit();
		memset(cloudTex, 0, sizeof(noiseMap));   // a clear sky
		cloudDensityMin = 154;
		initSky();
		shadowInit();
		blockTypeInit();
		cloudsReset();
		cloudsInitGfx();
		particleReset();
		particleInit();
		me         = character{};
		me.zoom    = 1.f;
		me.pos     = {400.5f, 41.99f, 400.5f};
		me.rot     = {0, 8, 0};   // toward -z, a little down
		player     = &me;
		gameRunning     = 1;
		connectionState = 2;
		gameTime        = 524288;   // noon
		RNGValue        = 4242;
		buildMeadow();
		dir = std::make_unique<tempWorkDir>("particlegltest");
		ASSERT_TRUE(dir->entered());
	}
	void TearDown() override {
		if (dir) {
			EXPECT_TRUE(dir->leave());
		}
		renderWindow    = nullptr;
		player          = nullptr;
		gameRunning     = 0;
		connectionState = 0;
		cloudDensityMin = 0;
		particleReset();
		cloudsReset();
		meshShadow = nullptr;
		meshFreeAll();
		textureFreeAll();
		shaderFreeAll();
		assetSetFiles(nullptr, 0);
	}

	// Frames until every chunk in view is meshed and faded in.
	void settle() {
		for (int f = 0; f < 3000; f++) {
			renderFrame();
			bool dirty = false;
			for (u32 i = 0; i < drawQueueLen; i++) dirty |= (((chunk *)drawQueue[i].target)->flags & CHUNK_F_DIRTY) != 0;
			if (!dirty && drawQueueLen) break;
		}
		ASSERT_GT(drawQueueLen, 0u);
		for (int i = 0; i < 64; i++) renderFrame();
	}
	static picture shot() {
		queueScreenshot = 1;
		renderFrame();
		return readShot();
	}
};
glWindow ParticleGLTest::gw;

TEST_F(ParticleGLTest, ABombsExplosionBurstsOverTheMeadow) {
	settle();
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
	settle();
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
