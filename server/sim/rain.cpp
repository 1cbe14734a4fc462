// Spawning, moving and splashing the server's rain drops.
#include "server/sim/rain.h"

#include "server/sim/fire.h"

#include "common/game/blockid.h"
#include "common/game/messages.h"
#include "common/game/noise.h"
#include "common/game/rng.h"
#include "common/game/weather.h"
#include "server/net/sendbuf.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"

#include <cmath>

static void douse(int x, int y, int z) { fireDouse(x, y, z, 256); }
void (*rainSplashFire)(int x, int y, int z) = douse;

// A record below the high-water mark may sit on the free list: only the table's own entry is in memory.
static bool rainChungusLive(const chungus *c) {
	return world.chungi != nullptr && !(c->y & 0x80) && world.chungi[c->x][c->y][c->z] == c;
}

void weatherDoRain() {
	if (rainIntensity == 0) return;
	const int fx = (int)floorf(cloudOff.x), fz = (int)floorf(cloudOff.z);
	for (u32 i = 0; i < chungusCount; i++) {
		const chungus *c = &chungusList[i];
		if ((rngNext() & 255) > rainIntensity || (c->y & 1) || !rainChungusLive(c)) continue;
		const int u = (int)(rngNext() & 255), v = (int)(rngNext() & 255);
		if (cloudTex[(u - fx) & 255][(v - fz) & 255] > cloudDensityMin + 16) continue;
		const vec pos = {float(c->x * 256 + u), float(c->y * 256 + 32), float(c->z * 256 + v)};
		rainNew(pos);
		serverSendMsg(-1, msgRainUpdate{netVecOf(pos)});
	}
}

static bool rainServerLoaded(int x, int y, int z) {
	return bigchungusChungusAt(vec{float(x), float(y), float(z)}) != nullptr;
}
static bool rainServerSolid(int x, int y, int z) { return worldGetB(x, y, z) != BLOCK_AIR; }

// Dry grass of the cube in chunguses in memory turns to grass, each block with chance 1 in 2; chunguses
// not in memory are never generated for it.
static void rainGreenGrass(int x, int y, int z) {
	for (int dx = -1; dx <= 1; dx++) {
		for (int dy = -1; dy <= 1; dy++) {
			for (int dz = -1; dz <= 1; dz++) {
				const int bx = x + dx, by = y + dy, bz = z + dz;
				if (bigchungusChungusAt(vec{float(bx), float(by), float(bz)}) == nullptr) continue;
				if (worldGetB(bx, by, bz) != BLOCK_DRY_GRASS) continue;
				if ((rngNext() & 1) == 0) bigchungusSetB(bx, by, bz, BLOCK_GRASS);
			}
		}
	}
}

static void rainServerSplash(vec, int x, int y, int z) {
	if (rainSplashFire) rainSplashFire(x, y, z);
	rainGreenGrass(x, y, z);
}

static constexpr rainWorld rainServerWorld = {false, rainServerLoaded, rainServerSolid, rainServerSplash};

void rainUpdateAll() {
	rainPosStep();
	rainCellPass(rainServerWorld);
}
