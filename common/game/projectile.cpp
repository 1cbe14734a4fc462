// The projectile and fire pools.
#include "common/game/projectile.h"

#include <cstring>

projectile projectileList[PROJECTILE_MAX];
fire fireList[FIRE_MAX];
u32 fireCount = 0;

// Zeroed bytes free the whole pool at once, because style 0 marks a free slot.
void projectileListReset() { memset(projectileList, 0, sizeof projectileList); }

void fireListReset() {
	memset(fireList, 0, sizeof fireList);
	fireCount = 0;
}
