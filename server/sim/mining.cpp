// Block mining on the server: a short list of the blocks under attack. Miners add their damage every tick,
// damage nobody adds decays by a 32nd of the block's health, and a block whose damage passes its health
// breaks into item drops.
#include "server/sim/mining.h"

#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/item.h"
#include "common/game/messages.h"
#include "common/game/rng.h"
#include "server/net/client.h"
#include "server/net/sendbuf.h"
#include "server/sim/itemdrop.h"
#include "server/world/bigchungus.h"

#include <algorithm>
#include <climits>

// Turns the cells that players target into accumulated damage and, in the end, into broken blocks
// and item drops. A tick first adds the hits of characters with a target, several miners of one
// cell sharing an entry, then walks the entries to break, keep or decay them. Live entries fill
// the indices below blockMiningCount without gaps and a removal moves the last one, so an index
// names a block only until the next removal. A separate sync sends the list to one client at a
// time.
blockMining blockMiningList[BLOCK_MINING_MAX];
u32 blockMiningCount = 0;

static constexpr u16 ITEM_PEAR         = 258;
static constexpr u16 ITEM_CHERRY       = 272;
static constexpr u16 ITEM_PLANT_MATTER = 292;
static constexpr u16 ITEM_STRAW        = 293;
static constexpr u16 MINING_EMPTY_INDEX = 10;   // the index the empty list is announced with

void blockMiningReset() {
	std::fill(std::begin(blockMiningList), std::end(blockMiningList), blockMining{});
	blockMiningCount = 0;
}

// The -1 in x is what makes blockMiningUpdateAll skip the character.
static void stopMining(character *ch) { ch->miningTarget[0] = ch->miningTarget[1] = ch->miningTarget[2] = -1; }

static i32 blockMiningFind(int x, int y, int z) {
	for (u32 i = 0; i < blockMiningCount; i++) {
		const blockMining &m = blockMiningList[i];
		if (m.x == x && m.y == y && m.z == z) return static_cast<i32>(i);
	}
	return -1;
}

// The hit flag spares the entry from decay in this tick's walk.
static void blockMiningHit(blockMining *m, i32 h) {
	m->damage = static_cast<i16>(std::clamp<i32>(m->damage + h, SHRT_MIN, SHRT_MAX));
	m->hit    = 1;
}

static void blockMiningPlayer(character *ch) {
	const i32 x = ch->miningTarget[0], y = ch->miningTarget[1], z = ch->miningTarget[2];
	// x needs no test below zero here: blockMiningUpdateAll calls only with x at 0 or more.
	if (y < 0 || z < 0 || y >= 32768 || x >= 65536 || z >= 65536) {
		stopMining(ch);
		return;
	}
	const u8 b = worldGetB(x, y, z);
	if (b == BLOCK_AIR) {
		stopMining(ch);
		return;
	}
	// A slot outside the inventory counts as an empty hand, and anything but an item type, blocks
	// included, deals 1.
	const u16 held = ch->activeItem < CHAR_INVENTORY_SLOTS ? ch->inventory[ch->activeItem].ID : 0;
	const i32 h    = held >= ITEM_ID_FIRST && held < ITEM_ID_END ? itemGetDamage(held, blocks[b].category) : 1;
	const i32 e    = blockMiningFind(x, y, z);
	if (e >= 0) {
		blockMiningHit(&blockMiningList[e], h);
		return;
	}
	if (worldGetB(x, y, z) == BLOCK_AIR) {
		stopMining(ch);
		return;
	}
	if (blockMiningCount >= BLOCK_MINING_MAX) return;   // the hit is lost until an entry ends
	blockMining *m = &blockMiningList[blockMiningCount++];
	*m = {static_cast<u16>(x), static_cast<u16>(y), static_cast<u16>(z), 0, b, 0};
	blockMiningHit(m, h);
}

static void blockMiningRemove(u32 i) {
	// The walk runs from the last entry down, so the one moved into the hole has already been
	// handled this tick.
	blockMiningList[i] = blockMiningList[--blockMiningCount];
	if (blockMiningCount != 0) return;
	msgBlockMiningUpdate m{};
	m.index = MINING_EMPTY_INDEX;
	serverSendMsg(-1, m);   // the clients clear their cracks
}

// An item type drops one when it stacks at all.
static item miningTypeItem(u16 id) { return {id, static_cast<i16>(itemGetStackSize(id) != 0 ? 1 : 0)}; }

static void blockMiningBreak(const blockMining &m) {
	// The message carries the recorded block id, since the cell is overwritten just below.
	serverSendMsg(-1, msgMineBlock{m.x, m.y, m.z, m.block, 0});
	const vec at = {static_cast<float>(m.x), static_cast<float>(m.y), static_cast<float>(m.z)};
	switch (m.block) {
	case BLOCK_ROOTS:
		bigchungusSetB(m.x, m.y, m.z, BLOCK_DIRT);
		itemDropNewP(at, {BLOCK_OAK_LOG, 1});
		break;
	case BLOCK_DRY_GRASS:
		bigchungusSetB(m.x, m.y, m.z, BLOCK_DIRT);
		itemDropNewP(at, miningTypeItem(ITEM_STRAW));
		break;
	case BLOCK_GRASS:
		bigchungusSetB(m.x, m.y, m.z, BLOCK_DIRT);
		itemDropNewP(at, miningTypeItem(ITEM_PLANT_MATTER));
		break;
	default:
		bigchungusSetB(m.x, m.y, m.z, BLOCK_AIR);
		blockMiningDropItemsPos(m.x, m.y, m.z, m.block);
		break;
	}
}

void blockMiningUpdateAll() {
	for (u32 s = 0; s < clientCount && s < CLIENT_MAX; s++) {
		character *ch = clients[s].character;
		if (ch != nullptr && ch->miningTarget[0] >= 0) blockMiningPlayer(ch);
	}
	for (u32 i = blockMiningCount; i-- > 0;) {
		blockMining *m   = &blockMiningList[i];
		const i32 health = blocks[m->block].health;
		if (m->hit) {
			m->hit = 0;
			// Damage must exceed health: with health 100, 100 damage stays and 101 breaks.
			if (health >= m->damage) continue;
			blockMiningBreak(*m);
			blockMiningRemove(i);
		} else {
			// With health 320 an untouched entry loses 10 a tick, so 25 damage goes to 15, 5, then
			// -5 and is removed.
			m->damage = static_cast<i16>(m->damage - (health >> 5));
			if (m->damage < 1) blockMiningRemove(i);
		}
	}
}

void blockMiningDropItemsPos(int x, int y, int z, u8 block) {
	item itm = {block, 1};
	switch (block) {
	case BLOCK_AIR:
	case BLOCK_ROOTS: return;
	// blockMiningBreak handles grass and roots itself, so these cases serve only other callers.
	case BLOCK_GRASS:
	case BLOCK_DRY_GRASS: itm = {BLOCK_DIRT, 1}; break;
	case BLOCK_SPRUCE_LEAFES:
	case BLOCK_OAK_LEAVES:
	case BLOCK_ACACIA_LEAFES:
		// Leaves and bushes drop something one time in eight, otherwise nothing.
		if ((rngNext() & 7) != 0) return;
		itm = miningTypeItem(ITEM_PEAR);
		break;
	case BLOCK_SAKURA_LEAFES:
	case BLOCK_FLOWER_BUSH:
	case BLOCK_DATE_BUSH:
		if ((rngNext() & 7) != 0) return;
		itm = miningTypeItem(ITEM_CHERRY);
		break;
	default: break;
	}
	// a and c stay below 0.5 and b below 0.25, so the drop starts inside the broken cell, at 0.25
	// to 0.75 across and 0.25 to 0.5 up.
	const float a = static_cast<float>(rngNext() & 1023) * 0x1p-11f;
	const float b = static_cast<float>(rngNext() & 1023) * 0x1p-12f;
	const float c = static_cast<float>(rngNext() & 1023) * 0x1p-11f;
	itemDropNewP({x + 0.25f + a, y + 0.25f + b, z + 0.25f + c}, itm);
}

void blockMiningSyncPlayer(u32 s) {
	if (s >= CLIENT_MAX) return;
	if (blockMiningCount == 0) {
		// An empty list is repeated only at sync counts such as 6 and 262, which also reaches a
		// client that missed the broadcast.
		if (clients[s].syncCount % 256 != 6) return;
		msgBlockMiningUpdate m{};
		m.index = MINING_EMPTY_INDEX;
		serverSendMsg(static_cast<int>(s), m);
		return;
	}
	for (u32 i = 0; i < blockMiningCount; i++) {
		const blockMining &e = blockMiningList[i];
		serverSendMsg(static_cast<int>(s),
		              msgBlockMiningUpdate{e.x, e.y, e.z, e.damage, static_cast<u16>(i), static_cast<u16>(blockMiningCount)});
	}
}
