// The marking animal hit test.
#include "server/sim/animalhit.h"

#include "common/game/animal.h"
#include "server/sim/being.h"

// Looks up the being list of the block holding pos and stamps mark on the animals close enough to
// count as touched. The stamp is the only state written, so repeating the call with the same mark
// counts newly touched animals only.
u32 animalHitCheck(vec pos, u16 mark, being exclude) {
	// Negated so that NaN fails too, before the casts to u16.
	if (!(pos.x >= 0.f && pos.x < 65536.f && pos.y >= 0.f && pos.y < 32768.f && pos.z >= 0.f && pos.z < 65536.f))
		return 0;
	const beingList *l = beingListGet((u16)pos.x, (u16)pos.y, (u16)pos.z);
	if (l == nullptr) return 0;
	u32 hits = 0;
	for (const beingListEntry *e = l->first; e != nullptr; e = e->next) {
		for (u32 i = 0; i < BEING_LIST_ENTRY_IDS; i++) {
			const being b = e->ID[i];
			if (beingType(b) != BEING_ANIMAL || b == exclude) continue;
			const u32 idx = beingID(b);
			if (idx >= animalCount) continue;
			animal *a = &animalList[idx];
			if (a->hitMark == mark) continue;
			const vec d = vecSub(a->pos, pos);
			if (vecDot(d, d) >= 1.f) continue;
			a->hitMark = mark;
			hits++;
		}
	}
	return hits;
}
