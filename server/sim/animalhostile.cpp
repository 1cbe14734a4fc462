// The werebunny and the guardian.
#include "server/sim/animalhostile.h"

#include "common/game/character.h"
#include "common/game/projectile.h"
#include "common/game/weather.h"
#include "server/net/client.h"
#include "server/sim/animal.h"
#include "server/sim/animalbehave.h"
#include "server/sim/being.h"
#include "server/sim/projectile.h"
#include "server/world/bigchungus.h"

#include <algorithm>
#include <cmath>

// Runs the thinks of the two hostile animals. The werebunny gathers votes in a local animalVote,
// lets the handler of its current state add to them and ends with animalStateChange picking the
// state; animalBrightness decides how it treats players. The guardian has no vote: animalAggresive
// switches its state directly, using hitMark as a cooldown and lineOfSightBlockCount for sight,
// and animalThinkGuardian lets it wander only when that leaves it chilling. Its shots go through a
// replaceable function pointer that fireBolt fills by default.
static void fireBolt(vec pos, float yaw, float pitch, being target, being source, i16 style, float speed) {
	projectileNew(pos, yaw, pitch, target, source, style, speed);
}
void (*animalProjectileNew)(vec pos, float yaw, float pitch, being target, being source, i16 style,
                            float speed) = fireBolt;

static constexpr float DEG = 57.2957763671875f;

static being animalBeing(const animal *a) { return beingNew(BEING_ANIMAL, (u32)(a - animalList)); }

float animalBrightness(u32 t) {
	t &= 0xFFFFF;
	// The time wraps at 2^20. For example t = 0 gives 2 cos(216 degrees) = -1.62, which is raised
	// to 0.3, and t = 629145 gives the peak of 2, cut to 1.
	const float b = std::min(2.f * cosf(2.f * (float)M_PI * ((float)t * 6.357829e-7f + 0.6f)), 1.f);
	return std::max(b, 0.3f);
}

// The werebunny turns on players in the dark from farther away, and more sharply the closer they are.
static void werebunnyThreats(animal *a, animalVote &v) {
	const bool dark = animalBrightness(gameTime) < 0.5f;
	if (a->state == ANIMAL_S_FIGHT) {
		if (dark) animalThreatFight(a, v, 6.2499995f, 3.f, 40.f);
		else animalThreatFight(a, v, 2.25f, 1.f, 32.f);
		return;
	}
	if (a->state == ANIMAL_S_FLEE && !dark) {
		animalThreatFlee(a, v);
		return;
	}
	int slot      = -1;
	const float d = animalClosestPlayer(a, &slot);
	if (slot < 0) return;
	const bool sleep = a->state == ANIMAL_S_SLEEP, play = a->state == ANIMAL_S_PLAY;
	if (dark) {
		const float l = sleep ? 3.f : play ? 15.f : 24.f;
		// The vote grows with the square of how far the player is inside the radius: awake at d =
		// 20 with l = 24 it adds 16 * 8192 = 131072.
		if (d < l) animalVoteAdd(v, ANIMAL_S_FIGHT, (d - l) * (d - l) * 8192.f);
	} else {
		const float m = sleep ? 3.f : play ? 9.f : 16.f;
		// Here d - m is below 0, so by day a near player lowers the fight slot: d = 12 with m = 16
		// adds -32768.
		if (d < m) animalVoteAdd(v, ANIMAL_S_FIGHT, (d - m) * 8192.f);
	}
}

static void werebunnyHunt(animal *a, animalVote &v) {
	if (a->target == 0) {
		a->state = ANIMAL_S_CHILL;
		return;
	}
	const vec dv   = vecSub(beingGetPos(a->target), a->pos);
	const float d2 = vecDot(dv, dv);
	if (d2 < 4.f) {
		animalBite(a, 1.f);
		// One bite ends the hunt, so the target is dropped together with the state.
		a->target = 0;
		a->sleepy = animalI8Add(a->sleepy, -8);
		// From 79 up, adding 48 would reach or pass 127, the top of the signed byte, so the value
		// is set to 127 directly.
		a->hunger = a->hunger >= 79 ? 127 : animalI8Add(a->hunger, 48);
		a->state  = ANIMAL_S_CHILL;
	} else if (d2 > 1024.0001f) {
		// The pull back to chill starts at 32 blocks and grows with distance: 40 blocks away adds
		// 8 * 4096 = 32768.
		animalVoteAdd(v, ANIMAL_S_CHILL, (sqrtf(d2) - 32.f) * 4096.f);
	}
}

void animalThinkWerebunny(animal *a) {
	animalVote v;
	animalVoteStart(a, v);
	animalCheckSuffocation(a);
	werebunnyThreats(a, v);
	animalOldAge(a);
	animalNeedsVote(a, v);
	animalPoop(a, v);
	if (animalChance(5)) {
		float d = 0.f;
		// When another animal stands within a block, one think in 32 turns the werebunny in a
		// random direction and lets it hop, which spreads crowds out.
		if (beingListGetClosest(a->bl, animalBeing(a), &d) != 0 && d <= 1.f) {
			a->rot.x = animalRngU() * 360.f;
			animalWalkYaw(a, a->rot.x - 90.f, 0.01f);
			if (!(a->flags & ANIMAL_F_AIRBORNE)) a->vel.y = 0.03f;
			animalVoteAddI(v, ANIMAL_S_FLEE, 256);
		}
	}
	const u8 s = a->state;
	if ((s == ANIMAL_S_CHILL || s == ANIMAL_S_PLAY || s == ANIMAL_S_FOOD_SEARCH) && a->hunger < 71) {
		float d         = 0.f;
		const animal *o = animalClosestInCell(a, &d);
		if (o != nullptr && o->type == ANIMAL_BUNNY && d <= 32.f) {
			a->target = beingNew(BEING_ANIMAL, (u32)(o - animalList));
			// The hunt is entered directly rather than by vote, and before the switch, so
			// werebunnyHunt already runs in this think.
			a->state  = ANIMAL_S_HUNT;
		}
	}
	animalSleepVote(v);
	switch (a->state) {
	case ANIMAL_S_FLEE: animalSFlee(a, v); break;
	case ANIMAL_S_FIGHT: animalSFight(a, v); break;
	case ANIMAL_S_SLEEP: animalSSleep(a, v); break;
	case ANIMAL_S_PLAY: animalSPlayful(a, v); break;
	case ANIMAL_S_FOOD_SEARCH: animalSFoodSearch(a, v); break;
	case ANIMAL_S_EAT: animalSEat(a, v); break;
	case ANIMAL_S_HEAT: break;
	case ANIMAL_S_HUNT: werebunnyHunt(a, v); break;
	default: animalSLoiter(a, v); break;
	}
	// Has to come last: the steps above only add to v, and this call turns the total into the next
	// state.
	animalStateChange(a, v);
}

u32 lineOfSightBlockCount(vec from, vec to) {
	vec p       = from;
	float prev  = 999999.f;
	u32 count   = 0;
	int last[3] = {-1, -1, -1};
	bool any    = false;
	for (u32 i = 0; i < 1024; i++) {
		const vec r   = vecSub(to, p);
		const float l = vecMag(r);
		// The distance shrinks until the walk passes the target, so a growing distance means it
		// has arrived. Equal distances do not stop it; the cap of 1024 steps does.
		if (l > prev) break;
		prev = l;
		if (l != 0.f) p = vecAdd(p, vecMulS(r, 0.5f / l));
		if (!(p.x >= 0.f && p.x < 65536.f && p.y >= 0.f && p.y < 32768.f && p.z >= 0.f && p.z < 65536.f)) continue;
		const int c[3] = {(int)p.x, (int)p.y, (int)p.z};
		// Half-block steps can land in the same cell twice, so a solid cell met again straight
		// away is not counted again.
		if (any && c[0] == last[0] && c[1] == last[1] && c[2] == last[2]) continue;
		if (worldGetB(c[0], c[1], c[2]) == 0) continue;
		any = true;
		last[0] = c[0], last[1] = c[1], last[2] = c[2];
		if (++count >= 3) break;
	}
	return count;
}

// The guardian's cooldown counts down in thinks; a projectile's hit mark in the same field counts as 65.
static void guardianCool(animal *a) { a->hitMark = (u16)(std::min<u16>(a->hitMark, 65) - 1); }

static void guardianShoot(animal *a, vec n, being p, i16 style, float speed) {
	// n points at the player, so the shot starts one block from the guardian on the side away from
	// the player.
	if (animalProjectileNew) animalProjectileNew(vecSub(a->pos, n), 0.f, -90.f, p, animalBeing(a), style, speed);
}

bool animalAggresive(animal *a) {
	int slot      = -1;
	const float d = animalClosestPlayer(a, &slot);
	if (slot < 0) {
		if (a->state == ANIMAL_S_FIGHT) a->state = ANIMAL_S_CHILL;
		if (a->state == ANIMAL_S_FLEE && a->hitMark == 0) {
			a->state = ANIMAL_S_CHILL;
			return false;
		}
		// guardianCool would wrap a cooldown of 0 to 65535, so each call is made only while
		// hitMark is above 0.
		if (a->hitMark != 0) guardianCool(a);
		return true;
	}
	const vec P     = clients[slot].character->pos;
	const being pb  = beingNew(BEING_CHARACTER, (u32)slot);
	const vec eye   = vecAdd(a->pos, vec{0.f, 0.5f, 0.f});
	const vec e     = vecSub(P, eye);
	// The range test (128 squared is 16384) comes first, so the block walk is skipped for distant
	// players.
	const bool seen = !(vecDot(e, e) > 16384.002f) && lineOfSightBlockCount(eye, P) == 0;
	const vec n     = vecNorm(vecSub(P, a->pos));
	switch (a->state) {
	case ANIMAL_S_FIGHT: {
		if (d > 128.f || !seen) {
			a->state = ANIMAL_S_CHILL;
			if (a->hitMark != 0) guardianCool(a);
			break;
		}
		a->rot.x       = -(atan2f(n.z, n.x) * DEG + 90.f);
		const float an = atan2f(-n.y, n.z);
		a->rot.y       = -an * DEG;
		if (an < -1.5707964f) a->rot.y -= 180.f;
		if (a->rot.y < -90.f) a->rot.y += 180.f;
		a->grot   = a->rot;
		a->gvel.x = a->gvel.z = 0.f;
		guardianShoot(a, n, pb, PROJ_GUARDIAN, 0.2f);
		// A fight begun below starts with hitMark 1: its first think shoots and counts down to 0,
		// its second shoots again and turns to a retreat with a cooldown of 49.
		if (a->hitMark == 0) {
			a->state   = ANIMAL_S_FLEE;
			a->grot    = vecZero();
			a->hitMark = 49;
		} else {
			guardianCool(a);
		}
		break;
	}
	case ANIMAL_S_FLEE: {
		if (a->hitMark == 0) {
			a->state = ANIMAL_S_CHILL;
			break;
		}
		guardianCool(a);
		const vec h = vecNorm(vec{a->pos.x - P.x, 0.f, a->pos.z - P.z});
		a->rot.x = a->grot.x = -(atan2f(h.z, h.x) * DEG + 90.f);
		a->gvel.x = h.x * 0.03f;
		a->gvel.z = h.z * 0.03f;
		break;
	}
	default:
		if (a->hitMark > 0) {
			guardianCool(a);
			break;
		}
		if (d < 96.f && seen) {
			// 31 draws in 32 start a fight; the other one fires a single homing shot and keeps the
			// state, waiting out the cooldown in this same branch.
			if ((rngNext() & 31) != 0) {
				a->state   = ANIMAL_S_FIGHT;
				a->hitMark = 1;
			} else {
				guardianShoot(a, n, pb, PROJ_GUARDIAN_HOMING, 0.4f);
				a->hitMark = 49;
			}
		}
		break;
	}
	return true;
}

void animalThinkGuardian(animal *a) {
	animalCheckSuffocation(a);
	// The result is false only in the think where a retreat ends with no player left, and that
	// think does not wander.
	if (animalAggresive(a) && a->state == ANIMAL_S_CHILL) animalWander(a);
}
