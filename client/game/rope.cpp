// The client's rope pass.
#include "client/game/rope.h"

#include "client/game/being.h"
#include "client/game/character.h"
#include "client/game/entity.h"
#include "client/game/hook.h"
#include "client/game/player.h"
#include "common/game/animal.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"

// Walks the rope list each tick and pulls both ends of every rope stretched beyond its length. An
// end is a being, so it is first resolved to a position, then the pull is computed and trimmed
// against blocks, and moveEnd applies it to whatever kind of object the being names. Hook ends are
// resolved through the rope's index, which is why it is passed all the way down.
static constexpr vec NOT_FOUND = {-1.f, -1.f, -1.f};

// The player that owns a rope, or -1 for ropes beyond the players' blocks.
static int ropeOwner(u32 index) { return index < ROPE_SLOTS_PER_PLAYER * PLAYER_SLOTS ? (int)(index / ROPE_SLOTS_PER_PLAYER) : -1; }

// For another player's rope the id in b is ignored. Ropes without an owner fall through to this
// client's hooks, and the owner >= 0 test keeps -1 from indexing playerList.
static entity *hookEntityOf(u32 index, being b) {
	const int owner = ropeOwner(index);
	if (owner >= 0 && owner != playerID) {
		const character *c = playerList[owner];
		return c && c->hook ? c->hook->entity : nullptr;
	}
	const u32 i = beingID(b);
	return i < hookCount ? hookList[i].entity : nullptr;
}

vec ropeEndPos(u32 index, being end) {
	if (beingType(end) != BEING_HOOK) return beingGetPos(end);
	const entity *e = hookEntityOf(index, end);
	return e ? e->pos : NOT_FOUND;
}

static void moveBody(vec &pos, vec &vel, vec dp, vec dv) {
	pos = vecAdd(pos, dp);
	vel = vecAdd(vel, dv);
}

static void moveEntity(entity *e, vec dp, vec dv) {
	if (e) moveBody(e->pos, e->vel, dp, dv);
}

// A fire has only its cell: it moves by the whole blocks of the change.
static void moveFire(u32 i, vec dp) {
	if (i >= fireCount) return;
	fire &f = fireList[i];
	// The casts truncate toward zero: a change of 0.9 moves nothing, -1.5 moves one block back.
	f.x     = (u16)(f.x + (int)dp.x);
	f.y     = (u16)(f.y + (int)dp.y);
	f.z     = (u16)(f.z + (int)dp.z);
	// Must follow the new coordinates, so that the fire is listed under the cell it moved to.
	f.bl    = beingListUpdate(f.bl, beingNew(BEING_FIRE, i));
}

static void moveEnd(u32 index, being b, vec dp, vec dv) {
	const u32 i = beingID(b);
	switch (beingType(b)) {
	case BEING_CHARACTER: {
		character *c = playerID >= 0 && i == (u32)playerID ? player : i < PLAYER_SLOTS ? playerList[i] : nullptr;
		if (c) moveBody(c->pos, c->vel, dp, dv);
		break;
	}
	case BEING_ANIMAL:
		if (i < animalCount && animalList[i].type) moveBody(animalList[i].pos, animalList[i].vel, dp, dv);
		break;
	case BEING_HOOK: moveEntity(hookEntityOf(index, b), dp, dv); break;
	case BEING_GRENADE:
		if (i < grenadeCount) moveEntity(grenadeList[i].ent, dp, dv);
		break;
	case BEING_ITEMDROP:
		if (i < itemDropCount) moveEntity(itemDropList[i].ent, dp, dv);
		break;
	case BEING_FIRE: moveFire(i, dp); break;
	default: break;
	}
}

void ropePullTowards(u32 index, being to, being from, float length, float share) {
	const vec pt = ropeEndPos(index, to), pf = ropeEndPos(index, from);
	// Any negative x counts as not found, not just NOT_FOUND itself.
	if (pt.x < 0.f || pf.x < 0.f) return;
	const vec d      = vecSub(pt, pf);
	const float dist = vecMag(d);
	if (length > dist || (dist == 0.f && length > 0.f)) return;
	const vec n     = dist > 0.f ? vecMulS(d, 1.f / dist) : vecZero();
	const vec pull  = vecMulS(n, (dist - length) * share);
	const u32 col   = entityCollision(pf);
	vec step        = pull;
	// Only the blocked axis is dropped, from position and velocity alike, so the end can still
	// slide along the others.
	if ((pull.x < 0.f && (col & 0x110)) || (pull.x > 0.f && (col & 0x220))) step.x = 0.f;
	if ((pull.z < 0.f && (col & 0x440)) || (pull.z > 0.f && (col & 0x880))) step.z = 0.f;
	if ((pull.y < 0.f && (col & 0x0F)) || (pull.y > 0.f && (col & 0xF0))) step.y = 0.f;
	// At distance 10, length 6 and share 0.5 the pull is 2: the end moves 1.2 blocks and gains 0.4
	// velocity.
	moveEnd(index, from, vecMulS(step, 0.6f), vecMulS(step, 0.2f));
}

void ropeUpdateAll() {
	for (u32 i = 0; i < ROPE_MAX; i++) {
		const rope &r = ropeList[i];
		// Written as a negated comparison so that a NaN length is skipped along with negative
		// ones.
		if (r.a <= 0xFFFFFF || r.b == 0 || !(r.length >= 0.f)) continue;
		const ropeShares s = ropeSharesOf(r.a, r.b);
		ropePullTowards(i, r.a, r.b, r.length, s.a);
		// Positions are read afresh, so this pull sees the distance already shortened by the
		// first.
		ropePullTowards(i, r.b, r.a, r.length, s.b);
	}
}
