// Taking and deleting server item drops. On the server animTicks is the free-list link (0xFFFF ends it).
#include "server/sim/itemdrop.h"

#include "common/game/entity.h"
#include "common/game/rng.h"

i32 itemDropFirstFree = -1;

void itemDropServerReset() {
	itemDropListReset();
	itemDropFirstFree = -1;
}

u32 itemDropNew() {
	for (;;) {
		if (itemDropFirstFree >= 0) {
			const u32 i       = (u32)itemDropFirstFree;
			const u16 next    = itemDropList[i].animTicks;
			itemDropFirstFree = next == 0xFFFF ? -1 : (i32)next;
			itemDropList[i].animTicks = 0;
			// Gap: the slot is queued on every playing client's priority list (addPriorityItemDrop) with
			// the item drops' synchronisation.
			return i;
		}
		if (itemDropCount < ITEM_DROP_MAX) {
			const u32 i               = itemDropCount++;
			itemDropList[i].animTicks = 0xFFFF;
			return i;
		}
		itemDropDel(rngNext() % ITEM_DROP_MAX);
	}
}

void itemDropDel(u32 i) {
	if (i >= itemDropCount) return;
	itemDrop *d = &itemDropList[i];
	if (d->ent == nullptr && itemIsEmpty(d->itm)) return;   // already free: pushing it twice would loop the list
	entityFree(d->ent);
	d->ent            = nullptr;
	d->itm            = {0, 0};
	d->animTicks      = itemDropFirstFree < 0 ? 0xFFFF : (u16)itemDropFirstFree;
	itemDropFirstFree = (i32)i;
	// Gap: the removal (index, count, empty item at (-1, -1, -1)) is broadcast as msgItemDropUpdate with
	// the item drops' synchronisation.
}
