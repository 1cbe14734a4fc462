// Being damage on the server.
#include "server/sim/beingdamage.h"

#include "common/game/animal.h"
#include "common/game/messages.h"
#include "server/net/client.h"
#include "server/net/sendbuf.h"
#include "server/sim/animal.h"

#include <algorithm>
#include <cmath>

// Knock-back travels as a byte of 1/16 blocks.
static u8 beingKnockbackByte(float kb) {
	const float v = kb * 16.f;
	// A knock-back of 3 becomes 48, and 16 or more is cut to 255. Negative values and NaN fail
	// both tests and give 0.
	return v >= 255.f ? 255 : v > 0.f ? (u8)v : 0;
}

static i16 beingDamageI16(i32 hp) { return (i16)std::clamp<i32>(hp, INT16_MIN, INT16_MAX); }

static void beingDamageAnimal(animal *a, i32 hp, u8 cause, float knockback, being culprit, vec src) {
	// Subtracted in 32 bits and clamped, so a large hit cannot wrap the signed byte: 20 - 300 is
	// stored as -128.
	a->health = (i8)std::clamp<i32>((i32)a->health - hp, -128, 127);
	if (a->health <= 0) {
		// The death step needs the record, so it runs before the slot is deleted; a must not be
		// used afterwards.
		animalRDie(a);
		animalDel((u32)(a - animalList));
		return;
	}
	if (fabsf(a->vel.y) < 0.001f) a->vel.y = 0.03f;
	a->target = culprit;
	// A hit while fleeing sets the aggressive flag, so later hits lead straight to a fight.
	if (a->state == ANIMAL_S_FLEE || (a->flags & ANIMAL_F_AGGRESSIVE)) {
		a->flags |= ANIMAL_F_AGGRESSIVE;
		a->state = ANIMAL_S_FIGHT;
	} else {
		a->state = ANIMAL_S_FLEE;
	}
	const vec n = vecNorm(vecSub(a->pos, src));
	// Clubbing pushes three times as hard: knock-back 3 adds a speed of 0.09 instead of 0.03.
	a->vel      = vecAdd(a->vel, vecMulS(n, knockback * (cause == CAUSE_CLUBBED ? 0.03f : 0.01f)));
}

void beingDamage(being target, i32 hp, u8 cause, float knockback, being culprit, vec src) {
	animal *a = nullptr;
	if (beingType(target) == BEING_ANIMAL) {
		const u32 i = beingID(target);
		// Checked before the announcement, so clients hear nothing about a hit on an unused animal
		// slot.
		if (i >= animalCount || i >= ANIMAL_MAX || animalList[i].type == 0) return;
		a = &animalList[i];
	}
	msgBeingGotHit hit{};
	hit.damage    = beingDamageI16(hp);
	hit.cause     = cause;
	hit.knockback = beingKnockbackByte(knockback);
	hit.target    = target;
	hit.culprit   = culprit;
	serverSendMsg(-1, hit);
	if (beingType(target) == BEING_CHARACTER) {
		const u32 slot = beingID(target);
		if (slot >= clientCount || slot >= CLIENT_MAX) return;
		msgBeingDamage m{};
		m.damage    = hit.damage;
		m.cause     = cause;
		m.knockback = hit.knockback;
		m.target    = target;
		m.culprit   = culprit;
		m.pos       = netVecOf(src);
		serverSendMsg((int)slot, m);
		return;
	}
	if (a != nullptr) beingDamageAnimal(a, hp, cause, knockback, culprit, src);
}
