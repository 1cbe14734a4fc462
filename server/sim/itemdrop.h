// The server's item drops: slots taken from a free list threaded through animTicks, and deletion.
#pragma once
#include "common/game/itemdrop.h"

extern i32 itemDropFirstFree;   // head of the free list, -1 when empty

// Empties the pool and its free list.
void itemDropServerReset();
// A fresh slot (entity not set yet). A full pool deletes a random drop to make room, so this never fails.
u32 itemDropNew();
// Frees slot i: its entity back to the pool, the item cleared, the slot on the free list. A free slot or an
// index past itemDropCount is left alone.
void itemDropDel(u32 i);
