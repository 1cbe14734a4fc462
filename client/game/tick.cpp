// The client's fixed-step simulation tick.
#include "client/game/tick.h"

#include "client/game/animal.h"
#include "client/game/character.h"
#include "client/game/controls.h"
#include "client/game/entity.h"
#include "client/game/fire.h"
#include "client/game/focus.h"
#include "client/game/grenade.h"
#include "client/game/itemdrop.h"
#include "client/game/player.h"
#include "client/game/projectile.h"
#include "client/game/rope.h"
#include "client/game/throwable.h"
#include "client/game/world.h"
#include "common/game/profiler.h"
#include "common/platform/clock.h"

// Steps the game in ticks of msPerTick milliseconds, so its speed does not depend on the frame
// rate. playerChunkActiveUpdate sets the gate playerChunkActive; worldUpdate then compares the
// clock with lastTick and runs worldTick until lastTick has caught up. A tick reads the held
// controls first, steps the simulated things in a fixed order and then calls the script services.
// A colour left in overlayColorAnimNew during the ticks becomes a fade after the last of them.
u64 lastTick         = 0;
u8 playerChunkActive = 0;
u64 (*tickClock)()   = platformMonoMs;

u32 overlayColorAnimSrc = 0, overlayColorAnimDst = 0;
u64 overlayColorAnimStart = 0, overlayColorAnimEnd = 0;
u32 overlayColorAnimNew = 0, overlayColorAnimDur = 0;
u32 nextOverlayColorAnimNew = 0, nextOverlayColorAnimDur = 0;

tickServicesT tickServices;

static u32 fireTickCounter  = 0;   // chooses the fire of the burn check
static u64 lastCoroutineRun = 0;  // ms

// Empties tickServices too, so modules have to install their callbacks after this call. With
// lastTick at 0 the next worldUpdate starts from the present time.
void tickReset() {
	lastTick          = 0;
	msPerTick         = 4;
	gameTime          = 0;
	playerChunkActive = 0;
	tickClock         = platformMonoMs;
	overlayColorAnimSrc = overlayColorAnimDst = 0;
	overlayColorAnimStart = overlayColorAnimEnd = 0;
	overlayColorAnimNew = overlayColorAnimDur = 0;
	nextOverlayColorAnimNew = nextOverlayColorAnimDur = 0;
	tickServices           = {};
	fireTickCounter        = 0;
	lastCoroutineRun       = 0;
}

void playerChunkActiveUpdate(vec p) {
	// Range tests on the floats first: a position far outside (or NaN) is never converted to an integer.
	if (p.x > -1.f && p.x < 65536.f && p.y > -1.f && p.y < 65536.f && p.z > -1.f && p.z < 65536.f) {
		// A cell spans 256 blocks: x = 300.5 gives 300 >> 8 = 1. The mask folds y 32768..65535
		// onto the table's 128 layers.
		const chungus *c = world[(int)p.x >> 8][((int)p.y >> 8) & 127][(int)p.z >> 8];
		if (c) playerChunkActive = c->requestTime == 0;
	}
	// Written as a negated test so that NaN, which fails every comparison, counts as outside and
	// lets the ticks run.
	if (!(p.x >= 0.f && p.y >= 0.f && p.z >= 0.f && p.x <= 65536.f && p.y <= 32768.f && p.z <= 65536.f))
		playerChunkActive = 1;
}

static void call(void (*fn)()) {
	if (fn) fn();
}

// The held controls turned into the own player's actions for this tick.
static void playerActions() {
	if (inventoryOpen) return;
	const bool game = gameScreenFocused();
	// Keys need the focused game screen and mouse buttons the hidden pointer; gamepad and touch
	// zones act without either condition.
	const bool primary = gamepadRightTrigger > 0.5f || (game && keysPressed[10]) ||
	                     (mouseHidden && mouseButtonsPressed[0]) || touchzonesPressed[2];
	if (primary) {
		call(tickServices.primary);
	} else if (player) {
		player->miningTarget[0] = player->miningTarget[1] = player->miningTarget[2] = -1;
	}
	if (gamepadLeftTrigger > 0.5f || (game && keysPressed[11]) || (mouseHidden && mouseButtonsPressed[2]) ||
	    touchzonesPressed[3])
		call(tickServices.secondary);
	if (gamepadButtons[1] || (game && keysPressed[7])) call(tickServices.tertiary);
	if (gamepadButtons[3] || (game && keysPressed[6])) call(tickServices.toggleThrowAim);
}

static void charactersUpdate() {
	static const u32 pi = profGetIndex("charactersUpdate");
	profStart(pi);
	for (u32 i = 0; i < characterCount; i++)
		if (characterList[i].mesh) characterUpdate(&characterList[i]);
	profStop(pi);
}

// The script collector's trigger check, then the coroutines, at most once per 100 ms.
static void lispEvents() {
	static const u32 pi = profGetIndex("lispEvents");
	profStart(pi);
	call(tickServices.collectorCheck);
	const u64 now = tickNowMs();
	// If the clock went backwards, the unsigned difference below would wrap to a huge value, so
	// the timer restarts from the new time.
	if (now < lastCoroutineRun) {
		lastCoroutineRun = now;
	} else if (now - lastCoroutineRun >= 100) {
		call(tickServices.yieldRun);
		lastCoroutineRun = now;
	}
	profStop(pi);
}

void worldTick() {
	playerActions();
	charactersUpdate();
	grenadeUpdateAll();
	{
		static const u32 pi = profGetIndex("animalUpdateAll");
		profStart(pi);
		animalUpdateAll();
		profStop(pi);
	}
	{
		static const u32 pi = profGetIndex("entityUpdateAll");
		profStart(pi);
		entityUpdateAll();
		profStop(pi);
	}
	itemDropUpdateAll();
	// Gap: "particleUpdate" joins here with the particles.
	ropeUpdateAll();
	projectileUpdateAll();
	gameTime++;
	fireCheckPlayerBurn(fireTickCounter);
	// Gap: weatherUpdateAll and rainUpdateAll join here with the weather and rain.
	throwableUpdateAll();
	throwableCheckPickup();
	lispEvents();
	fireTickCounter++;
}

void worldUpdate() {
	const u64 now = tickNowMs();
	if (lastTick == 0) lastTick = now;
	if (!playerChunkActive) {
		lastTick = now;   // the wait for world data is never caught up
		return;
	}
	// Colour 0 over 300 ms is the default target, so an overlay fades out by itself once no tick
	// or request asks for it.
	overlayColorAnimNew = 0;
	overlayColorAnimDur = 300;
	if (nextOverlayColorAnimDur) {
		overlayColorAnimNew     = nextOverlayColorAnimNew;
		overlayColorAnimDur     = nextOverlayColorAnimDur;
		nextOverlayColorAnimNew = nextOverlayColorAnimDur = 0;
	}
	// The clock is read once, so time spent inside the ticks is left to the next frame. With
	// lastTick 1000, now 1010 and 4 ms ticks, three ticks run and lastTick ends at 1012, 2 ms
	// ahead. msPerTick must stay above 0 or lastTick never reaches now.
	while (lastTick < now) {
		worldTick();
		lastTick += (u64)msPerTick;
	}
	if (overlayColorAnimNew != overlayColorAnimDst) {
		overlayColorAnimStart = tickNowMs();
		overlayColorAnimEnd   = overlayColorAnimStart + overlayColorAnimDur;
		overlayColorAnimSrc   = overlayColorAnimDst;
		overlayColorAnimDst   = overlayColorAnimNew;
	}
}
