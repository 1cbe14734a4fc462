// Being positions on the client.
#include "client/game/being.h"

#include "client/game/hook.h"
#include "client/game/player.h"
#include "common/game/animal.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"

static constexpr vec notFound = {-1.f, -1.f, -1.f};

static vec entityPos(const entity *e) { return e ? e->pos : notFound; }

vec beingGetPos(being b) {
	const u32 i = beingID(b);
	switch (beingType(b)) {
	case BEING_CHARACTER: {
		const character *c = nullptr;
		if (playerID >= 0 && i == (u32)playerID) c = player;
		else if (i < PLAYER_SLOTS) c = playerList[i];
		if (!c) return notFound;
		return {c->pos.x, c->pos.y + c->yoff + 0.2f, c->pos.z};
	}
	case BEING_ANIMAL: return i < animalCount ? animalList[i].pos : notFound;
	case BEING_HOOK: return i < hookCount ? entityPos(hookList[i].entity) : notFound;
	case BEING_GRENADE: return i < grenadeCount ? entityPos(grenadeList[i].ent) : notFound;
	case BEING_ITEMDROP: return i < itemDropCount ? entityPos(itemDropList[i].ent) : notFound;
	case BEING_FIRE:
		if (i >= fireCount) return notFound;
		return {(float)fireList[i].x, (float)fireList[i].y, (float)fireList[i].z};
	default: return notFound;
	}
}
