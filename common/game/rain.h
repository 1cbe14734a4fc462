// The rain store both programs step: drop positions and sizes (the renderer's vertex data, uploaded as it
// is), their velocities and size changes, and the last cell each drop was seen in. The position loop has
// a plain, an SSE and an AVX form with bit-identical results.
#pragma once
#include "common/game/util.h"
#include "common/game/vec.h"

struct rainDrop {
	vec pos;
	float size;
};
struct rainDropVel {
	vec vel;
	float sizeChange;
};
static_assert(sizeof(rainDrop) == 16 && sizeof(rainDropVel) == 16);

constexpr u32 RAIN_MAX   = 65535;       // live drops at most
constexpr u32 RAIN_SLOTS = 65536 + 4;   // the spare slots let the vector loops run over whole groups

// 32-byte aligned: the AVX loop loads and stores them aligned. Live drops are 0 .. rainCount - 1.
extern rainDrop glRainDrops[RAIN_SLOTS];
extern rainDropVel rainDrops[RAIN_SLOTS];
extern u64 rainCoords[65536];   // last cell, x | y << 16 | z << 32; 0 for a new drop
extern u32 rainCount;
// Two copies of (windVel.x * 0.025, -0.0005, windVel.z * 0.025, 0): what each tick adds to a drop's
// velocity and size change.
extern float rainVel[8];

void rainReset();   // no drops
// A drop at pos: size 256, velocity (windVel.x, -0.1, windVel.z), size change -0.1. A full store
// overwrites a random live drop instead (one draw, bits 16..31 modulo 65,535) and the count stays.
void rainNew(vec pos);
// Removes drop i: the last live drop (both arrays and its cell) moves into its place.
void rainDel(u32 i);

// rainVel from the current wind.
void rainVelRefresh();
// pos += vel, size += sizeChange, then vel += rainVel, for every live drop. The vector forms may also move
// the few slots just past rainCount; they fall back to the plain form where the processor lacks them.
void rainPosUpdatePlain();
void rainPosUpdateSSE();
void rainPosUpdateAVX();
// rainVelRefresh and the position loop that asmRoutineSelect chooses (1 plain, 2 SSE, 3 AVX).
void rainPosStep();

// What a program's world answers for the cell pass.
struct rainWorld {
	bool expires;   // drops below y 0 or with a negative size are removed first (the client's rule)
	// The chungus of the cell (each coordinate 0..65535) is in memory.
	bool (*loaded)(int x, int y, int z);
	bool (*solid)(int x, int y, int z);
	// Drop at pos hit the solid cell (x, y, z); it is removed right after. Null: no splash.
	void (*splash)(vec pos, int x, int y, int z);
};
// From the last drop to the first: a drop whose cell changed is removed outside 0..65535 or over a
// chungus not in memory, splashes and is removed in a solid cell, and otherwise remembers the cell.
void rainCellPass(const rainWorld &w);
