// Item values, the item-type defaults and the accessors by id.
#include "common/game/item.h"

#include <cstring>

// Holds the table of item types and answers questions about an id by choosing between two tables:
// ids below 256 read blocks, 256 to 511 read itemTypes, and the rest get fixed defaults.
// itemTypeInit has to run before scripts change rows, since it overwrites all of them. itemNew and
// itemPickupInto use the same stack-size lookup for their limits.
itemType itemTypes[ITEM_TYPE_MAX];
mesh *itemMeshInvalid = nullptr;
void (*itemDropNewC)(character *c, item itm) = nullptr;

static inline bool isBlock(u16 id) { return id < ITEM_ID_FIRST; }
static inline bool isItemType(u16 id) { return id >= ITEM_ID_FIRST && id < ITEM_ID_END; }
// Valid only after isItemType has accepted the id; a block id would give a negative index.
static inline itemType &typeOf(u16 id) { return itemTypes[id - ITEM_ID_FIRST]; }

void itemTypeInit() {
	for (itemType &t : itemTypes) {
		// Zeroing first gives the fields not set below their defaults: empty name, null mesh, no
		// ammunition, no magazine and drop chance 0.
		memset(&t, 0, sizeof t);
		for (i16 &d : t.damage) d = 1;
		t.stackSize  = 99;
		t.fireDamage = 1;
		t.fireHealth = 256;
		t.inaccuracy = 8.f;
		for (i16 &s : t.spriteIndex) s = -1;
		for (u32 &c : t.spriteColor) c = 0xFFFFFFFF;
	}
}

item itemNew(u16 ID, i16 amount) {
	const int limit = itemGetStackSize(ID);
	return {ID, (i16)(amount > limit ? limit : amount)};
}

mesh *itemGetMesh(item i) {
	if (isBlock(i.ID)) return blocks[i.ID].mesh;
	if (isItemType(i.ID)) return typeOf(i.ID).mesh;
	return itemMeshInvalid;
}

// With limit 99, a slot holding 90 and 20 to take, the first pass puts in 9 and the second puts 11
// into an empty slot, returning 0. Without an empty slot it returns 9.
i32 itemPickupInto(item *slots, u32 count, u16 ID, i32 amount) {
	if (ID == 0 || amount <= 0) return 0;
	i32 limit = itemGetStackSize(ID);
	if (limit > INT16_MAX) limit = INT16_MAX;   // an amount is 16 bits wide
	// The amount may be a gun's loaded rounds plus one, so it must not be split or capped to the
	// stack size.
	if (isItemType(ID) && limit == 1) {
		for (u32 i = 0; i < count; i++) {
			if (!itemIsEmpty(slots[i])) continue;
			slots[i] = {ID, (i16)(amount > INT16_MAX ? INT16_MAX : amount)};
			return 0;
		}
		return -1;
	}
	i32 left = amount;
	for (u32 i = 0; i < count && left > 0; i++) {
		item &s = slots[i];
		if (s.ID != ID || s.amount <= 0 || s.amount >= limit) continue;
		const i32 take = limit - s.amount < left ? limit - s.amount : left;
		s.amount       = (i16)(s.amount + take);
		left -= take;
	}
	// The limit > 0 test keeps a type with stack size 0 from writing zero amounts into the empty
	// slots.
	for (u32 i = 0; i < count && left > 0 && limit > 0; i++) {
		item &s = slots[i];
		if (!itemIsEmpty(s)) continue;
		const i32 take = limit < left ? limit : left;
		s              = {ID, (i16)take};
		left -= take;
	}
	if (left == 0) return 0;
	return left == amount ? -1 : amount - left;
}

const char *itemGetName(u16 ID) {
	if (isBlock(ID)) return blocks[ID].name ? blocks[ID].name : "";
	if (isItemType(ID)) return typeOf(ID).name;
	return "";
}

i32 itemGetCategory(u16 ID) { return isBlock(ID) ? blocks[ID].category : BLOCK_CAT_NONE; }
i32 itemGetHealth(u16 ID) { return isBlock(ID) ? blocks[ID].health : 0; }

i32 itemGetFireHealth(u16 ID) {
	if (isBlock(ID)) return blocks[ID].fireHealth;
	if (isItemType(ID)) return typeOf(ID).fireHealth;
	return 256;
}

i32 itemGetFireDamage(u16 ID) { return isItemType(ID) ? typeOf(ID).fireDamage : 1; }

i32 itemGetDamage(u16 ID, i32 category) {
	if (!isItemType(ID) || category < 0 || category > 4) return 1;
	return typeOf(ID).damage[category];
}

u16 itemGetAmmunition(u16 ID) { return isItemType(ID) ? typeOf(ID).ammunition : 0; }
u16 itemGetMagazineSize(u16 ID) { return isItemType(ID) ? typeOf(ID).magazineSize : 0; }
u16 itemGetStackSize(u16 ID) { return isItemType(ID) ? typeOf(ID).stackSize : 99; }
float itemGetInaccuracy(u16 ID) { return isItemType(ID) ? typeOf(ID).inaccuracy : 8.f; }
i32 itemGetItemDropChance(u16 ID) { return isItemType(ID) ? typeOf(ID).itemDropChance : 0; }

u32 itemGetColour(u16 ID, int which) {
	if (!isBlock(ID) || which < 0 || which > 1) return 0;
	return blocks[ID].colour[which];
}

u8 itemGetTexX(u16 ID, int face) {
	if (!isBlock(ID) || face < 0 || face > 5) return 0;
	return blocks[ID].texX[face];
}

u8 itemGetTexY(u16 ID, int face) {
	if (!isBlock(ID) || face < 0 || face > 5) return 0;
	return blocks[ID].texY[face];
}
