// The server's run of a beam a client fired: it walks the whole length and every solid block it meets
// sets off an explosion, then the other clients are shown the beam.
#pragma once
#include "common/game/messages.h"
#include "common/game/util.h"

constexpr u32 BEAMBLAST_STEPS    = 8191;   // blocks a beam walks
constexpr u32 BEAMBLAST_SUBSTEPS = 8;      // tests per block
constexpr float BEAMBLAST_RADIUS_MAX = 64.f;

// The beam client slot c fired (start, end, size, damage): explosions of strength min(2 size, 64),
// style 1, at every solid sub-step, then fxBeamBlaster (start, where the walk ended, size, damage) to
// every client but c. A beam that cannot advance (start equal to end, or a step too small to move it) is
// tested at its start once. Non-finite fields are refused by the caller.
void beamblastNewP(u32 c, const msgBeam &beam);
