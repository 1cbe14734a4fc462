// The effect recipes: fixed bursts of particles, and their sounds, for breaking blocks, bleeding, beams,
// explosions, hits, rain splashes and the jetpack. Effects never change game state.
#pragma once

#include "common/game/util.h"
#include "common/game/vec.h"

struct character;

// One of the block type's two breaking colours at random; 0xFFFF00FF for block 0.
u32 blockTypeGetParticleColor(u8 block);
// A broken block, pos its corner. cause 0 (mined): a dust cloud; 1 (burnt): fxBlockBreakFire; any other
// cause: a smaller cloud.
void fxBlockBreak(vec pos, u8 block, u8 cause);
// A burnt block: dust, flames and smoke.
void fxBlockBreakFire(vec pos, u8 block);
// Impact sounds and 64 particles per point of damage (none for 0 or less).
void fxBleeding(vec pos, i16 damage);
// The burst where a beam-blaster beam strikes; s scales the spread. Silent.
void fxExplosionBlaster(vec pos, float s);
// The visible beam from start to end, drawn back from the end in steps of 64 * size, with its sound. A beam
// without length (start = end) or without a step (size 0) shows its particles once, at end.
void fxBeamBlaster(vec start, vec end, float size, float damage);
// A bomb's explosion of the given strength: four bursts of particles (the explosion plays its sound).
void fxExplosionBomb(vec pos, float strength);
// A projectile's hit (the "fxProjectileHit" message): 256 particles coloured by style (3 homing bolt,
// 2 water, any other fire).
void fxProjectileHit(u16 style, vec pos);
// The splash of a rain drop that hits a block.
void fxRainDrop(vec pos);
// The dust of a block being mined, at cell (x, y, z): four particles.
void fxBlockMine(int x, int y, int z, u8 block);
// The jetpack's exhaust behind c, once per tick of thrust: a flame, a glow and a long-lived grey puff,
// sometimes a spark.
void fxBoosterExhaust(const character *c);
// Points the simulation's effect hooks (and the grenades' smoke) at these recipes (start-up).
void fxInstall();
