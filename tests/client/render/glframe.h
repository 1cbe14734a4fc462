// Whole frames for the tests on a real context: the renderer's start-up with the embedded art and its
// release, test worlds, the game library's item types, the frames that let every chunk in view be meshed and
// faded in, and the game's own screenshot read back top row first, saved as a PNG into SHOT_DIR (or
// SKYVARA_SHOT_DIR) for a person to judge and compared pixel by pixel.
#pragma once

#include <gtest/gtest.h>
#include <lodepng.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/game/player.h"
#include "client/game/session.h"
#include "client/game/world.h"
#include "client/render/asset.h"
#include "client/render/blocktiles.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/render/mesh.h"
#include "client/render/shader.h"
#include "client/render/shadow.h"
#include "client/render/textmesh.h"
#include "client/render/texture.h"
#include "client/render/worlddraw.h"
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/gamenatives.h"
#include "common/game/item.h"
#include "common/game/weather.h"
#include "common/script/eval.h"
#include "common/script/reader.h"
#include "common/script/root.h"
#include "common/script/value.h"
#include "embedded/gfx.h"
#include "tests/client/render/glwindow.h"
#include "tests/support/process.h"

#ifndef SHOT_DIR
#define SHOT_DIR "."
#endif

// The renderer's part of the client's start-up for a w x h window: GL state, the art (the embedded files
// unless others are given), textures, programs, meshes, the sun, the shadow decals, the block types and an
// empty world store.
inline void glFrameStart(SDL_Window *window, int w, int h, float distance, const EmbeddedFile *files = gfx_files,
                         unsigned fileCount = gfx_file_count) {
	screenWidth = w, screenHeight = h;
	screenRefreshRate = 0;   // as SDL reports under Xvfb
	setRenderDistance(distance);
	initGL();
	renderWindow = window;
	assetSetFiles(files, fileCount);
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

// Leaves the game a test joined and releases what glFrameStart made.
inline void glFrameStop() {
	player          = nullptr;
	gameRunning     = 0;
	connectionState = 0;
	renderWindow    = nullptr;
	meshShadow   = nullptr;
	meshFreeAll();
	textureFreeAll();
	shaderFreeAll();
	assetSetFiles(nullptr, 0);
}

// The interface's text, cursor and crosshair meshes, as the interface's start-up makes them.
inline testing::AssertionResult glFrameUiMeshesNew() {
	guim          = textMeshNew(65536);
	cursorMesh    = textMeshNew(8);
	crosshairMesh = textMeshNew(16);
	if (!guim || !cursorMesh || !crosshairMesh) return testing::AssertionFailure() << "no interface meshes";
	cursorMesh->tex    = tCursor;
	crosshairMesh->tex = tCrosshair;
	return testing::AssertionSuccess();
}
inline void glFrameUiMeshesFree() {
	textMeshFree(guim);
	textMeshFree(cursorMesh);
	textMeshFree(crosshairMesh);
	guim = cursorMesh = crosshairMesh = nullptr;
}

// The block types' names and face tiles, as the renderer's mesh and icon builders take them.
inline std::array<blockTiles, BLOCK_TYPE_MAX> blockTileRows() {
	std::array<blockTiles, BLOCK_TYPE_MAX> rows{};
	for (u32 i = 0; i < BLOCK_TYPE_MAX; i++) {
		rows[i].name = blocks[i].name;
		memcpy(rows[i].tex, blocks[i].tex, sizeof rows[i].tex);
	}
	return rows;
}

// The script root of the client's start-up: the language, the game natives and the game library.
inline void glFrameLispStart() {
	lInit();
	gameNativesInstall(GAME_CLIENT);
	clRoot = lispCommonRoot();
}
// The item types, defined by the game library's "on-init" handlers as at the client's start-up.
inline void glFrameItemTypesLoad() {
	itemTypeInit();
	for (lVal *forms = lRead("(event-fire \"on-init\")"); lIsPair(forms); forms = lCdr(forms))
		if (lCar(forms)) lEval(clRoot, lCar(forms));
}

inline u16 itemId(const char *name) {
	for (u32 i = 0; i < ITEM_TYPE_MAX; i++)
		if (strcmp(itemTypes[i].name, name) == 0) return (u16)(ITEM_ID_FIRST + i);
	ADD_FAILURE() << "no item type " << name;
	return 0;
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

// A joined game at noon with me standing on the meadow, looking toward -z pitch degrees down.
inline void glFrameStandOnMeadow(character *me, float pitch) {
	buildMeadow();
	*me             = character{};
	me->zoom        = 1.f;
	me->pos         = {400.5f, 41.99f, 400.5f};
	me->rot         = {0, pitch, 0};
	player          = me;
	gameRunning     = 1;
	connectionState = 2;
	gameTime        = 524288;
}

// A grass plain at y 40 over chungus (1, 0, 1), dirt and stone below it down to floor, and a row of stone
// towers standing 8 blocks tall toward -z.
inline void buildTowerPlain(int floor) {
	chungus *c     = chungusNew(1, 0, 1);
	world[1][0][1] = c;
	c->requestTime = 0;
	for (int x = 256; x < 512; x++)
		for (int z = 256; z < 512; z++) {
			for (int y = floor; y < 40; y++) worldSetB(x, y, z, y < 36 ? BLOCK_STONE : BLOCK_DIRT);
			worldSetB(x, 40, z, BLOCK_GRASS);
		}
	for (int t = 0; t < 6; t++)
		for (int x = 300 + 30 * t; x < 306 + 30 * t; x++)
			for (int z = 300; z < 306; z++)
				for (int y = 41; y < 49; y++) worldSetB(x, y, z, BLOCK_STONE);
}

// A chungus dumped by skyvara-chunkdump (the server's generation cannot link beside the client's world store).
struct chunkDump {
	int cx = 0, cy = 0, cz = 0;
	int centreTop = -1;   // world y of the top block of the chungus's centre column
	u32 chunks    = 0;
};
inline u32 chunkDumpGet16(const std::vector<u8> &f, size_t o) { return f[o] | f[o + 1] << 8; }

// Enters the dumped chungus into the client store as the message handler would: every chunk copied in and
// marked for meshing, the chungus marked loaded (no request outstanding).
inline testing::AssertionResult chunkDumpLoad(const std::vector<u8> &f, chunkDump *d) {
	const auto get16 = [&f](size_t o) { return chunkDumpGet16(f, o); };
	if (f.size() < 18 || memcmp(f.data(), "SKCD", 4) != 0 || get16(4) != 1)
		return testing::AssertionFailure() << "not a chunk dump of version 1 (" << f.size() << " bytes)";
	d->cx = (int)get16(6), d->cy = (int)get16(8), d->cz = (int)get16(10);
	d->centreTop = get16(12) == 0xFFFF ? -1 : (int)get16(12);
	d->chunks    = get16(14) | get16(16) << 16;
	if (f.size() != 18 + (size_t)d->chunks * 4102)
		return testing::AssertionFailure() << d->chunks << " chunks do not fill " << f.size() << " bytes";
	chungus *c = chungusNew((u8)d->cx, (u8)d->cy, (u8)d->cz);
	if (!c) return testing::AssertionFailure() << "no chungus";
	world[d->cx][d->cy][d->cz] = c;
	c->requestTime             = 0;
	for (u32 i = 0; i < d->chunks; i++) {
		const size_t o = 18 + (size_t)i * 4102;
		const u32 x = get16(o), y = get16(o + 2), z = get16(o + 4);
		if (((x | y | z) & 15) || (x >> 8) != (u32)d->cx || (y >> 8) != (u32)d->cy || (z >> 8) != (u32)d->cz)
			return testing::AssertionFailure() << "chunk " << x << "," << y << "," << z << " outside the chungus";
		chunk *&slot = c->chunks[(x >> 4) & 15][(y >> 4) & 15][(z >> 4) & 15];
		if (slot) return testing::AssertionFailure() << "chunk " << x << "," << y << "," << z << " twice";
		slot = chunkNew((u16)x, (u16)y, (u16)z);
		if (!slot) return testing::AssertionFailure() << "chunk pool exhausted";
		memcpy(&slot->blocks[0][0][0], &f[o + 6], 4096);
		slot->flags |= CHUNK_F_DIRTY;
	}
	return testing::AssertionSuccess();
}

// The world y of the highest block of the loaded dump's chungus; -1 when it is empty.
inline int chunkDumpHighest(const chunkDump &d) {
	int highest = -1;
	for (int x = d.cx * 256; x < d.cx * 256 + 256; x++)
		for (int z = d.cz * 256; z < d.cz * 256 + 256; z++)
			for (int y = d.cy * 256 + 255; y > highest && y >= d.cy * 256; y--)
				if (worldGetB(x, y, z)) {
					highest = y;
					break;
				}
	return highest;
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

// An empty picture is not saved: reading it has failed already.
inline void savePng(const picture &p, const char *name) {
	if (p.rgb.empty()) return;
	const char *dir = getenv("SKYVARA_SHOT_DIR");
	if (!dir) dir = SHOT_DIR;
	mkdir(dir, 0755);
	const std::string path = std::string(dir) + "/" + name;
	std::vector<u8> rgba((size_t)p.w * p.h * 4);
	for (size_t i = 0; i < (size_t)p.w * p.h; i++) {
		memcpy(&rgba[i * 4], &p.rgb[i * 3], 3);
		rgba[i * 4 + 3] = 255;
	}
	EXPECT_EQ(lodepng_encode32_file(path.c_str(), rgba.data(), (unsigned)p.w, (unsigned)p.h), 0u) << path;
	printf("picture: %s\n", path.c_str());
}

inline int channel(u32 c, int i) { return (int)((c >> (8 * i)) & 0xff); }
// The largest difference of a channel between the colours.
inline int channelDistance(u32 a, u32 b) {
	int m = 0;
	for (int i = 0; i < 3; i++) m = std::max(m, abs(channel(a, i) - channel(b, i)));
	return m;
}
inline bool same(u32 a, u32 b, int tolerance = 3) { return channelDistance(a, b) <= tolerance; }

// Pixels of the box [x0, x1) x [y0, y1) whose colours in the two pictures differ(a, b); none where a picture
// is empty, since reading it has failed already.
template <class Differ> int countDiffering(const picture &a, const picture &b, int x0, int y0, int x1, int y1, Differ differ) {
	if (a.rgb.empty() || b.rgb.empty()) return 0;
	int n = 0;
	for (int y = y0; y < y1; y++)
		for (int x = x0; x < x1; x++) n += differ(a.at(x, y), b.at(x, y)) ? 1 : 0;
	return n;
}
// Pixels of the box that differ between the pictures by more than tolerance in a channel.
inline int changed(const picture &a, const picture &b, int x0, int y0, int x1, int y1, int tolerance = 3) {
	return countDiffering(a, b, x0, y0, x1, y1, [tolerance](u32 p, u32 q) { return !same(p, q, tolerance); });
}

// Frames until every chunk in view is meshed and faded in (and every cloud part has been made); the frames
// it took until meshed into *frames.
inline void settleFrames(int *frames = nullptr) {
	int f = 0;
	for (; f < 3000; f++) {
		renderFrame();
		bool dirty = false;
		for (u32 i = 0; i < drawQueueLen; i++) dirty |= (((chunk *)drawQueue[i].target)->flags & CHUNK_F_DIRTY) != 0;
		if (!dirty && drawQueueLen) break;
	}
	if (frames) *frames = f;
	ASSERT_GT(drawQueueLen, 0u);
	for (int i = 0; i < 64; i++) renderFrame();
}

// How ImageMagick, where it is installed, reads a picture file turned to its top-left origin: its size and
// the colour at (x, y) as r | g << 8 | b << 16. ran stays false where it is not installed.
struct magickView {
	bool ran = false;
	int w = 0, h = 0;
	u32 at = 0;
};
inline void magickRead(const char *file, int x, int y, magickView *v) {
	if (system("command -v convert >/dev/null 2>&1") != 0) return;
	v->ran                 = true;
	const std::string turn = std::string("convert ") + file + " -auto-orient magick.png 2>&1";
	ASSERT_EQ(system(turn.c_str()), 0) << turn;
	const std::string p  = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
	const std::string id = "convert magick.png -format '%w %h %[fx:int(255*" + p + ".r)] %[fx:int(255*" + p +
	                       ".g)] %[fx:int(255*" + p + ".b)]' info: > magick.txt";
	ASSERT_EQ(system(id.c_str()), 0) << id;
	const std::vector<u8> s = readBytes("magick.txt");
	int r = 0, g = 0, b = 0;
	ASSERT_EQ(sscanf(std::string(s.begin(), s.end()).c_str(), "%d %d %d %d %d", &v->w, &v->h, &r, &g, &b), 5);
	v->at = (u32)(r | g << 8 | b << 16);
}
