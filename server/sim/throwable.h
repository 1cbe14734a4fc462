// The server's thrown items: taking a slot from the free list and freeing one.
#pragma once
#include "common/game/itemdrop.h"

// A slot marked in use (nextFree -1), from the free list or the next never-used one; -1 when all 2048
// are in use. The caller gives it an item and an entity.
i32 throwableNewSlot();
// Returns the entity to its pool, clears the entity and the item and pushes the slot on the free list;
// throwableCount is unchanged. A slot without an entity is left alone.
void throwableFree(u32 i);
