// Being positions, being lists and their shared entry pool.
#include "common/game/being.h"

#include "common/game/animal.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"
#include "common/platform/exitcode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns typed references into positions and keeps the beings of a place in chains of pooled
// entries. beingListEntryInit has to run before the first add, since entryTake has no pool
// otherwise, and beingListSetLookups before the first beingListUpdate, which without lookups takes
// a being out of its list and puts it nowhere. Adds draw entries from the pool; removals and frees
// give emptied ones back.
beingListEntry *beingListEntryList      = nullptr;
beingListEntry *beingListEntryFirstFree = nullptr;
u32 beingListEntryCount                 = 0;
static u32 beingListEntryFreed          = 0;   // entries on the free list

static beingPosFunc lookupPos  = nullptr;
static beingListAtFunc lookupAt = nullptr;

static constexpr vec notFound = {-1.f, -1.f, -1.f};

static vec entityPos(const entity *e) { return e ? e->pos : notFound; }

vec beingGetPosWith(being b, const entityProbes *w) {
	const u32 i = beingID(b);
	switch (beingType(b)) {
	case BEING_CHARACTER: {
		const character *c = w->characterOf(i);
		if (!c) return notFound;
		return {c->pos.x, c->pos.y + c->yoff + 0.2f, c->pos.z};
	}
	case BEING_ANIMAL: return i < animalCount ? animalList[i].pos : notFound;
	case BEING_HOOK: return w->hookEntity ? entityPos(w->hookEntity(i)) : notFound;
	case BEING_GRENADE: return i < grenadeCount ? entityPos(grenadeList[i].ent) : notFound;
	case BEING_ITEMDROP: return i < itemDropCount ? entityPos(itemDropList[i].ent) : notFound;
	case BEING_FIRE:
		if (i >= fireCount) return notFound;
		return {(float)fireList[i].x, (float)fireList[i].y, (float)fireList[i].z};
	default: return notFound;
	}
}

void beingListEntryInit() {
	if (!beingListEntryList) {
		beingListEntryList = (beingListEntry *)calloc(BEING_LIST_ENTRY_MAX, sizeof(beingListEntry));
		if (!beingListEntryList) {
			fprintf(stderr, "Couldn't allocate beingListEntryList, exiting!\n");
			exit(EXITCODE_NO_MEMORY);
		}
	} else {
		// Only entries handed out so far can hold data, so the count must still have its old value
		// here. Lists filled earlier need beingListInit afterwards, as their entries will be
		// handed out again.
		memset(beingListEntryList, 0, sizeof(beingListEntry) * beingListEntryCount);
	}
	beingListEntryFirstFree = nullptr;
	beingListEntryCount     = 0;
	beingListEntryFreed     = 0;
}

u32 beingListEntryUsed() { return beingListEntryCount - beingListEntryFreed; }

void beingListSetLookups(beingPosFunc pos, beingListAtFunc at) {
	lookupPos = pos;
	lookupAt  = at;
}

// The pool hands out entries in index order; freed ones come back first. Fresh entries are all zero.
static beingListEntry *entryTake() {
	beingListEntry *e = beingListEntryFirstFree;
	if (e) {
		beingListEntryFirstFree = e->next;
		beingListEntryFreed--;
	} else if (beingListEntryList && beingListEntryCount < BEING_LIST_ENTRY_MAX) {
		e = &beingListEntryList[beingListEntryCount++];
	} else {
		return nullptr;
	}
	e->next = nullptr;
	return e;
}

// Wipes the ids so that entryTake need not, and overwrites next, so a caller walking a chain must
// read next beforehand.
static void entryGive(beingListEntry *e) {
	memset(e->ID, 0, sizeof e->ID);
	e->next                 = beingListEntryFirstFree;
	beingListEntryFirstFree = e;
	beingListEntryFreed++;
}

void beingListInit(beingList *l, beingList *parent) {
	l->first  = nullptr;
	l->parent = parent;
}

void beingListAdd(beingList *l, being b) {
	if (!l || b == 0) return;   // a 0 id would end the entry it sits in
	if (!l->first) {
		beingListEntry *e = entryTake();
		if (!e) {
			fprintf(stderr, "bl->first == NULL\n");
			return;
		}
		e->ID[0] = b;
		l->first = e;
		return;
	}
	// As ids are packed, reaching a 0 slot proves that b was compared with every id and is new. A
	// 15th being finds the first entry full and opens a second, sitting in its slot 0.
	for (beingListEntry *e = l->first;; e = e->next) {
		for (u32 i = 0; i < BEING_LIST_ENTRY_IDS; i++) {
			if (e->ID[i] == b) return;
			if (e->ID[i] == 0) {
				e->ID[i] = b;
				return;
			}
		}
		if (!e->next) {
			beingListEntry *n = entryTake();
			if (!n) {
				fprintf(stderr, "lastEntry->next == NULL\n");
				return;
			}
			n->ID[0] = b;
			e->next  = n;
			return;
		}
	}
}

void beingListDel(beingList *l, being b) {
	if (!l) return;
	if (b && l->parent) beingListDel(l->parent, b);
	beingListEntry *hole = nullptr;
	u32 holeSlot         = 0;
	for (beingListEntry *e = l->first; e && !hole; e = e->next) {
		for (u32 i = 0; i < BEING_LIST_ENTRY_IDS; i++) {
			if (e->ID[i] == 0) return;
			if (e->ID[i] == b) {
				hole     = e;
				holeSlot = i;
				break;
			}
		}
	}
	if (!hole) return;
	beingListEntry *prev = nullptr;
	beingListEntry *last = l->first;
	while (last->next) {
		prev = last;
		last = last->next;
	}
	// The chain's last id fills the gap, so order is not kept. With 16 ids in entries of 14 and 2,
	// removing slot 3 of the first moves slot 1 of the second there. If b is itself the last id,
	// it is copied onto itself and then cleared.
	u32 top = BEING_LIST_ENTRY_IDS - 1;
	while (top > 0 && last->ID[top] == 0) top--;
	hole->ID[holeSlot] = last->ID[top];
	last->ID[top]      = 0;
	if (last->ID[0] == 0) {
		if (prev) prev->next = nullptr;
		else l->first = nullptr;
		entryGive(last);
	}
}

// Float to int, truncating toward zero; NaN and values beyond int give -1, as an unresolved being does.
static int truncCoord(float f) {
	// The range test is negated so that NaN, which fails both comparisons, also gives -1.
	if (!(f > -2147483520.f && f < 2147483520.f)) return -1;
	return (int)f;
}

beingList *beingListUpdate(beingList *l, being b) {
	if (b == 0) return nullptr;
	beingList *target = nullptr;
	if (lookupPos && lookupAt) {
		const vec p = lookupPos(b);
		target      = lookupAt(truncCoord(p.x), truncCoord(p.y), truncCoord(p.z));
	}
	if (target == l) return l;
	// Removal climbs to the parents, so it must precede the add: for a being moving from a chunk's
	// list to the enclosing one, the reverse order would delete the id just added.
	if (l) beingListDel(l, b);
	if (!target) return nullptr;
	beingListAdd(target, b);
	return target;
}

void beingListFree(beingList *l) {
	if (!l) return;
	beingListEntry *e = l->first;
	while (e) {
		beingListEntry *n = e->next;
		entryGive(e);
		e = n;
	}
	l->first = nullptr;
}
