// Whole frames for the tests on a real context: the renderer's start-up with the embedded art and its
// release, the frames that let every chunk in view be meshed and faded in, and the game's own screenshot
// read back top row first, saved as a PNG into SHOT_DIR (or SKYVARA_SHOT_DIR) for a person to judge and
// compared pixel by pixel.
#pragma once

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/game/world.h"
#include "client/render/asset.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/render/mesh.h"
#include "client/render/shader.h"
#include "client/render/shadow.h"
#include "client/render/texture.h"
#include "client/render/worlddraw.h"
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "embedded/gfx.h"
#include "tests/support/process.h"

#ifndef SHOT_DIR
#define SHOT_DIR "."
#endif

// The renderer's part of the client's start-up for a w x h window: GL state, the embedded art, textures,
// programs, meshes, the sun, the shadow decals, the block types and an empty world store.
inline void glFrameStart(SDL_Window *window, int w, int h, float distance) {
	screenWidth = w, screenHeight = h;
	screenRefreshRate = 0;
	setRenderDistance(distance);
	initGL();
	renderWindow = window;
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
	initSky();
	shadowInit();
	blockTypeInit();
}

// Releases what glFrameStart made.
inline void glFrameStop() {
	renderWindow = nullptr;
	meshShadow   = nullptr;
	meshFreeAll();
	textureFreeAll();
	shaderFreeAll();
	assetSetFiles(nullptr, 0);
}

// A grass meadow at y 40 over chungus (1, 0, 1) with a few stone blocks to stand beside.
inline void buildMeadow() {
	chungus *c     = chungusNew(1, 0, 1);
	world[1][0][1] = c;
	c->requestTime = 0;
	for (int x = 256; x < 512; x++)
		for (int z = 256; z < 512; z++) {
			for (int y = 34; y < 40; y++) worldSetB(x, y, z, BLOCK_DIRT);
			worldSetB(x, 40, z, BLOCK_GRASS);
		}
	for (int x = 392; x < 396; x++)
		for (int y = 41; y < 44; y++) worldSetB(x, y, 392, BLOCK_STONE);
}

struct picture {
	int w = 0, h = 0;
	std::vector<u8> rgb;   // top row first
	u32 at(int x, int y) const {
		const size_t o = ((size_t)y * w + x) * 3;
		return rgb[o] | rgb[o + 1] << 8 | rgb[o + 2] << 16;
	}
};

// "screenshot.tga" of a w x h window; an empty picture (and a failure) when its size is wrong.
inline picture readShot(int w, int h) {
	const std::vector<u8> f = readBytes("screenshot.tga");
	picture p;
	const size_t want = 18u + 3u * (size_t)w * h;
	EXPECT_EQ(f.size(), want);
	if (f.size() != want) return p;
	p.w = w, p.h = h;
	p.rgb.resize((size_t)w * h * 3);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) {
			const size_t s = 18 + ((size_t)(h - 1 - y) * w + x) * 3, d = ((size_t)y * w + x) * 3;
			p.rgb[d] = f[s + 2], p.rgb[d + 1] = f[s + 1], p.rgb[d + 2] = f[s];
		}
	return p;
}

// The next frame, as the screenshot it writes.
inline picture shotFrame(int w, int h) {
	queueScreenshot = 1;
	renderFrame();
	return readShot(w, h);
}

inline void savePng(const picture &p, const char *name) {
	const char *dir        = getenv("SKYVARA_SHOT_DIR");
	const std::string path = std::string(dir ? dir : SHOT_DIR) + "/" + name;
	std::vector<u8> rgba((size_t)p.w * p.h * 4);
	for (size_t i = 0; i < (size_t)p.w * p.h; i++) {
		memcpy(&rgba[i * 4], &p.rgb[i * 3], 3);
		rgba[i * 4 + 3] = 255;
	}
	EXPECT_EQ(lodepng_encode32_file(path.c_str(), rgba.data(), (unsigned)p.w, (unsigned)p.h), 0u) << path;
	printf("picture: %s\n", path.c_str());
}

inline int channel(u32 c, int i) { return (int)((c >> (8 * i)) & 0xff); }
inline bool same(u32 a, u32 b) {
	for (int i = 0; i < 3; i++)
		if (abs(channel(a, i) - channel(b, i)) > 3) return false;
	return true;
}
// Pixels of the box [x0, x1) x [y0, y1) that differ between the pictures.
inline int changed(const picture &a, const picture &b, int x0, int y0, int x1, int y1) {
	int n = 0;
	for (int y = y0; y < y1; y++)
		for (int x = x0; x < x1; x++) n += !same(a.at(x, y), b.at(x, y));
	return n;
}

// Frames until every chunk in view is meshed and faded in (and every cloud part has been made).
inline void settleFrames() {
	for (int f = 0; f < 3000; f++) {
		renderFrame();
		bool dirty = false;
		for (u32 i = 0; i < drawQueueLen; i++) dirty |= (((chunk *)drawQueue[i].target)->flags & CHUNK_F_DIRTY) != 0;
		if (!dirty && drawQueueLen) break;
	}
	ASSERT_GT(drawQueueLen, 0u);
	for (int i = 0; i < 64; i++) renderFrame();
}
