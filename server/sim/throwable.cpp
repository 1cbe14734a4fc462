// Server throwable slots. A free slot has no entity; its nextFree links onward (-1 ends the list).
#include "server/sim/throwable.h"

#include "common/game/entity.h"

i32 throwableNewSlot() {
	i32 i = -1;
	if (throwableFirstFree >= 0 && (u32)throwableFirstFree < THROWABLE_MAX) {
		i                  = throwableFirstFree;
		throwableFirstFree = throwableList[i].nextFree;
	} else if (throwableCount < THROWABLE_MAX) {
		i = (i32)throwableCount++;
	} else {
		return -1;
	}
	throwableList[i]          = throwable{};
	throwableList[i].nextFree = -1;
	return i;
}

void throwableFree(u32 i) {
	if (i >= throwableCount) return;
	throwable *t = &throwableList[i];
	if (t->ent == nullptr) return;
	entityFree(t->ent);
	t->ent             = nullptr;
	t->itm             = {0, 0};
	t->nextFree        = throwableFirstFree;
	throwableFirstFree = (i16)i;
}
