// The server's main loop: the timers of one pass as a function of an injected clock and injected steps,
// so the schedule can be checked without a world or sockets; and the loop that runs it until quit.
#pragma once
#include <cstdint>

// Set by the first signal, the quit native, a singleplayer goodbye and the loop's own rules; the loop is
// left at the top of the next pass. A single byte, so the signal handler's store is atomic.
extern volatile uint8_t quit;

// What one pass does and asks, in its order. Every member must be set.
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

// One pass at monotonic time now (milliseconds). Returns true when the pass asks to quit (profiling runs
// make one pass; a singleplayer server alone for more than a second).
bool mainLoopPass(mainLoopState *m, const mainLoopSteps &steps, uint64_t now);

// Runs passes with the monotonic clock, sleeping between them, until quit is set.
void mainLoopRun(mainLoopState *m, const mainLoopSteps &steps);
