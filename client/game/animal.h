// The client's copies of the server's animals: the movement between the server's updates, applying those
// updates, and dropping the animals of a chungus the client lets go.
#pragma once
#include "common/game/animal.h"

struct msgAnimalSync;
struct chungus;

// The movement pass of one tick, highest slot first, then one animal in 32 re-registered in its being
// list. Health changes here only show; the server decides deaths.
void animalUpdateAll();
// Applies an animalSync: a smaller count drops the copies at and above it, a larger one adds empty slots;
// the slot at index takes the message's record and its place in the being lists (an empty one leaves them).
void animalSyncFromServer(const msgAnimalSync &m);
// Deletes every live animal whose position lies in the chungus.
void animalDelChungus(const chungus *c);
// The pool emptied and the refresh counter at 0.
void animalClientReset();
