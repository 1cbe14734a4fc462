// The server's item drops: slots taken from a free list threaded through animTicks, creation, deletion
// (announced to every client), the clients' priority lists, and the per-tick pass that moves, merges,
// unsticks and burns them.
#pragma once
#include "common/game/itemdrop.h"
#include "common/game/vec.h"

extern i32 itemDropFirstFree;   // head of the free list, -1 when empty

// Adds strength to the fire in cell (x, y, z), creating it when there is none, and broadcasts it: the fire
// module's fireNew. While it is null a burning stack sets nothing on fire.
extern void (*itemDropFireNew)(u16 x, u16 y, u16 z, i16 strength);

// Empties the pool and its free list.
void itemDropServerReset();
// A fresh slot (entity not set yet), queued on every playing client's priority list. A full pool deletes
// a random drop to make room, so this never fails.
u32 itemDropNew();
// A drop of itm at pos moving with vel, its current chungus the loaded one at pos; -1 (and no slot taken)
// when the entity pool is full.
i32 itemDropNewVel(vec pos, vec vel, item itm);
// A drop at rest at pos, followed by its burn check; -1 when the entity pool is full.
i32 itemDropNewP(vec pos, item itm);
// Frees slot i (its entity back to the pool, the item cleared, the slot on the free list) and tells every
// client to remove it. A free slot or an index past itemDropCount is left alone.
void itemDropDel(u32 i);
// Queues drop i on the priority list of every playing client that does not hold it yet and has room.
void addPriorityItemDrop(u32 i);
// The per-tick pass; burning visits one drop in 32, chosen by the pass's own call counter.
void itemDropUpdateAll();
// The burn check of one drop: it feeds the fire in its cell, lights one when it burns without, and burns
// up once the fire damage reaches the stack's fire health.
void itemDropUpdateFire(u32 i);
// The burn rate of an item id: the block burn rate for blocks, the type's fireDamage for item types, 1
// for anything else.
i32 itemDropBurnRate(u16 id);
