// The world's start: pools, table, lookups, the hooks through which the world reaches the simulation's
// records, the seed and its noise maps.
#include "server/sim/worldstartup.h"

#include "common/game/animal.h"
#include "common/game/being.h"
#include "common/game/entity.h"
#include "common/game/gamenatives.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"
#include "server/sim/animal.h"
#include "server/sim/being.h"
#include "server/sim/explode.h"
#include "server/sim/fire.h"
#include "server/sim/itemdrop.h"
#include "server/sim/mining.h"
#include "server/sim/projectile.h"
#include "server/sim/throwable.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/worldgen.h"

void worldStartup(i32 seed, bool noiseMaps) {
	beingListEntryInit();
	beingServerSetLookups();
	entityReset();
	animalListReset();
	itemDropServerReset();
	blockMiningReset();
	throwableListReset();
	grenadeListReset();
	projectileServerReset();
	fireListReset();
	chungusRecords = {animalNew, animalDelChungus, itemDropNew, itemDropDel, fireNewSlot, fireDel, fireSendUpdate,
	                  throwableNewSlot, throwableFree};
	bigchungusMineDrops = blockMiningDropItemsPos;
	gameNativeServices.itemDropNewP = [](vec pos, item itm) { itemDropNewP(pos, itm); };
	gameNativeServices.explode = explode;   // the shared native explode is the server's blast
	chungusInit();
	chunkInit();
	bigchungusInit();
	freeTime        = 0;
	optionWorldSeed = seed;
	if (noiseMaps) bigchungusGenNoiseMaps();
}
