// The rope pass of the client's tick: every taut rope pulls its two ends toward each other, each by its
// share of the length beyond the rope's.
//
// A rope's hook end names a hook slot of the client that owns the rope (rope 4p .. 4p + 3 belongs to
// the player of slot p). The own ropes' hooks are this client's; on a rope of another player the hook
// end always means that player's hook as this client holds it (the hook its character updates place),
// whatever index the owner's client gave it.
#pragma once
#include "common/game/rope.h"
#include "common/game/vec.h"

// Where an end of rope `index` is, resolved by the rule above; (-1, -1, -1) when it cannot be found.
vec ropeEndPos(u32 index, being end);
// Moves the being `from` of rope `index` toward `to` by share of the excess over length, axis by axis
// where no block stands in the way.
void ropePullTowards(u32 index, being to, being from, float length, float share);
void ropeUpdateAll();
