// The server's thrown items: slots from the free list, freeing one, and the tick's throwable pass.
#pragma once
#include "common/game/itemdrop.h"
#include "common/game/vec.h"

// A slot marked in use (nextFree -1), from the free list or the next never-used one; -1 when all 2048
// are in use. The caller gives it an item and an entity.
i32 throwableNewSlot();
// Returns the entity to its pool, clears the entity and the item and pushes the slot on the free list;
// throwableCount is unchanged. A slot without an entity is left alone.
void throwableFree(u32 i);
// A slot in use with a fresh entity at pos with rotation rot; -1 (and nothing taken) when no slot or no
// entity can be had.
i32 throwableNew(vec pos, vec rot);

// The throwable pass, once per tick, over every slot in use: the entity moves; a piercing item that
// touched a block sticks in it, or glances off stone (moving on at a fifth of its speed), and bounces
// off an animal it touches; spinning and heavy items turn; an item at rest becomes an item drop and its
// slot is freed and announced in the same tick.
void throwableUpdateAll();
