// Whole frames on a real OpenGL context (Xvfb with Mesa's software rasteriser): a terrain fixture in the client
// world store is meshed within the frame budget, drawn under the noon sky and written to "screenshot.tga";
// the menu background with the logo; both pictures checked by pixel and opened with ImageMagick when present.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "client/game/player.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "client/render/chunkmesh.h"
#include "client/render/frame.h"
#include "client/render/matrix.h"
#include "client/render/textmesh.h"
#include "client/render/texture.h"
#include "common/game/character.h"
#include "common/game/weather.h"
#include "tests/client/render/glframe.h"
#include "tests/support/process.h"

namespace {

constexpr int W = 321, H = 240;   // an odd width: the file's rows must come out unpadded

// Tile t of the test sheet is one flat colour (RGBA as a little-endian word).
u32 tileColour(u32 t) { return 0xFF000000u | ((t * 37 + 20) & 0xFF) | (((t * 91 + 60) & 0xFF) << 8) | (((255 - t * 13) & 0xFF) << 16); }

std::vector<u8> png(const std::vector<u8> &rgba, unsigned w, unsigned h) {
	unsigned char *out = nullptr;
	size_t size        = 0;
	EXPECT_EQ(lodepng_encode32(&out, &size, rgba.data(), w, h), 0u);
	std::vector<u8> r(out, out + size);
	free(out);
	return r;
}

std::vector<u8> solid(unsigned w, unsigned h, u32 c) {
	std::vector<u8> v((size_t)w * h * 4);
	for (size_t i = 0; i < v.size(); i++) v[i] = (u8)(c >> (8 * (i % 4)));
	return v;
}

void expectColour(u32 got, u32 want, int tolerance, const char *what) {
	for (int c = 0; c < 3; c++) {
		const int g = (got >> (8 * c)) & 0xFF, w = (want >> (8 * c)) & 0xFF;
		EXPECT_NEAR(g, w, tolerance) << what << " channel " << c << std::hex << " got " << got << " want " << want;
	}
}

class FrameGLTest : public glWindowTest<W, H> {
  protected:
	std::vector<u8> sheetPng, guiPng, tiny, sunPng, logoPng;
	std::unique_ptr<tempWorkDir> dir;   // the working directory: the screenshots go there

	void SetUp() override {
		ASSERT_NE(gw.context, nullptr);
		std::vector<u8> sheet(512 * 512 * 4);
		for (u32 y = 0; y < 512; y++)
			for (u32 x = 0; x < 512; x++) {
				const u32 c = tileColour((y / 32) * 16 + x / 32);
				memcpy(&sheet[(y * 512 + x) * 4], &c, 4);
			}
		sheetPng = png(sheet, 512, 512);
		guiPng   = png(solid(1024, 1024, 0), 1024, 1024);
		tiny     = png(solid(2, 2, 0xFFFFFFFF), 2, 2);
		sunPng   = png(solid(4, 4, 0xFF00FFFF), 4, 4);
		logoPng  = png(solid(4, 4, 0xFF2040C0), 4, 4);
		static EmbeddedFile files[9];
		const EmbeddedFile list[] = {
			{"blocks.png", sheetPng.data(), (unsigned)sheetPng.size()}, {"gui.png", guiPng.data(), (unsigned)guiPng.size()},
			{"cursor.png", tiny.data(), (unsigned)tiny.size()},         {"crosshair.png", tiny.data(), (unsigned)tiny.size()},
			{"rope.png", tiny.data(), (unsigned)tiny.size()},           {"mining.png", tiny.data(), (unsigned)tiny.size()},
			{"skyvara.png", logoPng.data(), (unsigned)logoPng.size()},  {"sun.png", sunPng.data(), (unsigned)sunPng.size()},
			{"shadow.png", tiny.data(), (unsigned)tiny.size()},
		};
		memcpy(files, list, sizeof list);
		glFrameStart(gw.window, W, H, 384, files, 9);
		ASSERT_EQ(chunkFreeGLBuffers, chunkMeshFreeGL) << "set by initGL";

		dir = std::make_unique<tempWorkDir>("framegltest");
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
	// ImageMagick, where installed, must read the file as the picture it is: its size, and (turned to its
	// bottom-left origin) the colour at the top-left corner.
	void expectImageMagickOpens(const char *file, u32 topLeft) {
		magickView v;
		magickRead(file, 2, 2, &v);
		if (!v.ran) return;
		EXPECT_EQ(v.w, W);
		EXPECT_EQ(v.h, H);
		expectColour(v.at, topLeft, 2, "ImageMagick's top left");
	}
};

TEST_F(FrameGLTest, TerrainUnderTheNoonSkyInTheScreenshot) {
	buildTowerPlain(24);
	character me{};
	me.pos  = {400.5f, 52.f, 420.5f};
	me.rot  = {0, 25, 0};   // toward -z, looking somewhat down at the plain and the towers
	player  = &me;
	gameRunning     = 1;
	connectionState = 2;
	gameTime        = 524288;
	cloudDensityMin = 154;

	// Frames until every chunk in view is meshed (a few per frame within the budget), then until the newest
	// has faded in.
	int frames = 0;
	settleFrames(&frames);
	ASSERT_GT(drawQueueLen, 0u);
	const picture f = shotFrame(W, H);
	EXPECT_EQ(queueScreenshot, 0);
	ASSERT_EQ(f.w, W);

	const std::vector<u8> file = readBytes("screenshot.tga");
	ASSERT_EQ(file.size(), 18u + 3u * W * H);
	const u8 header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, W & 0xFF, W >> 8, H & 0xFF, H >> 8, 24, 0};
	for (int i = 0; i < 18; i++) EXPECT_EQ(file[i], header[i]) << "header byte " << i;
	const u32 sky = 132 | 166 << 8 | 255 << 16;
	expectColour(f.at(5, 3), sky, 1, "sky at the top left");
	expectColour(f.at(W - 5, 3), sky, 1, "sky at the top right");
	// The plain right below the view's centre: the grass top (tile 0) at full light at noon.
	const u32 grassTop = tileColour(0) & 0xFFFFFF;
	expectColour(f.at(W / 2, H - 5), grassTop, 2, "grass at the bottom centre");
	expectColour(f.at(10, H - 5), grassTop, 2, "grass at the bottom left");
	// Somewhere in the middle band the terrain meets the sky; neither colour fills the whole column.
	int skyRows = 0, grassRows = 0;
	for (int y = 0; y < H; y++) {
		const u32 p = f.at(W / 2, y);
		skyRows += same(p, sky, 2);
		grassRows += same(p, grassTop, 2);
	}
	EXPECT_GT(skyRows, H / 10);
	EXPECT_GT(grassRows, H / 10);
	printf("frames until meshed: %d, chunks drawn: %u\n", frames, drawQueueLen);
	expectImageMagickOpens("screenshot.tga", sky);
}

TEST_F(FrameGLTest, MenuBackgroundWithTheLogo) {
	gameRunning = 0;
	logoMesh    = textMeshNew(8);
	ASSERT_NE(logoMesh, nullptr);
	logoMesh->tex = tSkyvara;
	// The interface projection of window pixels, as the interface's resize sets it.
	memset(matOrthoProj, 0, sizeof matOrthoProj);
	matOrthoProj[0]  = 2.f / W;
	matOrthoProj[5]  = -2.f / H;
	matOrthoProj[10] = -2.f / 17.f;
	matOrthoProj[12] = -1;
	matOrthoProj[13] = 1;
	matOrthoProj[14] = -15.f / 17.f;
	matOrthoProj[15] = 1;
	const picture f  = shotFrame(W, H);
	ASSERT_EQ(f.w, W);
	const skyColour bg = menuBackgroundAt(0, skyBrightness);
	const u32 back     = bg.r | bg.g << 8 | bg.b << 16;
	expectColour(f.at(2, 2), back, 1, "background");
	// The logo: a square of half the shorter side centred 128 pixels left of the window's centre, in the
	// logo's colour times (254, 255, 255).
	expectColour(f.at(W / 2 - 128, H / 2), 0x2040C0, 2, "logo");
	expectColour(f.at(W / 2 - 128 + H / 4 + 3, H / 2), back, 1, "right of the logo");
	expectImageMagickOpens("screenshot.tga", back);
	textMeshFree(logoMesh);
	logoMesh = nullptr;
}

}   // namespace
