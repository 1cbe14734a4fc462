// The server's main loop and its timers.
#include "server/app/mainloop.h"

#include "common/game/profiler.h"
#include "common/platform/clock.h"

volatile uint8_t quit = 0;

static void singleplayerRule(mainLoopState *m, const mainLoopSteps &s, uint64_t now, bool *quitNow) {
	if (!m->singleplayer || s.clientCount() != 0) return;
	if (!m->singleplayerArmed) {
		m->singleplayerArmed = true;
		m->singleplayerStart = now;
	}
	if (now > m->singleplayerStart + MAINLOOP_SINGLEPLAYER_MS) *quitNow = true;
}

// A slot that is not playing leaves the timer due, so the next pass tries the next slot.
static void handleAnimalPriorities(mainLoopState *m, const mainLoopSteps &s, uint64_t now) {
	const uint64_t period = (uint64_t)s.msPerTick() * 128;
	if (now < m->animalLast + period) return;
	m->animalSlot = (m->animalSlot + 1) & 31;
	if (m->animalSlot >= s.clientCount() || !s.slotPlaying(m->animalSlot)) return;
	m->animalLast += period;
	s.animalPriorities(m->animalSlot);
}

static void playerSafeSave(mainLoopState *m, const mainLoopSteps &s, uint64_t now, bool first) {
	if (!first && now < m->playerSaveLast + MAINLOOP_PLAYER_SAVE_MS) return;
	m->playerSaveLast = now;
	const uint32_t count = s.clientCount();
	if (++m->playerSaveSlot >= count) m->playerSaveSlot = 0;
	if (m->playerSaveSlot < count && s.slotSavable(m->playerSaveSlot)) s.playerSave(m->playerSaveSlot);
}

// Runs one step under the profiler entry of its name, so that the report tells which part of a pass is slow.
template <class F> static void profiled(const char *name, u32 *index, F &&step) {
	if (*index == 0) *index = profGetIndex(name);
	profStart(*index);
	step();
	profStop(*index);
}

bool mainLoopPass(mainLoopState *m, const mainLoopSteps &s, uint64_t now) {
	static u32 profSub, profFree, profAnimal, profAutosave, profPlayerSave, profEvents, profWorld, profAhead;
	bool quitNow = false;
	// Timers that start at zero are due on the first pass whatever the clock's origin.
	const bool first = !m->started;
	if (first) {
		m->started    = true;
		m->animalLast = now;
	}
	if (m->profileWG) quitNow = true;
	singleplayerRule(m, s, now, &quitNow);
	s.stampTime(now);
	if (first || now >= m->subscriptionLast + MAINLOOP_SUBSCRIPTION_MS) {
		m->subscriptionLast = now;
		profiled("chungusUnsubFarChungi", &profSub, s.subscriptions);
	}
	profiled("chungusFreeOldChungi", &profFree, s.freeOldChungi);
	profiled("handleAnimalPriorities", &profAnimal, [&] { handleAnimalPriorities(m, s, now); });
	profiled("bigchungusSafeSave", &profAutosave, s.autosave);
	profiled("playerSafeSave", &profPlayerSave, [&] { playerSafeSave(m, s, now, first); });
	profiled("serverHandleEvents", &profEvents, s.handleEvents);
	profiled("updateWorld", &profWorld, s.updateWorld);
	if (s.generateAhead) profiled("animalGenerateAhead", &profAhead, s.generateAhead);
	profiled("serverHandleEvents", &profEvents, s.handleEvents);
	return quitNow;
}

static void earliest(uint64_t *due, uint64_t t) {
	if (t < *due) *due = t;
}

// The same rules as the pass's timers, read as the time each one next acts.
uint64_t mainLoopNextDueMs(const mainLoopState *m, const mainLoopSteps &s, uint64_t now) {
	if (!m->started) return now;
	const uint32_t count = s.clientCount();
	uint64_t due         = now + MAINLOOP_WAIT_MAX_MS;
	earliest(&due, m->subscriptionLast + MAINLOOP_SUBSCRIPTION_MS);
	if (m->singleplayer && count == 0) {
		// The rule quits once now is past the start by more than a second.
		earliest(&due, m->singleplayerArmed ? m->singleplayerStart + MAINLOOP_SINGLEPLAYER_MS + 1 : now);
	}
	// A due timer walks one slot a pass until it meets a player; with nobody playing it would walk forever.
	for (uint32_t slot = 0; slot < count; slot++) {
		if (!s.slotPlaying(slot)) continue;
		earliest(&due, m->animalLast + (uint64_t)s.msPerTick() * 128);
		break;
	}
	earliest(&due, m->playerSaveLast + MAINLOOP_PLAYER_SAVE_MS);
	if (s.simDueMs) {
		uint64_t sim = s.simDueMs();
		if (count == 0) {
			const uint64_t batch = (uint64_t)s.msPerTick() * 32;
			const uint64_t delay = batch < MAINLOOP_EMPTY_BATCH_MS ? batch : MAINLOOP_EMPTY_BATCH_MS;
			sim                  = sim > UINT64_MAX - delay ? UINT64_MAX : sim + delay;
		}
		earliest(&due, sim);
	}
	return due < now ? now : due;
}

void mainLoopIdle(const mainLoopState *m, const mainLoopSteps &s, uint64_t now) {
	if (s.wait == nullptr) {
		platformSleepUs(MAINLOOP_SLEEP_US);
		return;
	}
	s.wait(mainLoopNextDueMs(m, s, now));
}

void mainLoopRun(mainLoopState *m, const mainLoopSteps &steps) {
	while (!quit) {
		if (mainLoopPass(m, steps, platformMonoMs())) quit = 1;
		// A pass can take long (an autosave): the wait starts from the time it ended.
		if (!quit) mainLoopIdle(m, steps, platformMonoMs());
	}
}
