// Block mining: the blocks players are hitting, their damage and its decay, breaking them, and the item
// drops every removed block yields.
#pragma once
#include "common/game/util.h"

struct blockMining {
	u16 x, y, z;
	i16 damage;   // accumulated mining damage
	u8 block;     // the block id when the entry was made
	u8 hit;       // 1 when a miner hit it during this tick
};

constexpr u32 BLOCK_MINING_MAX = 64;   // further blocks cannot be mined until an entry ends
extern blockMining blockMiningList[BLOCK_MINING_MAX];
extern u32 blockMiningCount;

void blockMiningReset();
// The per-tick pass: every miner's damage onto its target's entry, decay of the entries nobody hit,
// and the blocks whose damage passed their health break.
void blockMiningUpdateAll();
// What a removed block yields, as item drops around the block (the rule of every way blocks are removed).
void blockMiningDropItemsPos(int x, int y, int z, u8 block);
// The list to client slot s in its synchronisation pass: every entry, or, with the list empty, one empty
// update on the passes whose count modulo 256 is 6.
void blockMiningSyncPlayer(u32 s);
