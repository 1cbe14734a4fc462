// A generated surface on a real OpenGL context (Xvfb with Mesa's software rasteriser): a chungus made by the
// server's world generation (dumped by skyvara-chunkdump, since the two world stores cannot share a program)
// fills the client world store, is meshed and drawn with the embedded art under the noon sky, and the
// "screenshot.tga" it gives shows sky above and terrain below, and opens in ImageMagick when present.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "client/game/player.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "client/render/frame.h"
#include "client/render/texture.h"
#include "common/game/character.h"
#include "common/game/weather.h"
#include "tests/client/render/glframe.h"
#include "tests/support/process.h"

namespace {

constexpr int W = 320, H = 240;

class GeneratedWorldGLTest : public glWindowTest<W, H> {
  protected:
	std::unique_ptr<tempWorkDir> dir;   // the working directory: the screenshots go there

	void SetUp() override {
		ASSERT_NE(gw.context, nullptr);
		glFrameStart(gw.window, W, H, 384);
		ASSERT_NE(tBlocksArr, nullptr);

		dir = std::make_unique<tempWorkDir>("generatedgltest");
		ASSERT_TRUE(dir->entered());
	}
	void TearDown() override {
		if (dir) {
			dir->keep = getenv("SKYVARA_KEEP_SCREENSHOT") != nullptr;
			EXPECT_TRUE(dir->leave());
			if (dir->keep) printf("pictures kept in %s\n", dir->path.c_str());
		}
		glFrameStop();
	}
};

TEST_F(GeneratedWorldGLTest, GeneratedSurfaceUnderTheNoonSky) {
	chunkDump d;
	ASSERT_TRUE(chunkDumpLoad(readBytes(SKYVARA_CHUNKDUMP_FILE), &d));
	ASSERT_GT(d.chunks, 100u) << "a surface chungus";
	ASSERT_GE(d.centreTop, d.cy * 256) << "the centre column has ground";
	// The server's generation and the client store agree on where the centre column's top lies.
	const int ox = d.cx * 256, oz = d.cz * 256;
	EXPECT_NE(worldGetB(ox + 128, d.centreTop, oz + 128), 0);
	EXPECT_EQ(worldGetB(ox + 128, d.centreTop + 1, oz + 128), 0);

	// Above the highest block of the chungus, so that no ray above the horizon can meet terrain; near its +z
	// edge, looking across it toward -z and well down, so that the lower half of the view meets the ground.
	const int highest = chunkDumpHighest(d);
	character me{};
	me.pos = {ox + 128.5f, highest + 3.5f, oz + 232.5f};
	me.rot = {0, 35, 0};
	player          = &me;
	gameRunning     = 1;
	connectionState = 2;
	gameTime        = 524288;   // noon
	cloudDensityMin = 154;

	int frames = 0;
	settleFrames(&frames);
	ASSERT_GT(drawQueueLen, 100u);
	const picture f = shotFrame(W, H);
	EXPECT_EQ(queueScreenshot, 0);
	printf("camera at y %.1f over ground at %d, frames until meshed: %d, chunks drawn: %u\n", me.pos.y,
	       d.centreTop, frames, drawQueueLen);

	ASSERT_EQ(f.w, W);
	const u32 sky = 132 | 166 << 8 | 255 << 16;
	for (const int x : {3, W / 4, W / 2, 3 * W / 4, W - 4})
		for (const int y : {2, H / 10}) EXPECT_LE(channelDistance(f.at(x, y), sky), 1) << "sky at " << x << "," << y;
	// The lower half is ground: textured (several colours), neither sky nor black.
	std::set<u32> seen;
	for (int y = H / 2; y < H; y += 12)
		for (int x = 4; x < W; x += 26) {
			const u32 p = f.at(x, y);
			EXPECT_GT(channelDistance(p, sky), 24) << "terrain at " << x << "," << y << std::hex << " is " << p;
			EXPECT_GT(channelDistance(p, 0), 24) << "terrain at " << x << "," << y << std::hex << " is " << p;
			seen.insert(p);
		}
	EXPECT_GE(seen.size(), 8u) << "a textured ground";

	magickView v;
	magickRead("screenshot.tga", 3, 2, &v);
	if (!v.ran) return;
	EXPECT_EQ(v.w, W);
	EXPECT_EQ(v.h, H);
	EXPECT_LE(channelDistance(v.at, sky), 2) << "ImageMagick's top left is sky";
}

}   // namespace
