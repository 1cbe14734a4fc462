// The blaster's beam: from just ahead of the own player along its (spread) view it carves a tunnel of
// spheres into every solid block it meets until its hits are used up, damages the players and animals
// it passes, and asks the server to run the authoritative beam and resend the chunks it changed.
#pragma once
#include "common/game/messages.h"

struct lClosure;

struct beamServicesT {
	bool (*sendDirtyChunk)(const msgDirtyChunk &m);
	bool (*sendBeam)(const msgFxBeamBlaster &m);
};
extern beamServicesT beamServices;

// Size (sphere radius 2 × size, held within 0..8), damage per hit and the solid blocks it cuts through
// before it ends (held within 1..64; both limits keep one shot's work bounded).
constexpr float BEAM_SIZE_MAX = 8.f;
constexpr int BEAM_HITS_MAX   = 64;
void beamblast(float size, float damage, int hitsLeft);
// Registers "beamblast" (size damage hits-left) into the root.
void beamNativesAdd(lClosure *root);
void beamReset();
