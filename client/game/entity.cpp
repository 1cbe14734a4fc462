// The client's world probes and the entity pass.
#include "client/game/entity.h"

#include "client/game/hook.h"
#include "client/game/player.h"
#include "client/game/probe.h"

static chungus *chungusAt(vec p) { return probeChungus(p.x, p.y, p.z); }

// The own player answers for its slot even before playerList holds it.
static const character *characterOf(u32 slot) {
	if (playerID >= 0 && slot == (u32)playerID) return player;
	return slot < PLAYER_SLOTS ? playerList[slot] : nullptr;
}

static const entity *hookEntity(u32 i) { return i < hookCount ? hookList[i].entity : nullptr; }

const entityProbes entityClientProbes = {probeSolid, chungusAt, characterOf, hookEntity};

u32 entityCollision(vec p) { return entityCollisionWith(p, &entityClientProbes); }

void entityUpdate(entity *e) { entityUpdateWith(e, &entityClientProbes); }

void entityUpdateAll() {
	for (u32 i = 0; i < entityCount; i++) {
		entity *e = &entityList[i];
		if (!entityInUse(e)) continue;
		if (!(e->flags & ENTITY_F_UPDATED)) entityUpdate(e);
		e->flags &= ~ENTITY_F_UPDATED;
	}
}
