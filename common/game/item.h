// Items (what a character holds, stores or drops), the item-type table and the accessors by id.
// Ids: 0 empty, 1..255 block types (row of blocks), 256..511 item types (row id - 256), 512+ invalid.
#pragma once
#include "common/game/block.h"
#include "common/game/util.h"

struct item {
	u16 ID;
	i16 amount;   // for guns: loaded rounds + 1
};

inline bool itemIsEmpty(item i) { return i.ID == 0 || i.amount == 0; }

struct itemType {
	char name[32];   // at most 31 characters
	struct mesh *mesh;      // null on the server
	i16 damage[5];   // against each block category
	u16 ammunition;  // item id consumed when reloading
	u16 stackSize;
	u16 magazineSize;   // 0 = no magazine
	u16 fireDamage;     // fuel one burning item gives a fire
	u16 fireHealth;     // burn-up threshold of a burning item drop
	i32 itemDropChance; // mask for the server's item-drop callback
	float inaccuracy;   // minimum while held
	i16 spriteIndex[4];   // -1 none
	u32 spriteColor[4];   // 0xAABBGGRR
};
static_assert(sizeof(itemType) == 96);

constexpr u32 ITEM_TYPE_MAX = 256;
constexpr u16 ITEM_ID_FIRST = 256;   // first item-type id
constexpr u16 ITEM_ID_END   = 512;   // first invalid id

// Hard-coded equipment items: they take effect only in equipment slots 0, 1 and 2.
constexpr u16 ITEM_GLIDER    = 274;
constexpr u16 ITEM_HOOK      = 275;
constexpr u16 ITEM_JETPACK   = 276;

extern itemType itemTypes[ITEM_TYPE_MAX];
// Mesh returned for ids of 512 and above; the renderer points it at the bunny mesh when it builds its models.
extern mesh *itemMeshInvalid;

struct character;
// Drops an item in front of a character (the client's "itemDropNew" ahead of the eye). The item-drops work
// sets it; while it is null nothing is dropped. Crafting drops here what does not fit the inventory.
extern void (*itemDropNewC)(character *c, item itm);

// Writes the defaults into all 256 rows (before the game library script fills them).
void itemTypeInit();

// {ID, amount capped at the stack limit of ID}.
item itemNew(u16 ID, i16 amount);
mesh *itemGetMesh(item i);
// Puts amount of id into the slots by the pick-up rule: a stackable id first tops up the slots that hold it
// (amount above 0 and below its stack limit), in slot order, then fills empty slots up to the limit; an
// item type of stack size 1 goes whole into the first empty slot. Returns 0 when everything was taken (also
// for nothing to take), the number taken when only part fitted, -1 when nothing fitted.
i32 itemPickupInto(item *slots, u32 count, u16 ID, i32 amount);

// Mechanical reads of the two tables; ids outside a table give the defaults in item.cpp.
const char *itemGetName(u16 ID);   // never null; "" for unnamed ids
i32 itemGetCategory(u16 ID);
i32 itemGetHealth(u16 ID);
i32 itemGetFireHealth(u16 ID);
i32 itemGetFireDamage(u16 ID);
i32 itemGetDamage(u16 ID, i32 category);
u16 itemGetAmmunition(u16 ID);
u16 itemGetMagazineSize(u16 ID);
u16 itemGetStackSize(u16 ID);
float itemGetInaccuracy(u16 ID);
i32 itemGetItemDropChance(u16 ID);
u32 itemGetColour(u16 ID, int which);      // particle colour 0 or 1
u8 itemGetTexX(u16 ID, int face);
u8 itemGetTexY(u16 ID, int face);
