// Loose things riding on entities: item drops, thrown items and grenades, shared by both programs.
#pragma once
#include "common/game/being.h"
#include "common/game/item.h"
#include "common/game/util.h"

struct entity;

struct itemDrop {
	entity *ent;   // null for a free slot
	item itm;      // an empty item marks a free slot
	u16 animTicks;
	i16 player;      // server slot whose pick-up request is pending, -1 none
	u16 fireIndex;   // server
	i16 burnTicks;   // server
};
static_assert(sizeof(itemDrop) == 24);

constexpr u32 ITEM_DROP_MAX = 16384;
extern itemDrop itemDropList[ITEM_DROP_MAX];
extern u32 itemDropCount;

enum : u8 {
	THROW_SPIN    = 1,
	THROW_HEAVY   = 2,
	THROW_PIERCE  = 4,
	THROW_COLLECT = 8,
	THROW_BURNING = 16,
};

struct throwable {
	entity *ent;   // null for a free slot
	item itm;
	i16 nextFree;   // -1 while in use, else the free-list link
	i16 counter;
	u8 flags;
	u8 damage;
	being thrower;
};
static_assert(sizeof(throwable) == 24);

constexpr u32 THROWABLE_MAX = 2048;
extern throwable throwableList[THROWABLE_MAX];
extern u32 throwableCount;
extern i16 throwableFirstFree;
// In use with an entity: the only throwables the server's passes and its chungus files look at.
inline bool throwableActive(const throwable *t) { return t->nextFree == -1 && t->ent != nullptr; }

struct grenade {
	entity *ent;
	i32 fuse;   // server: ticks until it goes off
	float strength;
	float clusterCount;
	float clusterStrength;
};
static_assert(sizeof(grenade) == 24);

constexpr u32 GRENADE_MAX = 512;
extern grenade grenadeList[GRENADE_MAX];
extern u32 grenadeCount;

void itemDropListReset();
void throwableListReset();
void grenadeListReset();
