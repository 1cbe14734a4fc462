// The client's fixed-step simulation: catching the ticks up with the clock once per frame, the held
// controls turned into actions, every simulated thing stepped in a fixed order, and script coroutines
// resumed at most every 100 ms.
#pragma once
#include "common/game/util.h"
#include "common/game/weather.h"
#include "common/game/vec.h"

extern u64 lastTick;    // ms up to which the simulation has run; 0 before the first frame of a game
// The chungus under the player is loaded, or the player is outside the world: the ticks run only then.
extern u8 playerChunkActive;

// The millisecond clock of the simulation: platformMonoMs, replaceable by tests. 64 bits, so no wrap
// ever stops the ticks.
extern u64 (*tickClock)();
inline u64 tickNowMs() { return tickClock(); }

// The screen overlay fade (0xAABBGGRR colours, ms times), drawn by the heads-up display. Events during a
// tick (damage flash, death, the abyss) set overlayColorAnimNew and overlayColorAnimDur; other code may
// leave a request in nextOverlayColorAnimNew/Dur for the next frame.
extern u32 overlayColorAnimSrc, overlayColorAnimDst;
extern u64 overlayColorAnimStart, overlayColorAnimEnd;
extern u32 overlayColorAnimNew, overlayColorAnimDur;
extern u32 nextOverlayColorAnimNew, nextOverlayColorAnimDur;

// Work of modules built on the simulation, called at its place in the tick; a null entry does nothing.
struct tickServicesT {
	void (*primary)();          // the own player's primary action with the held item
	void (*secondary)();
	void (*tertiary)();
	void (*toggleThrowAim)();
	void (*collectorCheck)();   // the script collector's per-tick trigger check
	void (*yieldRun)();         // evaluates "(yield-run)" in the root closure: resumes script coroutines
};
extern tickServicesT tickServices;

// The frame loop's rule, run each frame before worldUpdate with the player's position: inside the world
// the flag follows whether the chungus there is loaded (and keeps its value while no chungus exists);
// outside the world it is set.
void playerChunkActiveUpdate(vec pos);

// Once per frame while a game runs, after input and network and before drawing: runs every tick due
// since lastTick (no limit), or, while the player's chungus is not loaded, holds the clock at the present.
void worldUpdate();
// One tick of the whole simulation.
void worldTick();

// Default tick length and clock, zero counters and overlay, no services, the held inputs untouched.
void tickReset();
