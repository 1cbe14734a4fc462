// Characters on the client: the start state, the twelve collision probes, the physics step (gravity,
// collisions, falls, construction mode, glider flight), the per-tick update of walking and jumping, and
// the view rotation. The own player moves from its input; other players keep moving between updates.
#pragma once
#include "common/game/character.h"

struct mesh;
struct hook;

// The body mesh characterInit gives every character (the pear); the client start-up points it at the
// renderer's mesh. A character without a mesh is a free slot.
extern struct mesh *characterMesh;

// Sound effects the character plays, by their index in the client's effect table.
enum characterSound : u32 {
	CSFX_FALLING  = 2,
	CSFX_HOHO     = 3,
	CSFX_HOO      = 4,
	CSFX_HOOKFIRE = 5,
	CSFX_HOOKHIT  = 6,
	CSFX_HOOKRETURNED = 7,
	CSFX_HOOKROPE = 8,
	CSFX_IMPACT   = 9,
	CSFX_JET      = 10,
	CSFX_POCK     = 13,
	CSFX_STEP     = 15,
	CSFX_STOMP    = 16,
	CSFX_TOCK     = 17,
	CSFX_UNGH     = 18,
	CSFX_WIND     = 19,
	CSFX_YAHOO    = 20,
};

// Work of modules built on top of this one, called at its place in the update; a null entry does
// nothing (no sound, no damage applied, no hook or jetpack step, still air).
struct characterServicesT {
	void (*sfxPlay)(u32 effect);                // once at full volume
	void (*sfxPlayVolume)(u32 effect, float volume);   // once at a volume of 0..1
	void (*sfxLoop)(u32 effect, float volume);  // keeps a loop at a volume; below 0.01 stops it
	void (*rumble)(float strength, u32 ms);     // only acts when a controller was used and can rumble
	void (*updateHook)(character *c);           // the grappling hook's tick, for a character with a hook
	void (*updateBooster)(character *c);        // the jetpack's thrust step
	void (*hookReturn)(hook *h);                // the hook lets go and flies home
	void (*updateDamage)(character *c, int points);   // fall and crash damage of the own player
	// Death of the own player with the text it reports (null: none); it resets the character, which
	// leaves it unspawned. Called for any character whose health ran out; acts on the own player only.
	void (*die)(character *c, const char *text);
	vec (*windVel)();                           // the current wind, blocks per tick
};
extern characterServicesT characterServices;

// The first free record (no mesh) below characterCount, else the next unused one, initialised; null
// with "characterList Overflow!\n" when all 64 are taken.
character *characterNew();
// Zeroes the record into a standing start: 20 health, zoom 1, yaw 135 and pitch 15, no mining target,
// a random breathing phase and the body mesh. A hook the character had is freed first. The own player
// is left unspawned and its wind and rope sounds stop.
void characterInit(character *c);
// Takes back a character's hook: frees its entity, clears its rope and releases the hook slot.
void characterFreeHook(character *c);
// Twelve probes: 0x00F below (1 down, 0.28 out), 0x0F0 above (0.5 up, 0.28 out), 0x100 -x, 0x200 +x,
// 0x400 -z, 0x800 +z (0.7 down, 0.49 out). The responses test 0x110, 0x220, 0x440, 0x880, 0xF0 and 0x0F.
u32 characterCollision(vec pos);
// One physics step; returns the fall and crash damage points of the step.
int characterPhysics(character *c);
// The per-tick update of one character (unspawned ones are skipped).
void characterUpdate(character *c);
// Turns the view by the deltas (degrees): pitch stays within -90..90, yaw is wrapped into 0..360; the
// aim spreads by the turn.
void characterRotate(character *c, float dyaw, float dpitch);
// The wind loop's volume (and a rumble when strong) from a speed in blocks per tick.
void characterUpdateWindVolume(vec velocity);

// Characters, player slots, services and the body mesh back to their start state (tests).
void characterReset();
