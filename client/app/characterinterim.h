// Temporary character reset for the network client until the character physics module provides
// characterInit; then every call of characterInitInterim becomes characterInit and this module goes.
#pragma once

struct character;

// Zeroes the record and sets the starting values (20 health, zoom 1, rotation 135/15/0, no mining target,
// a random breathing phase); the own player starts unspawned. A hook the character had is taken back first.
// Gap: the body mesh (meshPear) and silencing the own player's wind and rope sounds come with characterInit.
void characterInitInterim(character *c);
// Takes back a character's hook: frees its entity, clears its rope and releases the hook slot.
void characterTakeBackHookInterim(character *c);
