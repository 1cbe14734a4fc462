// The 23 game natives both programs register into their root closure right after the core natives, before
// the game library script: item-type setters, the tick length, the weather, the vector routines, explosions,
// item drops and the two profiler reports.
#pragma once
#include "common/game/item.h"
#include "common/game/util.h"
#include "common/game/vec.h"

struct lClosure;
struct mesh;

// The program a root is built for: the server's it-mesh only clears, items having no meshes there.
enum gameProgram { GAME_CLIENT, GAME_SERVER };

// What the shared natives reach in each program's own modules, set at start-up. Each hook is optional:
// null does what is said.
struct gameNativeServicesT {
	// explode: the explosion at pos (on the client its local effect, on the server the blast). Set by
	// each program's start-up; null does nothing.
	void (*explode)(vec pos, float strength, int style);
	// item-drop-new: a new item drop of itm at pos (the client asks the server with "itemDropNew", the
	// server makes it). Each program's start-up sets it; null does nothing.
	void (*itemDropNewP)(vec pos, item itm);
	// Server only: sends the weather to every client (weatherSendUpdate(-1)) after wind-velocity,
	// cloud-thresh! or rain-set changed it. The server's start-up sets it; null (the client) sends nothing.
	void (*weatherBroadcast)();
	// Client only: the mesh pool as scripts index it (0 is "no mesh"), set when the models are built.
	// While meshAt is null, it-mesh clears the mesh.
	mesh *(*meshAt)(int index);
	int (*meshIndex)(const mesh *m);
};
extern gameNativeServicesT gameNativeServices;

// Makes lispCommonRoot fill every new root with the natives for the program and the game library script
// (lispCommonRootGame). Call before lispCommonRoot.
void gameNativesInstall(gameProgram program);
// Registers the 23 natives into root in their fixed order.
void gameNativesAdd(lClosure *root, gameProgram program);

// The vector-routine selector that asm-switch! stores for a request: 0 (detect) stays; a form the
// processor lacks falls back to the best one it has (AVX 3, SSE 2, plain 1); above 3 counts as 3.
int gameNativesAsmFit(int want, bool hasSSE, bool hasAVX);
// mst! accepts 1 to 1000 ms per tick: 0 would stop the clock and larger values overflow the tick sums.
constexpr i32 GAME_MS_PER_TICK_MAX = 1000;
