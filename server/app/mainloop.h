// The server's main loop: the timers of one pass as a function of an injected clock and injected steps,
// so the schedule can be checked without a world or sockets; the deadline it waits for between passes; and
// the loop that runs it until quit.
#pragma once
#include <cstdint>

// Set by the first signal, the quit native, a singleplayer goodbye and the loop's own rules; the loop is
// left at the top of the next pass. A single byte, so the signal handler's store is atomic.
extern volatile uint8_t quit;

// What one pass does and asks, in its order. Every member up to updateWorld must be set. Without wait the
// loop sleeps MAINLOOP_SLEEP_US between passes; without simDueMs the wait knows only the loop's own timers.
struct mainLoopSteps {
	uint32_t (*clientCount)();           // slots in use
	bool (*slotPlaying)(uint32_t slot);  // CS_PLAYING with a character
	bool (*slotSavable)(uint32_t slot);  // playing, with a character and a non-empty name
	uint32_t (*msPerTick)();
	void (*stampTime)(uint64_t now);     // the time chunguses are stamped with when touched
	void (*subscriptions)();             // renew which chunguses each player is subscribed to
	void (*freeOldChungi)();             // unload up to 9 chunguses idle for 30 s
	void (*animalPriorities)(uint32_t slot);
	void (*autosave)();                  // chungus files; it keeps its own 60 s period and runs on its first call
	void (*playerSave)(uint32_t slot);
	void (*handleEvents)();              // the network server's pass
	void (*updateWorld)();               // the simulation step
	void (*generateAhead)() = nullptr;   // a slice of generation: a pending one, else what animals will reach
	uint64_t (*simDueMs)() = nullptr;    // when the simulation step has work next (its tick, its coroutines)
	void (*wait)(uint64_t untilMs) = nullptr;   // waits for the sockets, until untilMs at the latest
};

struct mainLoopState {
	bool profileWG     = false;
	bool singleplayer  = false;
	bool started       = false;  // the first pass has run
	uint64_t subscriptionLast = 0; // the first pass renews the subscriptions
	bool singleplayerArmed    = false;
	uint64_t singleplayerStart = 0;  // the first pass that found nobody, set once
	uint64_t animalLast = 0;       // the first pass's time, then advanced one period per run
	uint32_t animalSlot = 0;
	uint64_t playerSaveLast = 0;   // the first pass saves one player file
	uint32_t playerSaveSlot = 0;
};

constexpr uint64_t MAINLOOP_SUBSCRIPTION_MS = 1000;
constexpr uint64_t MAINLOOP_PLAYER_SAVE_MS  = 2048;
constexpr uint64_t MAINLOOP_SINGLEPLAYER_MS = 1000;
constexpr uint32_t MAINLOOP_SLEEP_US        = 100;
// The longest wait: the timers of other modules that keep their own time without telling (the autosave, the
// keep-alive, idle chunguses, the introduction's time-out) are never later than this, whatever the tick.
constexpr uint64_t MAINLOOP_WAIT_MAX_MS     = 100;
// With no connection at all nobody sees when a tick runs, only that it runs: the simulation's deadline is
// put off by this much (at most 32 ticks, well inside the 64 a call catches up), so an empty server wakes
// about ten times a second, not 250, and still runs every tick. A connection brings back the cadence.
constexpr uint64_t MAINLOOP_EMPTY_BATCH_MS  = 100;

// One pass at monotonic time now (milliseconds). Returns true when the pass asks to quit (profiling runs
// make one pass; a singleplayer server alone for more than a second).
bool mainLoopPass(mainLoopState *m, const mainLoopSteps &steps, uint64_t now);

// After a pass, the time at which the next one has work, for a pass that ended at now: the earliest of the
// subscription timer, the singleplayer check, the animal priorities (while some slot plays), the player-file
// turn and the simulation's simDueMs (put off by MAINLOOP_EMPTY_BATCH_MS while nobody is connected), and at
// most now + MAINLOOP_WAIT_MAX_MS. now when something is due.
uint64_t mainLoopNextDueMs(const mainLoopState *m, const mainLoopSteps &steps, uint64_t now);

// Between passes, at now: steps.wait until mainLoopNextDueMs, or a sleep of MAINLOOP_SLEEP_US without it.
void mainLoopIdle(const mainLoopState *m, const mainLoopSteps &steps, uint64_t now);

// Runs passes with the monotonic clock, idling between them, until quit is set.
void mainLoopRun(mainLoopState *m, const mainLoopSteps &steps);
