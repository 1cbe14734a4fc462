// The animals' vote, the shared state handlers and the bunny. Draws follow a fixed order: each chance is
// its own draw, taken before any other condition of its test, so a seed gives one behaviour.
#include "server/sim/animalbehave.h"

#include "common/game/blockid.h"
#include "common/game/character.h"
#include "server/net/client.h"
#include "server/sim/animal.h"
#include "server/sim/animalhostile.h"
#include "server/sim/being.h"
#include "server/sim/beingdamage.h"
#include "server/world/bigchungus.h"

#include <cmath>

// Decides what animals do next by a vote. animalThinkAll hands a slice of the pool to the think
// routine of each animal's kind; the bunny's is here, and the shared helpers add signed amounts to
// sixteen tallies, one per state. A think seeds the tallies with noise, adds threats, needs and
// chance events, lets the current state's handler move the animal and vote, and ends in
// animalStateChange, which picks the winner. Handlers write goal velocity and goal rotation, plus
// small hops in vel.y; the movement pass in animal.cpp carries the animal on and removes it once
// health, hunger or sleepy falls below 1.
static constexpr float DEG = 180.f / (float)M_PI;

static u32 thinkCounter = 0;

void animalThinkReset() { thinkCounter = 0; }

// Converts with saturation, because casting an out-of-range float to an integer is undefined.
// 2147483520 is the largest float below 2^31, and a NaN fails all three tests and adds 0. The sum
// itself is unsigned, so it wraps instead of overflowing.
void animalVoteAdd(animalVote &v, u32 s, float amount) {
	i32 n = 0;
	if (amount >= 2147483520.f) n = INT32_MAX;
	else if (amount <= -2147483648.f) n = INT32_MIN;
	else if (amount == amount) n = (i32)amount;
	v[s] += (u32)n;
}

static i32 voteAt(const animalVote &v, u32 s) { return (i32)v[s]; }

static being animalBeing(const animal *a) { return beingNew(BEING_ANIMAL, (u32)(a - animalList)); }

static bool inWorld(int x, int y, int z) {
	return x >= 0 && x <= 65535 && y >= 0 && y <= 32767 && z >= 0 && z <= 65535;
}

// With no living player in range the result is 4096 and the slot -1, so callers that test only for
// a short distance need not look at the slot.
float animalClosestPlayer(const animal *a, int *slot) {
	float best = 4096.f;
	*slot      = -1;
	for (u32 i = 0; i < clientCount && i < CLIENT_MAX; i++) {
		const character *c = clients[i].character;
		if (clients[i].state != CS_PLAYING || c == nullptr || c->hp <= 0) continue;
		const float d = vecMag(vecSub(c->pos, a->pos));
		if (d < best) {
			best  = d;
			*slot = (int)i;
		}
	}
	return best;
}

being animalFindFOFTarget(const animal *a) {
	int slot      = -1;
	const float d = animalClosestPlayer(a, &slot);
	return slot >= 0 && d < 32.f ? beingNew(BEING_CHARACTER, (u32)slot) : 0;
}

// Compares squared distances, starting from 65536 = 256 * 256, so the result is 256 with a null
// out when nobody is nearer. male is compared with the masked flag: pass 0 or ANIMAL_F_MALE, not a
// bool.
float animalClosestAnimal(vec pos, animal **out, u32 type, u32 male) {
	float best = 65536.f;
	*out       = nullptr;
	for (u32 i = 0; i < animalCount && i < ANIMAL_MAX; i++) {
		animal *o = &animalList[i];
		if (o->type != type || (o->flags & ANIMAL_F_MALE) != male) continue;
		// The caller passes a position, not itself, so an exact match is how the asking animal is
		// left out. It also keeps the offset to the found partner from being zero when animalSHeat
		// normalises it.
		if (o->pos.x == pos.x && o->pos.y == pos.y && o->pos.z == pos.z) continue;
		const vec d    = vecSub(o->pos, pos);
		const float d2 = vecDot(d, d);
		if (d2 < best) {
			best = d2;
			*out = o;
		}
	}
	return sqrtf(best);
}

// Being lists hold other kinds too, fires among them, so a closest being that is no animal becomes
// null here.
static animal *animalOfBeing(being b) {
	if (beingType(b) != BEING_ANIMAL || beingID(b) >= animalCount) return nullptr;
	return &animalList[beingID(b)];
}

animal *animalClosestInCell(const animal *a, float *d) {
	const vec p = a->pos;
	// Tested before the casts to u16, which could not hold such coordinates; written as a negated
	// conjunction so that a NaN is refused as well. d stays untouched on this path.
	if (!(p.x >= 0.f && p.x < 65536.f && p.y >= 0.f && p.y < 32768.f && p.z >= 0.f && p.z < 65536.f))
		return nullptr;
	beingList *l = beingListGet((u16)p.x, (u16)p.y, (u16)p.z);
	return animalOfBeing(beingListGetClosest(l, animalBeing(a), d));
}

void animalStateChange(animal *a, animalVote &v) {
	const u32 s = a->state;
	// The current state gets a head start that fades with stateTicks, and squaring a positive rest
	// makes it hard to beat. A tally of 30 after 100 thinks gives 30 + 512 - 100 = 442, squared
	// 195364; after 600 thinks it is -58 and stays as it is.
	if (s < 16) {
		v[s] += 512;
		const u32 x = v[s] - (u32)a->stateTicks;
		v[s]        = (i32)x <= 0 ? x : x * x;
	}
	u32 best = 0;
	// Strictly greater, so a tie goes to the lower state number.
	for (u32 i = 1; i < 16; i++)
		if (voteAt(v, i) > voteAt(v, best)) best = i;
	if (best == s) return;
	a->stateTicks = 0;
	if (s == ANIMAL_S_SLEEP) {
		// Sleep laid the animal on its side through grot.y; waking stands it up again, with a hop
		// when it wakes to fight or flee.
		a->grot.y = 0.f;
		if (!(a->flags & ANIMAL_F_AIRBORNE) && (best == ANIMAL_S_FIGHT || best == ANIMAL_S_FLEE)) a->vel.y = 0.04f;
	}
	a->state = (u8)best;
}

void animalWalkYaw(animal *a, float deg, float speed) {
	a->gvel.x = cosf(deg / DEG) * speed;
	a->gvel.z = sinf(deg / DEG) * speed;
}

void animalWander(animal *a) {
	// These draws are independent and a later one overrides an earlier: a walk begun on the last
	// line replaces a stop from the second.
	if (animalChance(3)) a->grot.x = a->rot.x + animalRngU() * 4.f;
	if (animalChance(4)) a->gvel = vecZero();
	if (animalChance(5)) a->grot.y = animalRngU() * 10.f;
	if (animalChance(6)) a->grot.x = animalRngU() * 360.f;
	if (animalChance(5)) animalWalkYaw(a, a->rot.x - 90.f, 0.01f);
}

void animalSLoiter(animal *a, animalVote &v) {
	animalWander(a);
	animalVoteAddI(v, ANIMAL_S_PLAY, rngNext() & 127);
}

static void animalHeal(animal *a) {
	if (a->health < animalGetMaxHealth(a->type)) a->health = animalI8Add(a->health, 1);
}

void animalSSleep(animal *a, animalVote &v) {
	a->gvel = vecZero();
	// sleepy is a reserve that runs down, so a high value means rested: 64 gives 48 * 48 = 2304
	// towards waking, 16 gives nothing.
	animalVoteAddI(v, ANIMAL_S_CHILL, (i64)(a->sleepy - 16) * (a->sleepy - 16));
	a->grot.y = (a->flags & ANIMAL_F_SLEEP_SIDE) ? -90.f : 90.f;
	if (animalChance(2)) a->sleepy = animalI8Add(a->sleepy, 1);
	if (animalChance(6)) animalHeal(a);
}

void animalSPlayful(animal *a, animalVote &v) {
	if (animalChance(5) && !(a->flags & ANIMAL_F_AIRBORNE)) a->vel.y = 0.03f;
	if (animalChance(4)) a->gvel = vecZero();
	if (animalChance(4)) a->grot.y = animalRngU() * 16.f;
	if (animalChance(4)) a->grot.x = animalRngU() * 360.f;
	if (animalChance(3)) {
		animalWalkYaw(a, -90.f - a->rot.x, 0.02f);
		a->gvel.y = 0.f;
	}
	animalVoteAddI(v, ANIMAL_S_CHILL, (i64)a->age * 4);
}

// The block under the animal's feet cell, generating; air outside the world.
static u8 animalBlockBelow(const animal *a, int *x, int *y, int *z) {
	const vec p = a->pos;
	// The coordinates are written only past this test, so callers may use them only after a
	// nonzero block came back. The y range is one higher than the world's because the cell below
	// is read: a y of 65.2 looks at 64.
	if (!(p.x >= 0.f && p.x < 65536.f && p.y >= 1.f && p.y < 32769.f && p.z >= 0.f && p.z < 65536.f)) return 0;
	*x = (int)p.x, *y = (int)p.y - 1, *z = (int)p.z;
	return inWorld(*x, *y, *z) ? worldGetB(*x, *y, *z) : 0;
}

void animalSFoodSearch(animal *a, animalVote &v) {
	int x, y, z;
	if (animalBlockBelow(a, &x, &y, &z) == BLOCK_GRASS) {
		a->gvel = vecZero();
		animalVoteAddI(v, ANIMAL_S_EAT, 65536);
	}
	// hunger is a reserve as well: at 40 the search loses 24 * 24 = 576 votes, below 16 none.
	if (a->hunger >= 16) animalVoteAddI(v, ANIMAL_S_FOOD_SEARCH, -(i64)(a->hunger - 16) * (a->hunger - 16));
	if (animalChance(2)) a->grot.y = animalRngU() * 16.f;
	if (animalChance(2)) a->grot.x = animalRngU() * 360.f;
	if (animalChance(3)) animalWalkYaw(a, -90.f - a->rot.x, 0.01f);
	if (animalChance(4)) a->gvel = vecZero();
}

void animalSEat(animal *a, animalVote &v) {
	int x, y, z;
	if (animalBlockBelow(a, &x, &y, &z) != BLOCK_GRASS) {
		// Cancels the 65536 that the search gives for grass, so an animal whose grass is gone
		// moves on.
		animalVoteAddI(v, ANIMAL_S_EAT, -65536);
		return;
	}
	animalVoteAddI(v, ANIMAL_S_EAT, a->hunger < 17 ? -1 : -(i64)(a->hunger - 16) * (a->hunger - 16));
	if (animalChance(3)) a->hunger = animalI8Add(a->hunger, 1);
	if (animalChance(5)) animalHeal(a);
	// Grazing can use up the grass; the next think on this spot then takes the early return above.
	if (animalChance(7)) bigchungusSetB(x, y, z, BLOCK_DIRT);
}

void animalPoop(animal *a, animalVote &v) {
	if (a->hunger < 24) return;
	// One chance in 1024 per think when well fed, one in 2048 from 24 to 47.
	const u32 mask = a->hunger >= 48 ? 0x3FF : 0x7FF;
	if ((rngNext() & mask) != 0) return;
	animalDropItem(a->pos, ANIMAL_ITEM_POOP, 1);
	animalVoteAddI(v, ANIMAL_S_FLEE, 256);
}

void animalVoteStart(animal *a, animalVote &v) {
	// All sixteen draws are made even though two are then discarded, which keeps the draw count
	// fixed. Flee and fight start at 0 so that they need a real cause to outweigh the noise.
	for (u32 i = 0; i < 16; i++) v[i] = rngNext() & 63;
	v[ANIMAL_S_FLEE]  = 0;
	v[ANIMAL_S_FIGHT] = 0;
	a->stateTicks++;
}

void animalBite(animal *a, float kb) {
	const i32 hp = animalChance(3) ? 4 : 1;
	beingDamage(a->target, hp, CAUSE_CLUBBED, kb, animalBeing(a), a->pos);
}

// Squared distance to the target; far away when it cannot be resolved.
static float animalTargetDist2(const animal *a) {
	const vec d = vecSub(beingGetPos(a->target), a->pos);
	return vecDot(d, d);
}

// No target: the nearest living character within 32 becomes it; false (and the calm vote) when none.
static bool animalAcquireTarget(animal *a, animalVote &v) {
	if (a->target == 0) a->target = animalFindFOFTarget(a);
	if (a->target != 0) return true;
	animalVoteAddI(v, ANIMAL_S_CHILL, 8192);
	return false;
}

// touch2 is a squared distance, calmDist a plain one. With calmDist 16, a target 20 away adds 4 *
// 2048 = 8192 to chill; between the two distances nothing is voted.
void animalThreatFight(animal *a, animalVote &v, float touch2, float kb, float calmDist) {
	if (!animalAcquireTarget(a, v)) return;
	const float d2 = animalTargetDist2(a);
	const float d  = sqrtf(d2);
	if (d2 < touch2) {
		if (animalChance(3)) animalBite(a, kb);
	} else if (d > calmDist) {
		animalVoteAdd(v, ANIMAL_S_CHILL, (d - calmDist) * 2048.f);
	}
}

void animalThreatFlee(animal *a, animalVote &v) {
	if (!animalAcquireTarget(a, v)) return;
	const float d2 = animalTargetDist2(a);
	const float d  = sqrtf(d2);
	// The limit of the next line at distance 0: -6 * 16384 = -98304. Nearness thus holds back the
	// urge to turn and fight; 3 away it is -49152, and beyond 48 calm grows instead.
	if (d2 <= 0.f) animalVoteAddI(v, ANIMAL_S_FIGHT, -98304);
	else if (d2 < 36.f) animalVoteAdd(v, ANIMAL_S_FIGHT, (d - 6.f) * 16384.f);
	else if (d2 > 2304.f) animalVoteAdd(v, ANIMAL_S_CHILL, (d - 48.f) * 4096.f);
}

void animalOldAge(animal *a) {
	if (a->age <= 64) return;
	// At 65 two of 4096 draws kill, at 100 thirty-seven. Zero health is acted on by the movement
	// pass, which drops the loot.
	if ((i32)(rngNext() & 0xFFF) <= a->age - 64) a->health = 0;
}

void animalNeedsVote(const animal *a, animalVote &v) {
	animalVoteAddI(v, ANIMAL_S_HEAT, -(i64)a->age * 2);
	animalVoteAddI(v, ANIMAL_S_SLEEP, (i64)(48 - a->sleepy) * (48 - a->sleepy));
	animalVoteAddI(v, ANIMAL_S_FOOD_SEARCH, (i64)(48 - a->hunger) * (48 - a->hunger));
}

// Scales the whole sleep tally, so it has to run after animalNeedsVote. A tally of 784 becomes at
// least 12544 at night and 49 by day.
void animalSleepVote(animalVote &v) {
	if (animalNight()) {
		v[ANIMAL_S_SLEEP] = (v[ANIMAL_S_SLEEP] + (rngNext() & 255)) * 16u;
	} else {
		const i32 s       = voteAt(v, ANIMAL_S_SLEEP);
		v[ANIMAL_S_SLEEP] = (u32)((s > 1 ? s : 1) >> 4);
	}
}

void animalSFlee(animal *a, animalVote &v) {
	a->grot.y = 0.f;
	if (fabsf(a->gvel.x) + fabsf(a->gvel.z) < 0.02f) {
		const vec d = vecDegToVec(-a->rot.x, 0.f);
		a->gvel     = vec{d.x * 0.03f, 0.f, d.z * 0.03f};
	}
	if (animalChance(2) && !(a->flags & ANIMAL_F_AIRBORNE)) a->vel.y = 0.01f;
	// The longer the flight lasts, the more it votes for fighting; animalSFight does the reverse,
	// so neither goes on unopposed.
	animalVoteAddI(v, ANIMAL_S_FIGHT, (i64)(rngNext() & 127) + a->stateTicks);
}

void animalSFight(animal *a, animalVote &v) {
	a->grot.y = 0.f;
	if (animalChance(4) && !(a->flags & ANIMAL_F_AIRBORNE)) a->vel.y = 0.03f;
	animalVoteAddI(v, ANIMAL_S_FLEE, (i64)(rngNext() & 127) + a->stateTicks);
}

// The partner after mating: hungrier and sleepier.
static void animalMated(animal *a) {
	a->hunger = animalI8Add(a->hunger, -16);
	// Floors the reserve at 8, where 40 - 32 also lands, since a sleepy below 1 is death.
	a->sleepy = a->sleepy < 40 ? 8 : animalI8Add(a->sleepy, -32);
}

static void animalSHeat(animal *a, animalVote &v) {
	if (a->pregnancy > 0) animalVoteAddI(v, ANIMAL_S_CHILL, rngNext() & 255);
	animal *p      = nullptr;
	const bool male = (a->flags & ANIMAL_F_MALE) != 0;
	const float d  = animalClosestAnimal(a->pos, &p, a->type, male ? 0 : ANIMAL_F_MALE);
	if (d > 256.f || p == nullptr || p->pregnancy > 0) {
		animalVoteAddI(v, ANIMAL_S_CHILL, rngNext() & 1023);
		return;
	}
	// Only the female's counter is set; animalNeedsAll counts it down, and animalPregnancy acts on
	// 0. A negative counter means not pregnant.
	if (d < 2.f && a->pregnancy < 0 && p->pregnancy < 0) {
		(male ? p : a)->pregnancy = 48;
		animalMated(p);
		animalMated(a);
	}
	// n points from the partner to this animal, hence the minus signs to walk towards it.
	const vec n = vecNorm(vecSub(a->pos, p->pos));
	a->gvel.x   = -n.x * 0.03f;
	a->gvel.z   = -n.z * 0.03f;
	a->rot.x    = 90.f - atan2f(n.z, n.x) * 57.2957763671875f;
}

// Mothers give birth when the pregnancy has counted down; males are never pregnant.
static bool animalPregnancy(animal *a, animalVote &v) {
	if (a->flags & ANIMAL_F_MALE) {
		a->pregnancy = -1;
		return true;
	}
	if (a->pregnancy < 0) return true;
	if (a->age < 21) {
		a->pregnancy = -1;
		return true;
	}
	if (a->pregnancy != 0) return true;
	// Drawn in separate statements because the order of evaluation inside the vec argument list
	// should not decide which draw is which.
	const float uz = animalRngU();
	const float ux = animalRngU();
	animal *child  = animalNew(vec{a->pos.x + ux, a->pos.y + 0.4f, a->pos.z + uz}, a->type, -1);
	// A full pool may have evicted the mother herself to make room: her think ends with her.
	if (child == a) return false;
	// animalNew creates adults of 21; a newborn has to age past 19 before the bunny's heat votes
	// count it.
	if (child != nullptr) child->age = 1;
	a->hunger    = animalI8Add(a->hunger, -8);
	a->pregnancy = -1;
	a->sleepy    = a->sleepy < 32 ? 8 : animalI8Add(a->sleepy, -24);
	animalDropItem(a->pos, ANIMAL_ITEM_POOP, 1);
	animalVoteAddI(v, ANIMAL_S_FLEE, 256);
	return true;
}

void animalThinkBunny(animal *a) {
	animalVote v;
	animalVoteStart(a, v);
	if (a->pregnancy < 1 && a->age > 19) {
		animalVoteAddI(v, ANIMAL_S_HEAT, rngNext() & 127);
		float d         = 0.f;
		const animal *o = animalClosestInCell(a, &d);
		// Neither kind nor sex is checked here, as animalSHeat searches for its own partner. The
		// vote runs from 1024 at d 0 down to 256 at 192.
		if (o != nullptr && d <= 192.f && o->pregnancy < 1 && o->age > 19)
			animalVoteAdd(v, ANIMAL_S_HEAT, (256.f - d) * 4.f);
	}
	animalCheckSuffocation(a);
	switch (a->state) {
	case ANIMAL_S_FIGHT: animalThreatFight(a, v, 2.25f, 1.f, 16.f); break;
	case ANIMAL_S_FLEE: animalThreatFlee(a, v); break;
	default: {
		int slot      = -1;
		const float d = animalClosestPlayer(a, &slot);
		if (a->state == ANIMAL_S_SLEEP) {
			if (d < 3.f) animalVoteAdd(v, ANIMAL_S_FIGHT, (3.f - d) * 4096.f);
		} else if (a->state == ANIMAL_S_PLAY) {
			if (d < 15.f) animalVoteAdd(v, ANIMAL_S_FLEE, (15.f - d) * 4096.f);
		} else if (slot >= 0 && d < 9.f) {
			animalVoteAdd(v, ANIMAL_S_FLEE, (9.f - d) * 4096.f);
		}
		break;
	}
	}
	animalOldAge(a);
	animalNeedsVote(a, v);
	if (!animalPregnancy(a, v)) return;
	animalPoop(a, v);
	if (animalChance(4)) {
		float d   = 0.f;
		animal *o = animalOfBeing(beingListGetClosest(a->bl, animalBeing(a), &d));
		if (o != nullptr && d <= 1.f) {
			if ((a->flags & ANIMAL_F_MALE) && (o->flags & ANIMAL_F_MALE)) {
				// Set directly, past the vote, so the second switch already runs animalSFight in
				// this think and the head start in animalStateChange goes to fighting.
				a->state  = ANIMAL_S_FIGHT;
				a->target = beingNew(BEING_ANIMAL, (u32)(o - animalList));
			}
			a->rot.x = animalRngU() * 360.f;
			animalWalkYaw(a, a->rot.x - 90.f, 0.01f);
			if (!(a->flags & ANIMAL_F_AIRBORNE)) a->vel.y = 0.03f;
			animalVoteAddI(v, ANIMAL_S_FLEE, 256);
		}
	}
	animalSleepVote(v);
	switch (a->state) {
	case ANIMAL_S_FLEE: animalSFlee(a, v); break;
	case ANIMAL_S_HEAT: animalSHeat(a, v); break;
	case ANIMAL_S_SLEEP: animalSSleep(a, v); break;
	case ANIMAL_S_PLAY: animalSPlayful(a, v); break;
	case ANIMAL_S_FOOD_SEARCH: animalSFoodSearch(a, v); break;
	case ANIMAL_S_EAT: animalSEat(a, v); break;
	case ANIMAL_S_FIGHT: animalSFight(a, v); break;
	default: animalSLoiter(a, v); break;
	}
	animalStateChange(a, v);
}

void animalThinkAll() {
	// Takes every 32nd slot from a moving start, so a slot thinks once in 32 calls and the load is
	// spread. stateTicks therefore counts thinks, not calls.
	for (u32 i = thinkCounter % 32; i < animalCount && i < ANIMAL_MAX; i += 32) {
		animal *a = &animalList[i];
		switch (a->type) {
		case ANIMAL_GUARDIAN: animalThinkGuardian(a); break;
		case ANIMAL_WEREBUNNY: animalThinkWerebunny(a); break;
		case ANIMAL_BUNNY: animalThinkBunny(a); break;
		default: break;
		}
	}
	thinkCounter++;
}
