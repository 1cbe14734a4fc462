// World drawing: walks the chunguses around the camera, asks the server for missing ones, culls chunks by
// frustum and distance, sorts them front to back, meshes dirty ones within the frame's budget and draws them.
#pragma once

#include "client/game/world.h"
#include "common/game/util.h"
#include "common/game/vec.h"

struct character;

struct queueEntry {
	float dist;     // blocks from the camera
	u32 sideMask;   // visible sides (draw queue only), bit i = side i
	void *target;   // a chunk in the draw queue, a chungus in the load queue
};

// Sized to the pools, so neither can overflow: every chunk, and every chungus of the walk ((2n)^3 = 216).
constexpr u32 DRAW_QUEUE_MAX = CHUNK_MAX;
constexpr u32 LOAD_QUEUE_MAX = 512;
extern queueEntry drawQueue[DRAW_QUEUE_MAX];
extern u32 drawQueueLen;
extern queueEntry loadQueue[LOAD_QUEUE_MAX];
extern u32 loadQueueLen;

// Planes right, left, bottom, top, far, near: inside when a*x + b*y + c*z + d > 0 (not normalised).
extern float frustum[6][4];
// The time (ms, renderClockMs) after which only the first four dirty chunks of a frame are meshed.
extern u64 frameRelaxedDeadline;
// The renderer's millisecond clock; tests put their own in.
extern u64 (*renderClockMs)();

// The network client's requestChungus sender, set by the client's start-up. While it is null, requests are
// not sent; the chungus stays requested and is asked for again 3 s later.
extern void (*worldDrawSendRequest)(u8 x, u8 y, u8 z);

void extractFrustum(const float pv[16]);
bool CubeInFrustum(const vec *origin, float size);
// Sorts q[start..end] (inclusive) by ascending dist; equal distances keep no particular order.
void quicksortQueue(queueEntry *q, int start, int end);
// The sides of a chunk at origin o that can face a camera at p.
u32 chunkSideMask(vec p, vec o);
// The six grey side tints (18 floats) for a sun angle in degrees and the world brightness.
void worldSideTints(float sunAngleDeg, float brightness, float out[18]);
// Vertex ranges of the visible sides of a chunk (one per run of consecutive visible sides); returns their count.
int chunkDrawRanges(const u16 sideEnd[6], u32 mask, int first[6], int count[6]);
// Opacity of a chunk at distance d; steps its fade-in.
float chunkAlpha(chunk *c, float d);

void worldDraw(character *cam);
