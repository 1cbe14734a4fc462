// The client's fires and their burn check.
#include "client/game/fire.h"

#include "client/game/action.h"
#include "client/game/character.h"
#include "client/game/player.h"
#include "client/game/tick.h"
#include "client/game/world.h"

#include <algorithm>
#include <cstring>

// Keeps the fires packed in the first fireCount slots, each placed fire listed as a being under
// its own index. bl holds that list, so a fire is unlisted before its slot is cleared or its index
// changes. Server updates and the freeing of a chungus change the array; the burn check walks a
// 128th of it per call.
static void unlist(u32 i) {
	beingListDel(fireList[i].bl, beingNew(BEING_FIRE, i));
	fireList[i].bl = nullptr;
}

void fireRecvUpdate(const msgFireUpdate &m) {
	const u32 count = std::min<u32>(m.count, FIRE_MAX);
	for (u32 i = count; i < fireCount; i++) {
		unlist(i);
		fireList[i] = {};
	}
	for (u32 i = fireCount; i < count; i++) fireList[i] = {};
	fireCount = count;
	if (m.index >= count) return;
	fire &f    = fireList[m.index];
	f.x        = m.x;
	f.y        = m.y;
	f.z        = m.z;
	f.strength = m.strength;
	f.bl       = beingListUpdate(f.bl, beingNew(BEING_FIRE, m.index));
}

void fireDel(u32 i) {
	if (i >= fireCount) return;
	const u32 last = fireCount - 1;
	unlist(i);
	// The last fire's being carries its old index, so it leaves its list before the move and is
	// listed again as i below.
	if (i != last) unlist(last);
	fireList[i]    = fireList[last];
	fireList[last] = {};
	fireCount--;
	if (i != last) fireList[i].bl = beingListUpdate(nullptr, beingNew(BEING_FIRE, i));
}

void fireDelChungus(const chungus *c) {
	// Counting down matters: fireDel fills slot i with the last fire, which this loop has already
	// tested.
	for (u32 i = fireCount; i-- > 0;) {
		const fire &f = fireList[i];
		if (f.x >> 8 == c->x && f.y >> 8 == c->y && f.z >> 8 == c->z) fireDel(i);
	}
}

// Weak fires burn within a radius of strength / 100 blocks, strong ones (above 300) within 3.
static bool burns(const fire &f, vec p) {
	const vec d     = vecSub(p, {(float)f.x, (float)f.y, (float)f.z});
	const float d2  = vecDot(d, d);
	const float s2  = (float)f.strength * (float)f.strength;
	return s2 <= 90000.f ? d2 < s2 * 0.0001f : d2 < 9.f;
}

void fireCheckPlayerBurn(u32 tickCounter) {
	character *c = player;
	if (!c || (c->flags & CHAR_F_UNSPAWNED)) return;
	// With 300 fires, tick 5 tests fires 5, 133 and 261, so each fire has its turn once in 128
	// ticks.
	for (u32 i = tickCounter % 128; i < fireCount; i += 128) {
		if (!burns(fireList[i], c->pos)) continue;
		if (characterServices.sfxPlay) characterServices.sfxPlay(CSFX_UNGH);
		overlayColorAnimNew = 0xA03020F0;
		overlayColorAnimDur = 1;
		c->hp               = (i16)std::max(c->hp - 1, -32768);
		if (c->hp <= 0) {
			characterDieReport(c, 0xFFFF, "burned");
			return;
		}
		c->hp = std::min(c->hp, c->maxHp);
	}
}
