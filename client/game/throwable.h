// The client's thrown items: the server's updates, the tick's flight pass (tumbling, nosing down, piercing
// animals and sticking in blocks) and picking up the ones that came to rest.
#pragma once
#include "common/game/itemdrop.h"
#include "common/game/messages.h"

struct chungus;

// Returns the throwable's entity to the pool and puts the slot on the free list; a slot not in use is
// left alone.
void throwableFree(throwable *t);
// Forgets the thrown items inside the chungus.
void throwableDelChungus(const chungus *c);
// throwableRecvUpdate: a throwable the server made or moved, or (amount 0) one it removed.
void throwableUpdateFromServer(const msgThrowableUpdate &m);
void throwableUpdateAll();
// A sixteenth of the throwables per call: collectable ones within 2 blocks of the player go into its
// inventory and the server is told to delete them. One that does not fit the inventory stays.
void throwableCheckPickup();
void throwableClientReset();
