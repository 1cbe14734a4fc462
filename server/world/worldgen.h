// Generation of a fresh chungus from the world seed, by layer (its chungus y), and the context that every
// generation routine is handed.
#pragma once
#include <cstdint>

struct chungus;

extern int32_t optionWorldSeed; // the world seed

struct worldgen {
	struct chungus *chungus;          // the chungus being generated
	int32_t gx, gy, gz;               // its origin in block coordinates
	int32_t layer;                    // its chungus y
	int32_t minX, minY, minZ;         // extent of the island material placed so far, chungus-local
	int32_t maxX, maxY, maxZ;
	int32_t geoValue;                 // geoIslandMap of this chungus column
	uint8_t heightModifier;           // heightModifierMap of this column
	uint8_t vegetation;               // vegetationMap >> 5: the biome, 0..7
	uint8_t islandSize;               // islandSizeMap of this column
	uint8_t islandCount;              // islandCountMap of this column
	int32_t rockVariety;
	uint8_t geo;                      // geoValue above 188
	uint8_t smallGeo;                 // geoValue 157..188
};

// Generates c (just created and entered into the world table), then marks all of it as sent to nobody and
// pristine. RNGValue is the same afterwards, and the blocks depend only on the seed and c's position.
// A pending job is completed first.
void chungusWorldGenLoad(chungus *c);

// Generation in slices, one job at a time, with the same steps and the same result as chungusWorldGenLoad.
// The job's chungus (just created, in no table) is handed to nothing else until it is complete: then it
// enters the world table, its animals are made, its marks are set and its saved file is laid over it.
// Between two steps the caller's RNGValue is its own.
// Begins generating c, completing a pending job first.
void worldgenJobBegin(chungus *c);
// The chungus of the pending job; null when there is none.
chungus *worldgenJobChungus();
// Runs steps of the pending job until it is complete or budgetNs (worldgenClock) have passed since the call
// began; at least one step, so a budget of 0 is exactly one. True when no job is pending any more.
bool worldgenJobAdvance(uint64_t budgetNs);
// Runs the pending job to its end at once; nothing when there is none.
void worldgenJobComplete();
// Forgets the pending job without completing it: its chungus's pool is being started afresh.
void worldgenJobReset();
// Nanoseconds for the slices' budget: platformMonoNs, replaceable by tests.
extern uint64_t (*worldgenClock)();

// The chungus spawn from column (x, z), chungus-local: the top block of that column, else of up to 8 random
// columns, else none (-1, -1, -1).
void worldgenFindSpawn(worldgen *ctx, int x, int z);

// Animals placed by generation at chungus-local (x, y, z). Only inside the chungus being generated: one
// placed outside would belong to another chungus and pile up there each time this one is generated again.
// RNGValue is the same afterwards, so a full animal pool never changes the terrain. A job's animals are
// made when its chungus is complete, so none lives in a chungus that is not in the world yet.
void worldgenAnimal(worldgen *ctx, int x, int y, int z, unsigned type, int gender);
void worldgenGuardian(worldgen *ctx, int x, int y, int z);
