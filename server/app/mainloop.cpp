// The server's main loop and its timers.
#include "server/app/mainloop.h"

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

bool mainLoopPass(mainLoopState *m, const mainLoopSteps &s, uint64_t now) {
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
		s.subscriptions();
	}
	s.freeOldChungi();
	handleAnimalPriorities(m, s, now);
	s.autosave();
	playerSafeSave(m, s, now, first);
	s.handleEvents();
	s.updateWorld();
	s.handleEvents();
	return quitNow;
}

void mainLoopRun(mainLoopState *m, const mainLoopSteps &steps) {
	while (!quit) {
		if (mainLoopPass(m, steps, platformMonoMs())) quit = 1;
		platformSleepUs(MAINLOOP_SLEEP_US);
	}
}
