// Clouds: the colour tables, the per-chungus generation of a part into the shared scratch, and the pass that
// uploads the current part and draws all of them.
#include "client/render/cloud.h"

#include <algorithm>
#include <cmath>

#include "client/game/player.h"
#include "client/game/world.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/render/gl.h"
#include "client/render/matrix.h"
#include "client/render/shader.h"
#include "common/game/character.h"
#include "common/game/noise.h"
#include "common/game/profiler.h"
#include "common/game/weather.h"

u32 cloudCT[128], cloudCB[128];
cloudPoint cloudData[CLOUD_POINT_MAX];
cloudPart parts[CLOUD_PARTS];
u32 cloudFrame = 0;

// What the tables were last built for; a brightness above 1 forces the first build.
static float lastBrightness    = 100.f;
static u8 lastCloudDensityMin = 170;

void cloudsReset() {
	for (cloudPart &p : parts) p = cloudPart{CLOUD_POINT_MAX, 0, 0, 0, {0, 0, 0}};
	cloudFrame          = 0;
	lastBrightness      = 100.f;
	lastCloudDensityMin = 170;
}

void cloudsInitGfx() {
	for (cloudPart &p : parts) {
		p.start  = CLOUD_POINT_MAX;
		p.origin[0] = p.origin[1] = p.origin[2] = 0.f;
		gl.GenVertexArrays(1, &p.vao);
		gl.GenBuffers(1, &p.vbo);
		gl.BindVertexArray(p.vao);
		gl.BindBuffer(GL_ARRAY_BUFFER, p.vbo);
		gl.EnableVertexAttribArray(0);
		gl.EnableVertexAttribArray(2);
	}
	cloudsCalcColors();
}

// One colour byte: a product with the brightness, truncated; kept to a byte so that entries for densities
// below the threshold (never drawn, but computed) cannot spill into the neighbouring channel.
static u32 cloudChannel(int v, float b) {
	const int c = (int)((float)v * b);
	return (u32)(c < 0 ? 0 : c > 255 ? 255 : c);
}

void cloudsCalcColors() {
	const float b = skyBrightness;
	const u8 m    = cloudDensityMin;
	if (fabsf(lastBrightness - b) < 0.01f && m == lastCloudDensityMin) return;
	lastBrightness      = b;
	lastCloudDensityMin = m;
	for (int d = 128; d < 256; d++) {
		const int tRG = std::min(255, m + (256 - d) / 2 + 30);
		const int tB  = std::min(255, m + (256 - d) / 4 + 8);
		const int bRG = m + 248 - d;
		const int bB  = m + (256 - d) / 2 - 24;
		cloudCT[d - 128] = cloudChannel(tRG, b) | cloudChannel(tRG, b) << 8 | cloudChannel(tB, b) << 16;
		cloudCB[d - 128] = cloudChannel(bRG, b) | cloudChannel(bRG, b) << 8 | cloudChannel(bB, b) << 16;
	}
}

int cloudsPartOf(int X, int Y, int Z) {
	if (Y & 1) return -1;
	return (X & 3) | (Y & 4) | ((Z & 3) << 3);
}

namespace {
// What every texel of one chungus's share needs, computed once per call.
struct cloudSweep {
	cloudPart *part;
	int X, Y, Z;
	int ox, oz;          // the cloud offset's integer part
	int px, py, pz;      // the player's block
	bool above;          // the player is above the layer: the top point is drawn last
	int ybase;
	i64 dy2;
	u8 m;
	bool full = false;   // the scratch has no room for another pair: the part stops filling
};
}   // namespace

// Density below 128 (a threshold under 128 arrives only between a weather message and the next weather
// step) takes the palest colours.
static int cloudColourIndex(int d) { return d >= 128 ? d - 128 : 0; }

static void cloudTexel(cloudSweep &s, int x, int z) {
	const int d = cloudTex[(x - s.ox) & 255][(z - s.oz) & 255];
	if (d < s.m) return;
	const int wx = 256 * s.X + x, wz = 256 * s.Z + z;
	const i64 ddx = wx - s.px, ddz = wz - s.pz;
	const float D = (float)(ddx * ddx + s.dy2 + ddz * ddz);
	if (D > cloudMaxD) return;
	int a = d;
	if (D > cloudMinD) a = (int)(((cloudMinD - D) / cloudFadeD + 1.f) * (float)d);
	const float h = (float)(d - s.m) / 18.f;
	// Clouds never appear inside terrain.
	const int yEnd = (int)floorf((float)s.ybase + h) + 1;
	for (int y = (int)floorf((float)s.ybase - h); y < yEnd; y += 2)
		if (worldGetB(wx, y, wz)) return;
	const u32 n = s.part->start;
	if (n < 2) {
		s.full = true;
		return;
	}
	const int ci = cloudColourIndex(d);
	const u32 alpha = (u32)(a < 0 ? 0 : a > 255 ? 255 : a) << 24;
	const cloudPoint top    = {(float)wx, (float)s.ybase + (float)(d - s.m) / 9.f, (float)wz, cloudCT[ci] | alpha};
	const cloudPoint bottom = {(float)wx, (float)s.ybase - h, (float)wz, cloudCB[ci] | alpha};
	// The higher index is drawn later: the side facing the player goes over the other.
	cloudData[n - 1] = s.above ? top : bottom;
	cloudData[n - 2] = s.above ? bottom : top;
	s.part->start    = n - 2;
}

void cloudsDraw(int X, int Y, int Z) {
	static const u32 pi = profGetIndex("cloudsDraw");
	if (!player) return;
	profStart(pi);
	cloudSweep s;
	s.part = &parts[cloudFrame & 31];
	s.X = X, s.Y = Y, s.Z = Z;
	s.part->origin[0] = floorf(cloudOff.x);
	s.part->origin[1] = floorf(cloudOff.y);
	s.part->origin[2] = floorf(cloudOff.z);
	s.ox = (int)cloudOff.x, s.oz = (int)cloudOff.z;
	s.px = (int)player->pos.x, s.py = (int)player->pos.y, s.pz = (int)player->pos.z;
	s.ybase = 256 * Y + 32;
	s.above = player->pos.y > (float)s.ybase;
	s.dy2   = (i64)(256 * Y - s.py) * (256 * Y - s.py);
	s.m     = cloudDensityMin;
	const int lx = s.px - 256 * X, lz = s.pz - 256 * Z;
	const int xUp = std::max(lx, 0), xDown = std::min(lx - 1, 255);
	const int zUp = std::max(lz, 0), zDown = std::min(lz - 1, 255);
	// Four quadrants around the player's column, each sweeping away from it: farther texels come later.
	for (int x = xUp; x <= 255 && !s.full; x++)
		for (int z = zUp; z <= 255 && !s.full; z++) cloudTexel(s, x, z);
	for (int x = xDown; x >= 0 && !s.full; x--)
		for (int z = zUp; z <= 255 && !s.full; z++) cloudTexel(s, x, z);
	for (int x = xUp; x <= 255 && !s.full; x++)
		for (int z = zDown; z >= 0 && !s.full; z--) cloudTexel(s, x, z);
	for (int x = xDown; x >= 0 && !s.full; x--)
		for (int z = zDown; z >= 0 && !s.full; z--) cloudTexel(s, x, z);
	profStop(pi);
}

void cloudsWalk(vec p) {
	const int cx = (int)p.x >> 8, cy = (int)p.y >> 8, cz = (int)p.z >> 8;
	const int n  = (int)ceilf(renderDistance / 256.f) + 1;
	const int part = (int)(cloudFrame & 31);
	for (int X = cx - n; X < cx + n; X++)
		for (int Y = cy - n; Y < cy + n; Y++)
			for (int Z = cz - n; Z < cz + n; Z++)
				if (cloudsPartOf(X, Y, Z) == part) cloudsDraw(X, Y, Z);
}

void cloudsRender() {
	const u32 u = cloudFrame & 31;
	cloudFrame  = (cloudFrame + 1) & 31;
	shaderBind(sCloud);
	shaderSizeMul(sCloud, player ? player->aimFade * player->zoom + 1.f : 1.f);
	float pv[16];
	matMul(pv, matView, matProjection);
	for (u32 i = 0; i < CLOUD_PARTS; i++) {
		cloudPart &p = parts[i];
		float t[16];
		matIdentity(t);
		// Between regenerations a part keeps drifting with the offset.
		t[12] = cloudOff.x - p.origin[0];
		t[13] = cloudOff.y - p.origin[1];
		t[14] = cloudOff.z - p.origin[2];
		matMul(matMVP, t, pv);
		shaderMatrix(sCloud);
		gl.BindVertexArray(p.vao);
		const u32 k = CLOUD_POINT_MAX - p.start;
		if (i == u) {
			gl.BindBuffer(GL_ARRAY_BUFFER, p.vbo);
			const GLsizeiptr bytes = (GLsizeiptr)k * sizeof(cloudPoint);
			if (!gfxUseSubData || p.vboSize < k) {
				gl.BufferData(GL_ARRAY_BUFFER, bytes, &cloudData[p.start], GL_DYNAMIC_DRAW);
				p.vboSize = k;
			} else {
				gl.BufferSubData(GL_ARRAY_BUFFER, 0, bytes, &cloudData[p.start]);
			}
			gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(cloudPoint), (void *)0);
			gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(cloudPoint), (void *)12);
		}
		if (k) gl.DrawArrays(GL_POINTS, 0, (GLsizei)k);
	}
	parts[cloudFrame & 31].start = CLOUD_POINT_MAX;
}
