// The item-drop, throwable and grenade pools.
#include "common/game/itemdrop.h"

#include <cstring>

// Holds the fixed pools of item drops, throwables and grenades. Each reset zeroes its pool, which
// leaves every ent null, and its count; the throwable reset also empties the free list.
itemDrop itemDropList[ITEM_DROP_MAX];
u32 itemDropCount = 0;
throwable throwableList[THROWABLE_MAX];
u32 throwableCount      = 0;
i16 throwableFirstFree  = -1;
grenade grenadeList[GRENADE_MAX];
u32 grenadeCount = 0;

void itemDropListReset() {
	memset(itemDropList, 0, sizeof itemDropList);
	itemDropCount = 0;
}

void throwableListReset() {
	memset(throwableList, 0, sizeof throwableList);
	throwableCount     = 0;
	throwableFirstFree = -1;
}

void grenadeListReset() {
	memset(grenadeList, 0, sizeof grenadeList);
	grenadeCount = 0;
}
