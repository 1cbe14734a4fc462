// Clouds: point sprites 32 blocks above every even chungus layer, shaped by the cloud density texture and
// the weather's threshold, kept in 32 parts of which the world walk regenerates one per frame.
#pragma once

#include "common/game/util.h"
#include "common/game/vec.h"

constexpr u32 CLOUD_POINT_MAX = 0x40000;   // points of the scratch; a part's start at this value is empty
constexpr u32 CLOUD_PARTS     = 32;

struct cloudPoint {
	float x, y, z;
	u32 colour;   // bytes R, G, B, A
};
static_assert(sizeof(cloudPoint) == 16);

struct cloudPart {
	u32 start;     // first used point of cloudData; CLOUD_POINT_MAX = empty
	u32 vbo, vao;
	u32 vboSize;   // points the buffer was last allocated for
	float origin[3];   // the floored cloud offset when the part was generated
};

extern u32 cloudCT[128], cloudCB[128];   // top and bottom colours of densities 128..255, alpha byte 0
extern cloudPoint cloudData[CLOUD_POINT_MAX];
extern cloudPart parts[CLOUD_PARTS];
extern u32 cloudFrame;   // the part generated and uploaded in this frame (mod 32)

// The parts emptied, the colour tables forgotten and the frame counter at 0 (GL names are not deleted).
void cloudsReset();
// GL objects of the 32 parts and the first colour tables; once, after the programs exist.
void cloudsInitGfx();
// Rebuilds the colour tables when the sky brightness moved by 0.01 or the threshold changed.
void cloudsCalcColors();
// The part a chungus of the walk belongs to, or -1 when it never holds clouds (odd layers).
int cloudsPartOf(int X, int Y, int Z);
// Generates chungus (X, Y, Z)'s share of part cloudFrame & 31 into the scratch, around the player.
void cloudsDraw(int X, int Y, int Z);
// The world walk's share: every chungus of the walk around p (not clipped to the world) that belongs to
// this frame's part adds its clouds.
void cloudsWalk(vec p);
// The cloud pass: uploads the current part, draws all 32 and advances cloudFrame.
void cloudsRender();
