// A generated surface on a real OpenGL context (Xvfb with Mesa's software rasteriser): a chungus made by the
// server's world generation (dumped by skyvara-chunkdump, since the two world stores cannot share a program)
// fills the client world store, is meshed and drawn with the embedded art under the noon sky, and the
// "screenshot.tga" it gives shows sky above and terrain below, and opens in ImageMagick when present.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/game/player.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "common/game/weather.h"
#include "client/game/world.h"
#include "client/render/asset.h"
#include "client/render/chunkmesh.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/render/mesh.h"
#include "client/render/shader.h"
#include "client/render/texture.h"
#include "client/render/worlddraw.h"
#include "common/game/block.h"
#include "common/game/character.h"
#include "embedded/gfx.h"
#include "tests/support/process.h"

namespace {

constexpr int W = 320, H = 240;

u32 get16(const std::vector<u8> &f, size_t o) { return f[o] | f[o + 1] << 8; }

struct Dump {
	int cx = 0, cy = 0, cz = 0;
	int centreTop = -1;   // world y of the top block of the chungus's centre column
	u32 chunks    = 0;
};

// Enters the dumped chungus into the client store as the message handler would: every chunk copied in and
// marked for meshing, the chungus marked loaded (no request outstanding).
::testing::AssertionResult loadDump(const std::vector<u8> &f, Dump *d) {
	if (f.size() < 18 || memcmp(f.data(), "SKCD", 4) != 0 || get16(f, 4) != 1)
		return ::testing::AssertionFailure() << "not a chunk dump of version 1 (" << f.size() << " bytes)";
	d->cx = (int)get16(f, 6), d->cy = (int)get16(f, 8), d->cz = (int)get16(f, 10);
	d->centreTop = get16(f, 12) == 0xFFFF ? -1 : (int)get16(f, 12);
	d->chunks    = get16(f, 14) | get16(f, 16) << 16;
	if (f.size() != 18 + (size_t)d->chunks * 4102)
		return ::testing::AssertionFailure() << d->chunks << " chunks do not fill " << f.size() << " bytes";
	chungus *c = chungusNew((u8)d->cx, (u8)d->cy, (u8)d->cz);
	if (!c) return ::testing::AssertionFailure() << "no chungus";
	world[d->cx][d->cy][d->cz] = c;
	c->requestTime             = 0;
	for (u32 i = 0; i < d->chunks; i++) {
		const size_t o = 18 + (size_t)i * 4102;
		const u32 x = get16(f, o), y = get16(f, o + 2), z = get16(f, o + 4);
		if (((x | y | z) & 15) || (x >> 8) != (u32)d->cx || (y >> 8) != (u32)d->cy || (z >> 8) != (u32)d->cz)
			return ::testing::AssertionFailure() << "chunk " << x << "," << y << "," << z << " outside the chungus";
		chunk *&slot = c->chunks[(x >> 4) & 15][(y >> 4) & 15][(z >> 4) & 15];
		if (slot) return ::testing::AssertionFailure() << "chunk " << x << "," << y << "," << z << " twice";
		slot = chunkNew((u16)x, (u16)y, (u16)z);
		if (!slot) return ::testing::AssertionFailure() << "chunk pool exhausted";
		memcpy(&slot->blocks[0][0][0], &f[o + 6], 4096);
		slot->flags |= CHUNK_F_DIRTY;
	}
	return ::testing::AssertionSuccess();
}

// Pixel (x, y) of a TGA file with y counted from the top, as r | g << 8 | b << 16.
u32 tgaPixel(const std::vector<u8> &f, int x, int y) {
	const size_t o = 18 + ((size_t)(H - 1 - y) * W + x) * 3;
	return f[o + 2] | f[o + 1] << 8 | f[o] << 16;
}

int channelDistance(u32 a, u32 b) {
	int m = 0;
	for (int c = 0; c < 3; c++) m = std::max(m, abs((int)((a >> (8 * c)) & 0xFF) - (int)((b >> (8 * c)) & 0xFF)));
	return m;
}

class GeneratedWorldGLTest : public testing::Test {
  protected:
	SDL_Window *window    = nullptr;
	SDL_GLContext context = nullptr;
	std::unique_ptr<tempWorkDir> dir;   // the working directory: the screenshots go there

	void SetUp() override {
		ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
		SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
		window = SDL_CreateWindow("generated world test", 0, 0, W, H, SDL_WINDOW_OPENGL);
		ASSERT_NE(window, nullptr) << SDL_GetError();
		context = SDL_GL_CreateContext(window);
		ASSERT_NE(context, nullptr) << SDL_GetError();

		screenWidth = W, screenHeight = H;
		screenRefreshRate = 0;   // as SDL reports under Xvfb
		setRenderDistance(384);
		initGL();
		renderWindow = window;
		assetSetFiles(gfx_files, gfx_file_count);
		textureFreeAll();
		textureInit();
		ASSERT_NE(tBlocksArr, nullptr);
		shaderInit();
		meshReset();
		sunMesh = nullptr;
		tSun    = nullptr;
		initSky();
		frameReset();
		worldInit();
		blockTypeInit();

		dir = std::make_unique<tempWorkDir>("generatedgltest");
		ASSERT_TRUE(dir->entered());
	}
	void TearDown() override {
		if (dir) {
			dir->keep = getenv("SKYVARA_KEEP_SCREENSHOT") != nullptr;
			EXPECT_TRUE(dir->leave());
			if (dir->keep) printf("pictures kept in %s\n", dir->path.c_str());
		}
		renderWindow    = nullptr;
		player          = nullptr;
		gameRunning     = 0;
		connectionState = 0;
		meshFreeAll();
		textureFreeAll();
		shaderFreeAll();
		assetSetFiles(nullptr, 0);
		if (context) SDL_GL_DeleteContext(context);
		if (window) SDL_DestroyWindow(window);
		SDL_Quit();
	}
};

TEST_F(GeneratedWorldGLTest, GeneratedSurfaceUnderTheNoonSky) {
	Dump d;
	ASSERT_TRUE(loadDump(readBytes(SKYVARA_CHUNKDUMP_FILE), &d));
	ASSERT_GT(d.chunks, 100u) << "a surface chungus";
	ASSERT_GE(d.centreTop, d.cy * 256) << "the centre column has ground";
	// The server's generation and the client store agree on where the centre column's top lies.
	const int ox = d.cx * 256, oz = d.cz * 256;
	EXPECT_NE(worldGetB(ox + 128, d.centreTop, oz + 128), 0);
	EXPECT_EQ(worldGetB(ox + 128, d.centreTop + 1, oz + 128), 0);

	// Above the highest block of the chungus, so that no ray above the horizon can meet terrain; near its +z
	// edge, looking across it toward -z and well down, so that the lower half of the view meets the ground.
	int highest = d.centreTop;
	for (int x = ox; x < ox + 256; x++)
		for (int z = oz; z < oz + 256; z++)
			for (int y = d.cy * 256 + 255; y > highest; y--)
				if (worldGetB(x, y, z)) {
					highest = y;
					break;
				}
	character me{};
	me.pos = {ox + 128.5f, highest + 3.5f, oz + 232.5f};
	me.rot = {0, 35, 0};
	player          = &me;
	gameRunning     = 1;
	connectionState = 2;
	gameTime        = 524288;   // noon
	cloudDensityMin = 154;

	int frames = 0;
	for (; frames < 3000; frames++) {
		renderFrame();
		bool dirty = false;
		for (u32 i = 0; i < drawQueueLen; i++) dirty |= (((chunk *)drawQueue[i].target)->flags & CHUNK_F_DIRTY) != 0;
		if (!dirty && drawQueueLen) break;
	}
	ASSERT_GT(drawQueueLen, 100u);
	for (int i = 0; i < 50; i++) renderFrame();   // the newest chunks fade in over 48 frames
	queueScreenshot = 1;
	renderFrame();
	EXPECT_EQ(queueScreenshot, 0);
	printf("camera at y %.1f over ground at %d, frames until meshed: %d, chunks drawn: %u\n", me.pos.y,
	       d.centreTop, frames, drawQueueLen);

	const std::vector<u8> f = readBytes("screenshot.tga");
	ASSERT_EQ(f.size(), 18u + 3u * W * H);
	const u32 sky = 132 | 166 << 8 | 255 << 16;
	for (const int x : {3, W / 4, W / 2, 3 * W / 4, W - 4})
		for (const int y : {2, H / 10}) EXPECT_LE(channelDistance(tgaPixel(f, x, y), sky), 1) << "sky at " << x << "," << y;
	// The lower half is ground: textured (several colours), neither sky nor black.
	std::set<u32> seen;
	for (int y = H / 2; y < H; y += 12)
		for (int x = 4; x < W; x += 26) {
			const u32 p = tgaPixel(f, x, y);
			EXPECT_GT(channelDistance(p, sky), 24) << "terrain at " << x << "," << y << std::hex << " is " << p;
			EXPECT_GT(channelDistance(p, 0), 24) << "terrain at " << x << "," << y << std::hex << " is " << p;
			seen.insert(p);
		}
	EXPECT_GE(seen.size(), 8u) << "a textured ground";

	if (system("command -v convert >/dev/null 2>&1") != 0) return;
	ASSERT_EQ(system("convert -auto-orient screenshot.tga x.png 2>&1"), 0);
	ASSERT_EQ(system("convert x.png -format '%w %h %[fx:int(255*p{3,2}.r)] %[fx:int(255*p{3,2}.g)] "
	                 "%[fx:int(255*p{3,2}.b)]' info: > seen.txt"),
	          0);
	const std::vector<u8> s = readBytes("seen.txt");
	int w = 0, h = 0, r = 0, g = 0, b = 0;
	ASSERT_EQ(sscanf(std::string(s.begin(), s.end()).c_str(), "%d %d %d %d %d", &w, &h, &r, &g, &b), 5);
	EXPECT_EQ(w, W);
	EXPECT_EQ(h, H);
	EXPECT_LE(channelDistance((u32)(r | g << 8 | b << 16), sky), 2) << "ImageMagick's top left is sky";
}

}   // namespace
