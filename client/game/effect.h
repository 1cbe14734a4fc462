// The particle effects the simulation starts. They only add particles and never change game state; the
// renderer's effects fill these at start-up, and a null entry shows nothing.
#pragma once
#include "common/game/util.h"
#include "common/game/vec.h"

struct character;

struct effectServicesT {
	void (*explosion)(vec pos, float strength);          // a bomb's four bursts of fire and smoke
	void (*explosionBlaster)(vec pos, float size);       // the beam blaster's burst
	void (*beamBlaster)(vec start, vec end, float size, float damage);
	void (*projectileHit)(u16 style, vec pos);           // 256 sparks coloured by style
	void (*blockBreak)(int x, int y, int z, u8 block);   // the puff of a breaking block at a cell
	void (*boosterExhaust)(const character *c);          // the jetpack's flame and smoke behind c
};
extern effectServicesT effectServices;
