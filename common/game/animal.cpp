// The animal pool and the movement step both programs run.
#include "common/game/animal.h"

#include "common/game/entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Keeps the animals in a fixed array with a free list threaded through it, and moves one animal by
// one step. animalMoveWith adds the velocity to the position and calls animalUpdateWith, which
// steers, applies gravity and resolves collisions; the damage it returns comes off the health.
// Solid cells and target positions are asked through entityProbes. Speeds are per call, with no
// time factor, so the pace depends on how often the step runs.
animal animalList[ANIMAL_MAX];
u32 animalCount     = 0;
u32 animalFirstFree = ANIMAL_NO_FREE;
u32 animalUsedCount = 0;

void animalListReset() {
	memset(animalList, 0, sizeof animalList);
	animalCount     = 0;
	animalFirstFree = ANIMAL_NO_FREE;
	animalUsedCount = 0;
}

i32 animalGetMaxHealth(u32 type) {
	switch (type) {
	case ANIMAL_BUNNY: return 8;
	case ANIMAL_GUARDIAN: return 12;
	case ANIMAL_WEREBUNNY: return 20;
	default: return 0;
	}
}

void animalDel(u32 i) {
	if (i >= animalCount) {
		fprintf(stderr, "AnimalDel: %u > %u\n", i, animalCount);
		return;
	}
	animal *a = &animalList[i];
	if (a->bl != nullptr) beingListDel(a->bl, beingNew(BEING_ANIMAL, i));
	if (a->type == 0) {
		fprintf(stderr, "AnimalDel: type==0!!!\n");
		return;
	}
	// animalCount stays as it is: the slot remains inside the range that loops cover, and type 0
	// makes them skip it.
	animalUsedCount--;
	a->bl           = nullptr;
	a->type         = 0;
	// The link is stored in 16 bits, so the end of the list is written as 0xFFFF.
	a->nextFree     = (u16)(animalFirstFree < ANIMAL_MAX ? animalFirstFree : 0xFFFF);
	animalFirstFree = i;
}

i8 animalI8Add(i8 v, i32 d) {
	const i32 r = (i32)v + d;
	// Stops at the limits instead of wrapping: 120 + 20 gives 127.
	return (i8)(r < -128 ? -128 : r > 127 ? 127 : r);
}

static bool animalOutsideWorld(vec p) {
	// Written as a negated range test so that a NaN coordinate, which fails every comparison,
	// counts as outside.
	return !(p.x >= 0.f && p.x <= 65536.f && p.y >= 0.f && p.y <= 32768.f && p.z >= 0.f && p.z <= 65536.f);
}

// Cells are integers passed as floats, so each probe truncates to exactly that cell.
static bool animalCellSolid(const entityProbes *w, int x, int y, int z) {
	return w->solid((float)x, (float)y, (float)z);
}

// Standing at a wall it hops; walking toward a drop of more than 7 blocks from ground it turns back.
static void animalObstacles(animal *a, const entityProbes *w) {
	const vec n      = vecNorm(vec{a->vel.x, 0.f, a->vel.z});
	const bool stand = !(a->flags & ANIMAL_F_AIRBORNE);
	const int ax = (int)(a->pos.x + n.x * 0.5f), y = (int)a->pos.y, az = (int)(a->pos.z + n.z * 0.5f);
	if (animalCellSolid(w, ax, y, az)) {
		if (stand) a->vel.y = 0.04f;
		return;
	}
	for (int i = 1; i <= 7; i++)
		if (animalCellSolid(w, ax, y - i, az)) return;
	const int bx = (int)(a->pos.x - n.x * 0.5f), bz = (int)(a->pos.z - n.z * 0.5f);
	bool behind = false;
	for (int i = 1; i <= 3 && !behind; i++) behind = animalCellSolid(w, bx, y - i, bz);
	// Turns back only with ground within 3 blocks under the spot behind it, and only while
	// standing.
	if (!behind || !stand) return;
	a->vel.y = 0.03f;
	a->vel.x *= -0.97f;
	a->vel.z *= -0.97f;
	// The goal velocity is reversed too, or the blend in animalUpdateWith would pull the animal
	// toward the drop again.
	a->gvel = a->vel;
}

static void animalFollowTarget(animal *a, const entityProbes *w) {
	if (a->target == 0) return;
	const vec t = beingGetPosWith(a->target, w);
	const vec d = vecSub(t, a->pos);
	const float d2 = vecDot(d, d);
	// Targets farther than about 256 away are ignored; a NaN distance fails the test as well.
	if (!(d2 <= 65536.01f)) return;
	const vec n     = vecNorm(vec{d.x, 0.f, d.z});
	const float h   = atan2f(n.z, n.x) * (180.f / (float)M_PI) + 90.f;
	if (a->state == ANIMAL_S_FLEE) {
		a->rot.x = h;
		a->gvel  = vec{-n.x * 0.03f, 0.f, -n.z * 0.03f};
	} else {
		a->rot.x = -h;
		// Closer than 1.5 the goal becomes zero, so a following animal slows down instead of
		// pushing into its target.
		a->gvel  = d2 < 1.5f * 1.5f ? vecZero() : vec{n.x * 0.03f, 0.f, n.z * 0.03f};
	}
}

static float animalTurn(float v, float goal) {
	// The step of 0.2 is smaller than the 0.3 margin, so the angle settles near the goal instead
	// of swinging around it: with goal 10, 10.4 becomes 10.2 and stays.
	if (v > goal + 0.3f) return v - 0.2f;
	if (v < goal - 0.3f) return v + 0.2f;
	return v;
}

// One bounce off a side or the ceiling: the component comes back at -0.3 and a hard hit hurts.
static i32 animalBounce(float *v) {
	const float m = fabsf(*v);
	*v *= -0.3f;
	// A speed of 0.2 costs (i32)2.4 = 2 health; just above 0.05 the product still truncates to 0.
	return m > 0.05f ? (i32)(m * 12.f) : 0;
}

static i32 animalCollide(animal *a, const entityProbes *w) {
	vec &p = a->pos, &v = a->vel;
	u32 c  = 0;
	if (w->solid(p.x - 0.3f, p.y, p.z)) c |= 0x100;
	if (w->solid(p.x + 0.3f, p.y, p.z)) c |= 0x200;
	if (w->solid(p.x, p.y, p.z - 0.3f)) c |= 0x400;
	if (w->solid(p.x, p.y, p.z + 0.3f)) c |= 0x800;
	if (w->solid(p.x, p.y + 0.5f, p.z)) c |= 0x0F0;
	if (w->solid(p.x, p.y - 1.f, p.z)) c |= 0x00F;
	// Airborne is assumed on each call until the floor test at the end clears it.
	a->flags = (u8)((a->flags | ANIMAL_F_AIRBORNE) & ~ANIMAL_F_COLLIDED);
	if (c == 0) return 0;
	a->flags |= ANIMAL_F_COLLIDED;
	i32 dmg = 0;
	// Each side mask also holds one of the ceiling bits, so a solid cell overhead bounces sideways
	// movement as well.
	if ((c & 0x110) && v.x < 0.f) {
		dmg += animalBounce(&v.x);
		// Moving left at x 5.2 beside a wall, the animal is put back to 5.3; at 5.5 it stays.
		p.x = std::max(floorf(p.x) + 0.3f, p.x);
	}
	if ((c & 0x220) && v.x > 0.f) {
		dmg += animalBounce(&v.x);
		p.x = std::min(floorf(p.x) + 0.7f, p.x);
	}
	if ((c & 0x880) && v.z > 0.f) {
		dmg += animalBounce(&v.z);
		p.z = std::min(floorf(p.z) + 0.7f, p.z);
	}
	if ((c & 0x440) && v.z < 0.f) {
		dmg += animalBounce(&v.z);
		p.z = std::max(floorf(p.z) + 0.3f, p.z);
	}
	if ((c & 0x0F0) && v.y > 0.f) {
		dmg += animalBounce(&v.y);
		p.y = std::min(floorf(p.y) + 0.5f, p.y);
	}
	// Tested only while falling, so the upward speed of a hop survives the ground still under the
	// animal.
	if ((c & 0x00F) && v.y < 0.f) {
		a->flags &= (u8)~ANIMAL_F_AIRBORNE;
		if (v.y < -0.05f) dmg += (i32)(fabsf(v.y) * 12.f);
		v.y = 0.f;
		v.x *= 0.97f;
		v.z *= 0.97f;
	}
	return dmg;
}

i32 animalUpdateWith(animal *a, const entityProbes *w) {
	a->breathing = (u16)(a->breathing + 5);
	animalObstacles(a, w);
	animalFollowTarget(a, w);
	a->rot.x = animalTurn(a->rot.x, a->grot.x);
	a->rot.y = animalTurn(a->rot.y, a->grot.y);
	// Moves 1/32 of the way to gvel per call: from rest, a goal of 0.032 gives 0.001 first. In the
	// air the animal keeps its course.
	if (!(a->flags & ANIMAL_F_AIRBORNE)) a->vel = vecDivS(vecAdd(vecMulS(a->vel, 31.f), a->gvel), 32.f);
	if (a->rot.x > 360.f) a->rot.x -= 360.f;
	if (a->rot.y > 180.f) a->rot.y -= 360.f;
	if (a->vel.y < -0.9995f) a->vel.y += 0.0045f;
	else a->vel.y -= 0.0005f;
	if (a->vel.y > 1.f) a->vel.y -= 0.005f;
	return animalCollide(a, w);
}

void animalMoveWith(animal *a, const entityProbes *w) {
	a->pos = vecAdd(a->pos, a->vel);
	if (animalOutsideWorld(a->pos)) {
		// Outside the world nothing is probed; the animal loses 1 health per call instead.
		a->health = animalI8Add(a->health, -1);
		return;
	}
	a->health = animalI8Add(a->health, -animalUpdateWith(a, w));
}

void animalBeingListRefresh(u32 k) {
	// Handles one animal in 32 per call: k = 5 takes 5, 37, 69 and so on, so 32 consecutive values
	// of k reach them all.
	for (u32 i = k % 32; i < animalCount && i < ANIMAL_MAX; i += 32) {
		animal *a = &animalList[i];
		if (a->type != 0) a->bl = beingListUpdate(a->bl, beingNew(BEING_ANIMAL, i));
	}
}
