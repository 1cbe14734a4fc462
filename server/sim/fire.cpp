// Server fire slots. Fires have no free list: deleting moves the last fire into the hole, so both fires'
// being-list entries are redone.
#include "server/sim/fire.h"

#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/messages.h"
#include "common/game/rng.h"
#include "server/net/sendbuf.h"

#include <cstring>

u32 fireNewSlot() {
	if (fireCount < FIRE_MAX) return fireCount++;
	const u32 i = rngNext() & (FIRE_MAX - 1);
	// The overwritten fire's entry would otherwise point a being list at the new fire's cell.
	if (fireList[i].bl != nullptr) beingListDel(fireList[i].bl, beingNew(BEING_FIRE, i));
	fireList[i].bl = nullptr;
	return i;
}

void fireDel(u32 i) {
	if (i >= fireCount) return;
	const u32 last = fireCount - 1;
	if (fireList[i].bl != nullptr) beingListDel(fireList[i].bl, beingNew(BEING_FIRE, i));
	if (i != last && fireList[last].bl != nullptr) beingListDel(fireList[last].bl, beingNew(BEING_FIRE, last));
	fireList[i] = fireList[last];
	memset(&fireList[last], 0, sizeof(fire));
	fireCount--;
	fireList[i].bl = nullptr;
	if (i != last) fireList[i].bl = beingListUpdate(nullptr, beingNew(BEING_FIRE, i));
}

void fireSendUpdateTo(int c, u32 i) {
	if (i >= fireCount || i >= FIRE_MAX) return;
	const fire &f = fireList[i];
	const msgFireUpdate m{static_cast<u16>(i), static_cast<u16>(fireCount), f.x, f.y, f.z, f.strength};
	serverSendMsg(c < 0 ? -1 : c, m);
}

void fireSendUpdate(u32 i) { fireSendUpdateTo(-1, i); }

i32 fireBlockBurnRate(u8 b) {
	if (b == BLOCK_GRASS || b == BLOCK_COAL || blocks[b].category == BLOCK_CAT_WOOD) return 4;
	if (blocks[b].category == BLOCK_CAT_LEAVES) return 6;
	return 1;
}
