// The block table.
#include "common/game/block.h"

#include "common/script/root.h"

#include <cctype>
#include <cstring>

// Expands a constant list of rows into the global table, placing each row one index higher so that
// index 0 stays all zero. blockTypeInit clears the whole table first, meshes included, so it has
// to run before the renderer sets them, and after the script root exists if scripts are to know
// the names.
blockType blocks[BLOCK_TYPE_MAX];

namespace {

struct blockRow {
	u8 tex[6];
	u32 colour0, colour1;
	i32 health, fireHealth, category;
	const char *name;
};

// Position decides the id: the first row becomes 1, the last 22, and the enum in blockid.h must
// agree. Inserting a row in the middle would renumber all later blocks. Grass shows the face
// order: tile 0 on top, Dirt's tile 1 below, 16 on the sides.
constexpr blockRow rows[BLOCK_TYPE_USED] = {
	{{1, 1, 1, 1, 1, 1}, 0xFF0A234F, 0xFF051B45, 200, 2000, BLOCK_CAT_DIRT, "Dirt"},
	{{16, 16, 0, 1, 16, 16}, 0xFF004227, 0xFF051B45, 240, 400, BLOCK_CAT_DIRT, "Grass"},
	{{2, 2, 2, 2, 2, 2}, 0xFF5E5E5E, 0xFF484848, 1000, 4000, BLOCK_CAT_STONE, "Stone"},
	{{3, 3, 3, 3, 3, 3}, 0xFF262626, 0xFF101010, 800, 4000, BLOCK_CAT_STONE, "Coal"},
	{{4, 4, 4, 4, 4, 4}, 0xFF051B25, 0xFF07161D, 500, 800, BLOCK_CAT_WOOD, "Spruce Log"},
	{{5, 5, 5, 5, 5, 5}, 0xFF012C12, 0xFF01250F, 110, 400, BLOCK_CAT_LEAVES, "Spruce Leafes"},
	{{7, 7, 7, 7, 7, 7}, 0xFF14323E, 0xFF0D2029, 480, 480, BLOCK_CAT_WOOD, "Roots"},
	{{22, 22, 6, 1, 22, 22}, 0xFF11644B, 0xFF007552, 240, 1000, BLOCK_CAT_LEAVES, "Dry Grass"},
	{{8, 8, 8, 8, 8, 8}, 0xFF222222, 0xFF171717, 2000, 8000, BLOCK_CAT_STONE, "Obsidian"},
	{{9, 9, 9, 9, 9, 9}, 0xFF082C3C, 0xFF08242E, 500, 800, BLOCK_CAT_WOOD, "Oak Log"},
	{{10, 10, 10, 10, 10, 10}, 0xFF004227, 0xFF003318, 100, 440, BLOCK_CAT_LEAVES, "Oak Leaves"},
	{{12, 12, 12, 12, 12, 12}, 0xFFF0F0F0, 0xFFEBEBEB, 1600, 8000, BLOCK_CAT_STONE, "Marble Block"},
	{{11, 11, 11, 11, 11, 11}, 0xFF5B5B72, 0xFF5E5E5E, 1100, 4000, BLOCK_CAT_STONE, "Hematite Ore"},
	{{13, 13, 12, 12, 13, 13}, 0xFFF0F0F0, 0xFFEBEBEB, 1600, 8000, BLOCK_CAT_STONE, "Marble Pillar"},
	{{14, 14, 14, 14, 14, 14}, 0xFFF0F0F0, 0xFFEBEBEB, 1600, 8000, BLOCK_CAT_STONE, "Marble Blocks"},
	{{24, 24, 24, 24, 24, 24}, 0xFF000230, 0xFF1C638F, 110, 600, BLOCK_CAT_LEAVES, "Acacia Leafes"},
	{{17, 17, 17, 17, 17, 17}, 0xFF09678F, 0xFF1380AF, 300, 600, BLOCK_CAT_WOOD, "Boards"},
	{{18, 18, 18, 18, 18, 18}, 0xFF997CE8, 0xFF4D25B5, 2500, 8000, BLOCK_CAT_STONE, "Crystals"},
	{{19, 19, 19, 19, 19, 19}, 0xFF997CE8, 0xFF4D25B5, 120, 420, BLOCK_CAT_LEAVES, "Sakura Leafes"},
	{{20, 20, 20, 20, 20, 20}, 0xFF525255, 0xFF525555, 500, 800, BLOCK_CAT_WOOD, "Birch Log"},
	{{21, 21, 21, 21, 21, 21}, 0xFF004227, 0xFF003318, 160, 640, BLOCK_CAT_LEAVES, "Flower Bush"},
	{{23, 23, 23, 23, 23, 23}, 0xFF00334F, 0xFF128394, 120, 840, BLOCK_CAT_LEAVES, "Date Bush"},
};

}   // namespace

// Only the name is lower-cased; the prefix is copied as it is. "i-" with "Spruce Leafes" gives
// "i-spruce-leafes", exactly the 15 characters that fit before the NUL. Longer names that differ
// only past the cut would get the same identifier.
u32 blockTypeIdentifierName(const char *prefix, const char *name, char out[16]) {
	u32 n = 0;
	for (const char *p = prefix; *p && n < 15; p++) out[n++] = *p;
	for (const char *p = name; *p && n < 15; p++) {
		// isspace and tolower are undefined for negative values other than EOF, which a plain char
		// above 127 may be.
		const unsigned char c = (unsigned char)*p;
		out[n++]              = isspace(c) ? '-' : (char)tolower(c);
	}
	out[n] = 0;
	return n;
}

void blockTypeInit() {
	memset(blocks, 0, sizeof blocks);
	for (u32 i = 0; i < BLOCK_TYPE_USED; i++) {
		const blockRow &r = rows[i];
		blockType &b      = blocks[i + 1];
		for (int f = 0; f < 6; f++) {
			b.tex[f]  = r.tex[f];
			// The atlas is 16 tiles wide: tile 22 lies in column 6, row 1.
			b.texX[f] = r.tex[f] % 16;
			b.texY[f] = r.tex[f] / 16;
		}
		b.colour[0]  = r.colour0;
		b.colour[1]  = r.colour1;
		b.health     = r.health;
		b.fireHealth = r.fireHealth;
		b.category   = r.category;
		b.name       = r.name;
		// Scripts name blocks by identifier (i-dirt ...); without a root yet there is nowhere to bind them.
		if (clRoot) lispDefineID("i-", b.name, (int)(i + 1));
	}
	// The client's renderer builds the cube meshes (blockTypeGenMeshes) and sets b.mesh; the server has none.
}
