// Client-side animals.
#include "client/game/animal.h"

#include "client/game/entity.h"
#include "client/game/world.h"
#include "common/game/messages.h"

#include <algorithm>

// Keeps the pool of animal copies moving between server messages and overwrites them when one
// arrives. The tick moves live slots, then refreshes being lists, while a sync resizes the pool
// and rewrites one slot. Type 0 marks an empty slot, and the sync keeps animalUsedCount and the
// being-list link in step with it.
static u32 refreshCounter = 0;

void animalClientReset() {
	animalListReset();
	refreshCounter = 0;
}

void animalUpdateAll() {
	// The test decrements before the body runs, so a count of 3 visits 2, 1, 0 and a count of 0
	// visits nothing.
	for (u32 i = std::min(animalCount, ANIMAL_MAX); i-- > 0;) {
		animal *a = &animalList[i];
		if (a->type != 0) animalMoveWith(a, &entityClientProbes);
	}
	animalBeingListRefresh(refreshCounter++);
}

// A slot the server no longer fills: out of its being list and empty.
static void animalClear(u32 i) {
	animal *a = &animalList[i];
	if (a->bl != nullptr) beingListDel(a->bl, beingNew(BEING_ANIMAL, i));
	a->bl = nullptr;
	if (a->type != 0) animalUsedCount--;
	a->type = 0;
}

void animalSyncFromServer(const msgAnimalSync &m) {
	const u32 count = std::min<u32>(m.count, ANIMAL_MAX);
	// At most one of these loops does work: 10 to 7 clears slots 7 to 9, while 7 to 10 blanks
	// them.
	for (u32 i = count; i < animalCount; i++) animalClear(i);
	for (u32 i = animalCount; i < count; i++) animalList[i] = animal{};
	animalCount = count;
	if (m.index >= count) return;
	animal *a = &animalList[m.index];
	// Both tests compare the old type with the new one, so they must run before a->type is
	// overwritten.
	if (a->type == 0 && m.type != 0) animalUsedCount++;
	if (a->type != 0 && m.type == 0) animalUsedCount--;
	a->pos       = vecOfNet(m.pos);
	a->vel       = vecOfNet(m.vel);
	a->gvel      = vecOfNet(m.gvel);
	a->rot.x     = m.rot[0];
	a->rot.y     = m.rot[1];
	a->grot.x    = m.grot[0];
	a->grot.y    = m.grot[1];
	a->target    = m.target;
	a->flags     = m.flags;
	a->type      = m.type;
	a->state     = m.state;
	a->age       = m.age;
	a->health    = m.health;
	a->hunger    = m.hunger;
	a->pregnancy = m.pregnancy;
	a->sleepy    = m.sleepy;
	const being b = beingNew(BEING_ANIMAL, m.index);
	if (a->type != 0) {
		a->bl = beingListUpdate(a->bl, b);
	} else if (a->bl != nullptr) {
		beingListDel(a->bl, b);
		a->bl = nullptr;
	}
}

void animalDelChungus(const chungus *c) {
	for (u32 i = 0; i < animalCount && i < ANIMAL_MAX; i++) {
		const animal &a = animalList[i];
		if (a.type == 0) continue;
		// Truncated chungus coordinates of a position outside the world never match.
		if (!(a.pos.x >= 0.f && a.pos.x < 65536.f && a.pos.y >= 0.f && a.pos.y < 65536.f && a.pos.z >= 0.f &&
		      a.pos.z < 65536.f))
			continue;
		// With x = 700.9 the cast gives 700 and the division chungus 2.
		if ((int)a.pos.x / 256 == c->x && (int)a.pos.y / 256 == c->y && (int)a.pos.z / 256 == c->z) animalDel(i);
	}
}
