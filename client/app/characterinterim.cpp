// Temporary character reset for the network client (see the header).
#include "client/app/characterinterim.h"

#include "client/game/hook.h"
#include "client/game/player.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/rng.h"
#include "common/game/rope.h"

#include <cstring>

// Unlinks hook and character in both directions; without a hook it returns at once, so a repeated
// call does nothing.
void characterTakeBackHookInterim(character *c) {
	hook *h = c->hook;
	if (!h) return;
	entityFree(h->entity);
	h->entity = nullptr;
	h->parent = nullptr;
	if (h->rope) *h->rope = rope{0, 0, 0.f, 0};
	h->rope     = nullptr;
	h->attached = 0;
	h->hooked = h->returning = 0;
	c->hook                  = nullptr;
}

void characterInitInterim(character *c) {
	// Must precede the memset, which wipes c->hook and with it the way to the hook's entity and
	// rope.
	characterTakeBackHookInterim(c);
	memset(c, 0, sizeof *c);
	c->hp = c->maxHp = 20;
	c->zoom          = 1.f;
	c->rot           = {135.f, 15.f, 0.f};
	c->miningTarget[0] = c->miningTarget[1] = c->miningTarget[2] = -1;
	// Bits 16 to 25 of the random number, so 0 to 1023.
	c->breathing                                             = (rngNext() >> 16) & 1023;
	if (c == player) c->flags = CHAR_F_UNSPAWNED;
}
