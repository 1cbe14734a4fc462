// The client's 21 sound effects: decoded from the embedded OGG files at start-up and mixed by SDL2_mixer,
// played once, once at a world position (quieter with distance from the own player, silent past 128
// blocks) or as loops that game code drives every tick. Every call accepts a missing effect (audio off, or
// its data did not decode) and then does nothing.
#pragma once
#include "common/game/util.h"
#include "common/game/vec.h"

struct Mix_Chunk;

struct sfx {
	Mix_Chunk *chunk;   // null when the effect did not decode
	i32 channel;        // mixer channel used last; -1 = none
	u8 looping;         // channel holds this effect's endless loop, which only sfxLoop may halt
};

constexpr u32 SFX_MAX = 32;
extern sfx sfxList[SFX_MAX];
extern u32 sfxCount;
// Set by the start-up once the audio device opened; without it nothing is loaded and nothing plays.
extern u32 sfxEnable;
// The master volume 0..1 that scales every effect (the client points it at its sound volume option);
// null plays at full volume.
extern const float *sfxMasterVolume;

// The effects in the order of their script constants (sfx-bomb is 0, sfx-yahoo 20).
extern sfx *sfxBomb, *sfxChomp, *sfxFalling, *sfxHoho, *sfxHoo, *sfxHookFire, *sfxHookHit, *sfxHookReturned,
	*sfxHookRope, *sfxImpact, *sfxJet, *sfxNibble, *sfxPhaser, *sfxPock, *sfxProjectile, *sfxStep, *sfxStomp,
	*sfxTock, *sfxUngh, *sfxWind, *sfxYahoo;

// Loads the 21 embedded effects in constant order when sfxEnable is set.
void sfxInit();
// Decodes one effect from bytes the program keeps owning and binds the script constant `name` (cut to 15
// characters) in the root to its index; null (constant unbound) when the pool is full or the data does
// not decode.
sfx *sfxNew(const void *data, u32 size, const char *name);
// The loaded effect that a script constant or a character sound names; null for unknown ids.
sfx *sfxByID(i64 id);
void sfxPlay(sfx *s);                               // once at full effect volume
void sfxPlayPos(sfx *s, float volume, vec pos);     // once, quieter with distance from the own player
void sfxLoop(sfx *s, float volume);                 // keeps the loop at volume; below 0.01 stops it
// Releases every sample and forgets the effects (shutdown, before the mixer closes).
void sfxFreeAll();
