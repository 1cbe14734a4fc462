// Block ids by name, for code that writes particular blocks; they are the rows of the block table, 0 being air.
#pragma once
#include <cstdint>

enum : uint8_t {
	BLOCK_AIR           = 0,
	BLOCK_DIRT          = 1,
	BLOCK_GRASS         = 2,
	BLOCK_STONE         = 3,
	BLOCK_COAL          = 4,
	BLOCK_SPRUCE_LOG    = 5,
	BLOCK_SPRUCE_LEAFES = 6,
	BLOCK_ROOTS         = 7,
	BLOCK_DRY_GRASS     = 8,
	BLOCK_OBSIDIAN      = 9,
	BLOCK_OAK_LOG       = 10,
	BLOCK_OAK_LEAVES    = 11,
	BLOCK_MARBLE_BLOCK  = 12,
	BLOCK_HEMATITE_ORE  = 13,
	BLOCK_MARBLE_PILLAR = 14,
	BLOCK_MARBLE_BLOCKS = 15,
	BLOCK_ACACIA_LEAFES = 16,
	BLOCK_BOARDS        = 17,
	BLOCK_CRYSTALS      = 18,
	BLOCK_SAKURA_LEAFES = 19,
	BLOCK_BIRCH_LOG     = 20,
	BLOCK_FLOWER_BUSH   = 21,
	BLOCK_DATE_BUSH     = 22,
};
