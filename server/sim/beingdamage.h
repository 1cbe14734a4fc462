// The server's one entry for hurting a being: animal bites and the damage requests of clients.
#pragma once
#include "common/game/being.h"
#include "common/game/character.h"   // the CAUSE_ codes
#include "common/game/vec.h"

// Announces the hit to every client (beingGotHit). A character's damage goes to its own client
// (msgBeingDamage) only, which owns its health; an animal is hurt here: it dies, or hops, turns on the
// culprit (fleeing, or fighting when it already fled or is aggressive) and is pushed away from src. A
// target naming no animal in use (a slot at or beyond animalCount, or a free one) is ignored altogether.
void beingDamage(being target, i32 hp, u8 cause, float knockback, being culprit, vec src);
