// The world table of the server and every block access in world coordinates (x, z 0..65535, y 0..32767):
// reads outside give air, writes outside are ignored, and touching a chungus not in memory makes and
// generates it. Also the world spawn point.
#pragma once
#include "common/game/vec.h"
#include "common/game/noise.h"

#include <cstdint>

struct chunk;
struct chungus;

struct bigchungus {
	chungus *(*chungi)[128][256]; // [x][y][z], allocated once; nullptr where the chungus is not in memory
	int32_t spawn[3];             // world spawn block in block coordinates
	noiseMap heightModifierMap;   // the five world noise maps, [chungus x][chungus z]
	noiseMap vegetationMap;
	noiseMap islandSizeMap;
	noiseMap islandCountMap;
	noiseMap geoIslandMap;
};

extern bigchungus world;

// Milliseconds of the world's own timers (the autosave, save retries and their reports, chungus idleness):
// platformMonoMs, replaceable by tests.
extern uint64_t (*bigchungusClock)();

// Allocates the world table on the first call; later calls start an empty world (table, spawn, maps and
// the remembered spawn search). Pools are reset with chunkInit and chungusInit. Exit code 6 on failure.
void bigchungusInit();

// The five world noise maps from optionWorldSeed.
void bigchungusGenNoiseMaps();

// The chungus at chungus coordinates (x 0..255, y 0..127, z 0..255), made and generated when missing;
// nullptr outside the table or when no record can be had.
chungus *bigchungusGetChungus(int x, int y, int z);
// The same without one long step: a chungus not in memory is generated in slices of budgetNs, one slice a
// call, a pending generation of another chungus continued first. Null with *pending set while it is not
// complete (ask again later); null without it outside the table or when no record can be had.
chungus *bigchungusGetChungusSliced(int x, int y, int z, uint64_t budgetNs, bool *pending);
// Whether bigchungusGetChungusSliced was asked for a chungus not in memory since the previous call of this,
// which clears it: generation that nobody waits for yet begins only while nobody waits for any.
bool bigchungusSlicedWanted();
// What is loaded at a world position, never made: null outside 0..65535 × 0..32767 × 0..65535 (NaN
// included) or where the table or the chungus has nothing.
chungus *bigchungusChungusAt(vec p);
chunk *bigchungusChunkAt(int x, int y, int z);

uint8_t worldGetB(int x, int y, int z);
uint8_t bigchungusGetB(int x, int y, int z);
int checkCollision(int x, int y, int z); // 1 where worldGetB is not air
// False when the block was not written: outside the world, or no chungus or chunk record could be had.
bool bigchungusSetB(int x, int y, int z, uint8_t block);

// Mine every block of the box [x, x+w) × [y, y+h) × [z, z+d) (nothing when an extent is 0 or less), or of
// the sphere of squared distance below r² around (x, y, z).
// The item drops of a block that box or sphere mining removes; the simulation sets it at the world's start.
// While it is null mined blocks yield nothing.
extern void (*bigchungusMineDrops)(int x, int y, int z, uint8_t block);
void worldBoxMine(int x, int y, int z, int w, int h, int d);
void bigchungusBoxMineSphere(int x, int y, int z, int r);

// True when the block is solid and the two above it are air (above the world counts as air).
bool bigchungusTrySpawn(int x, int y, int z);
// Searches the chungus holding the position coarse to fine; the first standable block becomes the world
// spawn. A search that found nothing is remembered and not repeated until a block there changes.
void bigchungusDetermineSpawn(int x, int y, int z);
// Where players appear: the world spawn made standable first (searching for one if it is not), plus
// (0.5, 2, 0.5).
vec bigchungusSpawnPos();
// Start-up: generate the 27 spawn chunguses (x, z 127..129, y 1..3) and choose the world spawn;
// the huge form generates x, z 126..130, y 1..32 for profiling.
void bigchungusGenSpawn();
void bigchungusGenHugeSpawn();

// The autosave: writes the file of every chungus in memory, a round at most once per 60 s unless forced
// (the first call always starts one). An unforced round is spread over calls, a few files each, and passes
// over a chungus whose retry is not due; forced (a player leaving, the shutdown), every one is tried at
// once. Returns the number of files this call did not write.
uint32_t bigchungusSafeSave(bool force);
// The chunguses in memory whose latest save failed: what the world would lose if the server stopped now.
uint32_t bigchungusUnsavedCount();
