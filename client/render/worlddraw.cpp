// World drawing: frustum, chungus walk and requests, chunk queue, sorting, meshing budget and the draw calls.
#include "client/render/worlddraw.h"

#include <algorithm>
#include <cmath>

#include "client/render/chunkmesh.h"
#include "client/render/cloud.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "common/game/weather.h"
#include "client/render/gl.h"
#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/shader.h"
#include "client/render/texture.h"
#include "common/game/character.h"
#include "common/platform/clock.h"

// Each frame's view of the world is gathered into two queues and then drawn. worldDraw derives the
// frustum planes from the camera's matrices, then walks the chunguses in range: a missing or
// overdue one joins loadQueue, one still waiting is passed over, and one whose requestTime is zero
// puts its chunks into drawQueue. Requests go out before drawing, and sorting gives the nearest
// chunks the first claim on meshing. The planes and both queues are globals holding one frame's
// state, so these steps must keep their order.
queueEntry drawQueue[DRAW_QUEUE_MAX];
u32 drawQueueLen = 0;
queueEntry loadQueue[LOAD_QUEUE_MAX];
u32 loadQueueLen = 0;
float frustum[6][4];
u64 frameRelaxedDeadline = 0;
u64 (*renderClockMs)()   = platformMonoMs;
void (*worldDrawSendRequest)(u8 x, u8 y, u8 z) = nullptr;

void extractFrustum(const float m[16]) {
	// plane k = column 3 of the rows + or - row r, per the table of planes.
	static constexpr int row[6]    = {0, 0, 1, 1, 2, 2};
	static constexpr float sign[6] = {-1, 1, 1, -1, -1, 1};
	for (int k = 0; k < 6; k++) {
		// With row vectors, clip x comes from elements 0, 4, 8, 12 and w from 3, 7, 11, 15. A
		// point is in view while -w < x < w, so the right plane is w - x > 0 and the left w + x >
		// 0; y and z follow the same way.
		const int r = row[k];
		const float s = sign[k];
		frustum[k][0] = m[3] + s * m[r];
		frustum[k][1] = m[7] + s * m[4 + r];
		frustum[k][2] = m[11] + s * m[8 + r];
		frustum[k][3] = m[15] + s * m[12 + r];
	}
}

// A cube is rejected only when all eight corners are outside the same plane, so one near a corner
// of the frustum may pass although it is out of view. The bits of i choose the corner: 5 moves x
// and z by size.
bool CubeInFrustum(const vec *o, float size) {
	for (const float *p : frustum) {
		bool inside = false;
		for (int i = 0; i < 8 && !inside; i++) {
			const float x = o->x + ((i & 1) ? size : 0.f);
			const float y = o->y + ((i & 2) ? size : 0.f);
			const float z = o->z + ((i & 4) ? size : 0.f);
			inside        = p[0] * x + p[1] * y + p[2] * z + p[3] > 0.f;
		}
		if (!inside) return false;
	}
	return true;
}

void quicksortQueue(queueEntry *q, int start, int end) {
	if (end <= start) return;
	// A standard sort: never quadratic, never deeply recursive, whatever the input order.
	std::sort(q + start, q + end + 1, [](const queueEntry &a, const queueEntry &b) { return a.dist < b.dist; });
}

// Below the chunk only its lower-facing side can show, above it only the upper. Within its 16
// blocks both can, since faces inside the chunk look either way.
static u32 axisMask(float p, float o, u32 below, u32 above) {
	if (p < o) return below;
	if (p < o + 16.f) return below | above;
	return above;
}

// A camera at (8, 40, -5) and a chunk at the origin give 0x30 for x, 0x04 for y and 0x02 for z, so
// 0x36.
u32 chunkSideMask(vec p, vec o) {
	return axisMask(p.x, o.x, 0x10, 0x20) | axisMask(p.y, o.y, 0x08, 0x04) | axisMask(p.z, o.z, 0x02, 0x01);
}

void worldSideTints(float sunAngleDeg, float w, float out[18]) {
	const float a    = sunAngleDeg * (float)M_PI / 180.f;
	// Side 2 is brightest at angle 0, side 0 at 90 degrees. Brightness 1 at angle 0 gives 0.5,
	// 0.5, 1, 0.3, 0.55, 0.55. Of the first three, a side turned from the sun keeps half the
	// brightness, as its sine is clamped to 0.
	const float t[6] = {
		(std::max(sinf(a), 0.f) + w) / 2.f,
		(std::max(sinf(a - (float)M_PI), 0.f) + w) / 2.f,
		(std::max(sinf(a - 3.f * (float)M_PI / 2.f), 0.f) + w) / 2.f,
		0.3f * w,
		0.55f * w,
		0.55f * w,
	};
	for (int i = 0; i < 6; i++) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = t[i];
}

// sideEnd counts quads up to the end of each side, and a quad is 6 vertices. Ends 4, 4, 10, 12,
// 12, 15 with mask 0x27 give two ranges: first 0, count 60 for sides 0 to 2, and first 72, count
// 18 for side 5.
int chunkDrawRanges(const u16 sideEnd[6], u32 mask, int first[6], int count[6]) {
	int n         = 0;
	bool previous = false;   // the previous side contributed a range
	for (int s = 0; s < 6; s++) {
		if (!(mask & (1u << s))) {
			previous = false;
			continue;
		}
		const int start = s ? sideEnd[s - 1] : 0;
		const int quads = sideEnd[s] - start;
		// An empty side leaves previous alone: it takes up no vertices, so the sides around it
		// still adjoin.
		if (quads <= 0) continue;
		if (previous) {
			count[n - 1] += 6 * quads;
		} else {
			first[n] = 6 * start;
			count[n] = 6 * quads;
			n++;
		}
		previous = true;
	}
	return n;
}

// The fade-in counts calls, not time, so this must run once per chunk and frame: fadeIn 24 becomes
// 23 and gives 1 - 23/48, about 0.52.
float chunkAlpha(chunk *c, float d) {
	float alpha = 1.f;
	if (c->fadeIn > 0) {
		c->fadeIn--;
		alpha = 1.f - c->fadeIn / 48.f;
	}
	if (d > fadeoutStartDistance) alpha *= 1.f + (fadeoutStartDistance - d) / fadeoutDistance;
	return alpha;
}

static float distanceTo(vec p, float x, float y, float z) {
	const float dx = p.x - x, dy = p.y - y, dz = p.z - z;
	return sqrtf(dx * dx + dy * dy + dz * dz);
}

// True when the whole cube lies inside every plane: then so does every smaller cube within it.
static bool cubeWhollyInFrustum(const vec *o, float size) {
	for (const float *p : frustum)
		for (int i = 0; i < 8; i++) {
			const float x = o->x + ((i & 1) ? size : 0.f);
			const float y = o->y + ((i & 2) ? size : 0.f);
			const float z = o->z + ((i & 4) ? size : 0.f);
			if (!(p[0] * x + p[1] * y + p[2] * z + p[3] > 0.f)) return false;
		}
	return true;
}

static void chungusQueueDraws(const chungus *chng, vec p) {
	const vec co       = {chng->x * 256.f, chng->y * 256.f, chng->z * 256.f};
	const bool inside  = cubeWhollyInFrustum(&co, 256.f);
	const float maxSq  = renderDistance * renderDistance;
	for (int i = 0; i < 16; i++) {
		for (int j = 0; j < 16; j++) {
			for (int k = 0; k < 16; k++) {
				chunk *c = chng->chunks[i][j][k];
				if (!c) continue;
				const vec o = {co.x + 16.f * i, co.y + 16.f * j, co.z + 16.f * k};
				// Distance before frustum: the same chunks pass, the cheaper test goes first.
				const float dx = p.x - (o.x + 8.f), dy = p.y - (o.y + 8.f), dz = p.z - (o.z + 8.f);
				const float dSq = dx * dx + dy * dy + dz * dz;
				if (dSq > maxSq * 1.001f) continue;   // clearly too far; the root decides near the edge
				if (!inside && !CubeInFrustum(&o, 16.f)) continue;
				const float d = sqrtf(dSq);
				if (d > renderDistance) continue;
				if (drawQueueLen >= DRAW_QUEUE_MAX) return;   // more chunks than the pool holds: impossible
				drawQueue[drawQueueLen++] = {d, chunkSideMask(p, o), c};
			}
		}
	}
}

static void worldWalk(vec p, u64 now) {
	const int cx = (int)p.x >> 8, cy = (int)p.y >> 8, cz = (int)p.z >> 8;
	// A render distance of 300 gives n = 3, so six cells on each axis before the world's edges cut
	// them.
	const int n  = (int)ceilf(renderDistance / 256.f) + 1;
	for (int X = std::max(cx - n, 0); X < std::min(cx + n, (int)WORLD_SIZE_X); X++) {
		for (int Y = std::max(cy - n, 0); Y < std::min(cy + n, (int)WORLD_SIZE_Y); Y++) {
			for (int Z = std::max(cz - n, 0); Z < std::min(cz + n, (int)WORLD_SIZE_Z); Z++) {
				const float d = distanceTo(p, X * 256.f + 128.f, Y * 256.f + 128.f, Z * 256.f + 128.f);
				// The margin keeps a chungus whose centre is too far but whose corner is near: the
				// half diagonal is about 222 blocks.
				if (!(d < renderDistance + 256.f)) continue;
				const vec o = {X * 256.f, Y * 256.f, Z * 256.f};
				if (!CubeInFrustum(&o, 256.f)) continue;
				chungus *&cell = world[X][Y][Z];
				if (!cell) {
					chungus *c = chungusNew((u8)X, (u8)Y, (u8)Z);
					if (!c) continue;   // pool full: overflow flagged, tried again next frame
					cell           = c;
					c->requestTime = now;
					// With the queue full, requestTime is set all the same, and the request waits
					// for the retry below.
					if (loadQueueLen < LOAD_QUEUE_MAX) loadQueue[loadQueueLen++] = {d, 0, c};
				} else if (cell->requestTime) {
					if (cell->requestTime + 3000 < now) {
						cell->requestTime = now;
						if (loadQueueLen < LOAD_QUEUE_MAX) loadQueue[loadQueueLen++] = {d, 0, cell};
					}
				} else {
					chungusQueueDraws(cell, p);
				}
			}
		}
	}
}

static void worldSendRequests() {
	if (!loadQueueLen) return;
	quicksortQueue(loadQueue, 0, (int)loadQueueLen - 1);
	// Farthest first: the server answers the latest request first, so the nearest is served first.
	for (int i = (int)loadQueueLen - 1; i >= 0; i--) {
		const chungus *c = (const chungus *)loadQueue[i].target;
		if (worldDrawSendRequest) worldDrawSendRequest(c->x, c->y, c->z);
	}
}

static void chunkDraw(const queueEntry &e) {
	chunk *c = (chunk *)e.target;
	if (!c) return;
	if (c->flags & CHUNK_F_DIRTY) {
		// Out of budget, the chunk stays dirty and is drawn with the mesh it already has, if any.
		if (chunksGeneratedThisFrame <= 3 || renderClockMs() <= frameRelaxedDeadline) chunkGenMesh(c);
	}
	// Returning before chunkAlpha keeps the fade-in from running while there is nothing to show.
	if (!c->vao) return;
	shaderAlpha(sBlockMesh, chunkAlpha(c, e.dist));
	shaderTransform(sBlockMesh, c->x - subBlockViewOffset[0], c->y - subBlockViewOffset[1],
	                c->z - subBlockViewOffset[2]);
	gl.BindVertexArray(c->vao);
	u32 quads = 0;
	if (e.sideMask == 0x3f) {
		gl.DrawArrays(GL_TRIANGLES, 0, 6 * c->sideEnd[5]);
		quads = c->sideEnd[5];
	} else {
		int first[6], count[6];
		const int n = chunkDrawRanges(c->sideEnd, e.sideMask, first, count);
		if (n) gl.MultiDrawArrays(GL_TRIANGLES, first, count, n);
		for (int i = 0; i < n; i++) quads += count[i] / 6;
	}
	drawCallCount += 1;
	vboTrisCount += 2 * quads;
}

void worldDraw(character *cam) {
	drawQueueLen = 0;
	loadQueueLen = 0;
	if (connectionState <= 1 || !cam) return;
	gl.Enable(GL_BLEND);
	gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	textureUnbind(GL_TEXTURE_2D);
	textureBind(tBlocksArr);
	float pv[16];
	// The planes need world coordinates, hence the full view matrix. The shader's matrix uses
	// matSubBlockView instead, and chunkDraw subtracts subBlockViewOffset from each chunk's
	// position.
	matMul(pv, matView, matProjection);
	extractFrustum(pv);
	shaderBind(sBlockMesh);
	matMul(matMVP, matSubBlockView, matProjection);
	shaderMatrix(sBlockMesh);
	float tints[18];
	worldSideTints(sunAngle, worldBrightness, tints);
	shaderSideTint(sBlockMesh, tints);
	gl.EnableVertexAttribArray(0);
	gl.EnableVertexAttribArray(1);
	gl.EnableVertexAttribArray(2);

	const u64 now = renderClockMs();
	cloudsWalk(cam->pos);   // an unspawned camera still gets its sky
	if (cam->flags & CHAR_F_UNSPAWNED) return;
	worldWalk(cam->pos, now);
	worldSendRequests();

	quicksortQueue(drawQueue, 0, (int)drawQueueLen - 1);
	if (drawQueueLen == 0) {
		textureUnbind(GL_TEXTURE_2D_ARRAY);
		return;
	}
	// Sorted by distance, the chunks lie scattered over the pool; fetching a few records ahead hides the misses.
	for (u32 i = 0; i < drawQueueLen; i++) {
		if (i + 8 < drawQueueLen) __builtin_prefetch(drawQueue[i + 8].target);
		chunkDraw(drawQueue[i]);
	}
	textureUnbind(GL_TEXTURE_2D_ARRAY);
}
