// The entity pool.
#include "common/game/entity.h"

#include <cstdio>
#include <cstring>

entity entityList[ENTITY_MAX];
u32 entityCount          = 0;
entity *entityFirstFree  = nullptr;

void entityReset() {
	memset(entityList, 0, sizeof(entity) * entityCount);
	entityCount     = 0;
	entityFirstFree = nullptr;
}

entity *entityNew(vec pos, vec rot) {
	entity *e = entityFirstFree;
	if (e) {
		entityFirstFree = (e->next == e) ? nullptr : e->next;
	} else if (entityCount < ENTITY_MAX) {
		e = &entityList[entityCount++];
	} else {
		fprintf(stderr, "entityList Overflow!\n");
		return nullptr;
	}
	memset(e, 0, sizeof *e);
	e->pos = pos;
	e->rot = rot;
	return e;
}

void entityFree(entity *e) {
	if (!e || !entityInUse(e)) return;   // freeing twice would loop the free list
	e->next         = entityFirstFree ? entityFirstFree : e;
	entityFirstFree = e;
}
