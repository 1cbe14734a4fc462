// The block types: a fixed table compiled into both programs (ids 1..22; 0 is air).
#pragma once
#include "common/game/util.h"

struct mesh;   // the client renderer's GPU mesh; opaque here and null on the server

// Block categories; an item type's damage is indexed by them (scripts: cat-none ... cat-leaves).
enum : i32 { BLOCK_CAT_NONE = 0, BLOCK_CAT_DIRT = 1, BLOCK_CAT_STONE = 2, BLOCK_CAT_WOOD = 3, BLOCK_CAT_LEAVES = 4 };

// Face order: 0 front (+z), 1 back (-z), 2 top (+y), 3 bottom (-y), 4 right (+x), 5 left (-x).
struct blockType {
	u8 tex[6];    // atlas tile per face
	u8 texX[6];   // tile column, tex % 16
	u8 texY[6];   // tile row, tex / 16
	u32 colour[2];   // breaking particle colours, 0xAABBGGRR
	struct mesh *mesh;      // cube mesh, set by the renderer
	i32 health;      // mining health
	i32 fireHealth;
	i32 category;
	const char *name;   // null for unused rows; a block id is valid when its name is set
};

constexpr u32 BLOCK_TYPE_MAX  = 256;
constexpr u32 BLOCK_TYPE_USED = 22;
extern blockType blocks[BLOCK_TYPE_MAX];

// Fills rows 1..22 (and clears the rest, keeping nothing from an earlier call).
void blockTypeInit();

// The script identifier of a block name: prefix + name lower-cased with whitespace turned into '-',
// cut to 15 characters, NUL-terminated in out. Returns the length.
u32 blockTypeIdentifierName(const char *prefix, const char *name, char out[16]);
