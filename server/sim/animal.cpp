// The server's animals from creation to death. Every flag of a new animal is its own draw of the shared
// generator, in a fixed order; world generation saves and restores the generator around each animal, so
// the terrain stays a function of its seed however full the pool is.
#include "server/sim/animal.h"

#include "common/game/block.h"
#include "common/game/gamenatives.h"
#include "common/game/messages.h"
#include "common/game/projectile.h"
#include "common/game/rng.h"
#include "common/game/rope.h"
#include "common/game/weather.h"
#include "server/net/sendbuf.h"
#include "server/sim/being.h"
#include "server/sim/srventity.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/worldgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

static animal *animalTakeFree() {
	if (animalFirstFree >= ANIMAL_MAX) return nullptr;
	animal *a       = &animalList[animalFirstFree];
	animalFirstFree = a->nextFree;   // 0xFFFF ends the list
	return a;
}

static animal *animalTakeSlot() {
	animal *a = animalTakeFree();
	if (a != nullptr) return a;
	if (animalCount < ANIMAL_MAX) return &animalList[animalCount++];
	// Full: evict a random live animal.
	for (;;) {
		const u32 i = rngNext() % ANIMAL_MAX;
		if (animalList[i].type == 0) {
			fprintf(stderr, "AnimalDel: type==0!!!\n");
			continue;
		}
		animalDel(i);
		return animalTakeFree();
	}
}

animal *animalNew(vec pos, u32 type, int gender) {
	if (type == 0) return nullptr;
	animal *a = animalTakeSlot();
	if (a == nullptr) return nullptr;
	memset(a, 0, sizeof *a);
	a->pos       = pos;
	a->age       = 21;
	a->hunger    = 64;
	a->sleepy    = 64;
	a->pregnancy = -1;
	a->nextFree  = 0xFFFF;
	a->type      = (u8)type;
	a->health    = (i8)animalGetMaxHealth(type);
	if ((rngNext() & 1) == 0) a->flags |= ANIMAL_F_SLEEP_SIDE;
	if ((rngNext() & 1) == 0) a->flags |= ANIMAL_F_AGGRESSIVE;
	if (gender == -1) {
		if ((rngNext() & 1) == 0) a->flags |= ANIMAL_F_MALE;
	} else if (gender == 1) {
		a->flags |= ANIMAL_F_MALE;
	}
	if (type == ANIMAL_GUARDIAN) a->flags |= ANIMAL_F_NO_NEEDS;
	animalUsedCount++;
	return a;
}

void animalDelChungus(const chungus *c) {
	for (u32 i = 0; i < animalCount; i++) {
		if (animalList[i].type != 0 && chungusHoldsPos(c, animalList[i].pos)) animalDel(i);
	}
}

static u32 refreshCounter = 0;   // the movement pass's being-list refresh
static u32 needsCounter   = 0;
static u32 burnCounter    = 0;

// The chungus generated ahead of the animals' probes, while one is wanted, and where the next search starts.
static int aheadChungus[3] = {};
static bool aheadWanted    = false;
static u32 aheadCursor     = 0;
static u32 aheadQuiet      = 0;   // calls since a sliced generation was last asked for, up to AHEAD_QUIET

void animalPassesReset() {
	refreshCounter = needsCounter = burnCounter = 0;
	aheadWanted = false;
	aheadCursor = aheadQuiet = 0;
}

i32 animalUpdate(animal *a) { return animalUpdateWith(a, &entityServerProbes); }

void animalDropItem(vec pos, u16 id, i32 amount) {
	const i32 cap = itemGetStackSize(id);
	if (amount > cap) amount = cap;
	if (gameNativeServices.itemDropNewP) gameNativeServices.itemDropNewP(pos, item{id, (i16)amount});
}

void animalRDie(animal *a) {
	const u32 idx = (u32)(a - animalList);
	const being b = beingNew(BEING_ANIMAL, idx);
	if (a->pos.y > 0.f) {
		switch (a->type) {
		case ANIMAL_BUNNY:
			animalDropItem(a->pos, ANIMAL_ITEM_MEAT, 2 + (rngNext() & 1));
			rngNext();
			animalDropItem(a->pos, ANIMAL_ITEM_FUR, 1);
			break;
		case ANIMAL_WEREBUNNY:
			animalDropItem(a->pos, ANIMAL_ITEM_MEAT, 4 + (rngNext() & 1));
			rngNext();
			animalDropItem(a->pos, ANIMAL_ITEM_FUR, 3);
			break;
		case ANIMAL_GUARDIAN: animalDropItem(a->pos, ANIMAL_ITEM_CRYSTAL_BULLET, 20 + (i32)(rngNext() % 20)); break;
		default: break;
		}
	}
	msgFxAnimalDied m{};
	m.type  = a->type;
	m.age   = (u8)a->age;
	m.pos   = netVecOf(a->pos);
	m.being = b;
	serverSendMsg(-1, m);
	// Ropes 256..511 belong to the server; a rope tied to a dead animal is released for everybody.
	for (u32 i = 256; i < ROPE_MAX; i++) {
		rope &r = ropeList[i];
		if (r.a != b && r.b != b) continue;
		r.a = r.b = 0;
		r.flags   = 0;
		msgRopeUpdate u{};
		u.index  = (u16)i;
		u.length = r.length;
		serverSendMsg(-1, u);
	}
}

static bool animalInsideWorld(vec p) {
	return p.x >= 0.f && p.x < 65536.f && p.y >= 0.f && p.y < 32768.f && p.z >= 0.f && p.z < 65536.f;
}

void animalCheckSuffocation(animal *a) {
	if (!animalInsideWorld(a->pos)) return;
	const int x = (int)a->pos.x, y = (int)a->pos.y, z = (int)a->pos.z;
	const u8 b  = worldGetB(x, y, z);
	if (b == 0) return;
	if ((rngNext() & 127) == 0) a->health = animalI8Add(a->health, -1);
	u32 mask = 0;
	switch (blocks[b].category) {
	case BLOCK_CAT_LEAVES: mask = 511; break;
	case BLOCK_CAT_DIRT: mask = 4095; break;
	default: return;
	}
	if ((rngNext() & mask) == 0) worldBoxMine(x, y, z, 1, 1, 1);
}

// Slots are not in place order, so one animal's probes after another's would each wait on memory in series,
// and prefetch hints issued a few slots ahead gained little (a hint that misses the TLB may be dropped).
// So before a batch of animals moves, the chain to each one's next cell is loaded for the whole batch, a
// link at a time: every load of a link is independent of the others and they wait on memory together.
// The cell's line, the line below it and the columns a block either way cover most of the probes. Reads
// only: the moves and their probes are unchanged.
constexpr u32 GATHER = 32;
static void animalGather(u32 lo, u32 hi) {
	int at[GATHER][3];
	const chungus *c[GATHER];
	const chunk *ch[GATHER];
	const u32 n = hi - lo;
	for (u32 k = 0; k < n; k++) {
		const animal *a = &animalList[lo + k];
		const vec p     = vecAdd(a->pos, a->vel);
		c[k]            = nullptr;
		if (a->type == 0 || !animalInsideWorld(p)) continue;
		at[k][0] = (int)p.x, at[k][1] = (int)p.y, at[k][2] = (int)p.z;
		c[k]     = world.chungi[at[k][0] >> 8][at[k][1] >> 8][at[k][2] >> 8];
	}
	for (u32 k = 0; k < n; k++) {
		ch[k] = nullptr;
		if (c[k] == nullptr) continue;
		__builtin_prefetch(&c[k]->freeTimer, 1);   // every probe stamps it
		ch[k] = c[k]->chunks[(at[k][0] >> 4) & 15][(at[k][1] >> 4) & 15][(at[k][2] >> 4) & 15];
	}
	u32 sum = 0;
	for (u32 k = 0; k < n; k++) {
		if (ch[k] == nullptr) continue;
		const int bx = at[k][0] & 15, by = at[k][1] & 15, bz = at[k][2] & 15;
		sum += ch[k]->data[bx][by][bz];
		if (by >= 4) sum += ch[k]->data[bx][by - 4][bz];
		if (bx > 0) sum += ch[k]->data[bx - 1][by][bz];
		if (bx < 15) sum += ch[k]->data[bx + 1][by][bz];
	}
	asm volatile("" ::"r"(sum));   // the loads are the point; keep them
}

void animalUpdateAll() {
	for (u32 hi = std::min(animalCount, ANIMAL_MAX), lo; hi > 0; hi = lo) {
		lo = hi > GATHER ? hi - GATHER : 0;
		if (world.chungi != nullptr) animalGather(lo, hi);
		for (u32 i = hi; i-- > lo;) {
			animal *a = &animalList[i];
			if (a->type == 0) continue;
			animalMoveWith(a, &entityServerProbes);
			if (a->pos.y < 0.f || a->health < 1 || a->hunger < 1 || a->sleepy < 1) {
				animalRDie(a);
				animalDel(i);
			}
		}
	}
	animalBeingListRefresh(refreshCounter++);
}

// How far ahead the motion is followed, and how many slots one call looks at: 4096 animals take eight calls,
// far less than the ticks ahead.
constexpr float AHEAD_TICKS = 128.f;
constexpr u32 AHEAD_SCAN    = 512;
constexpr u32 AHEAD_QUIET   = 32;

static bool animalChungusMissing(int x, int y, int z) {
	return x >= 0 && x < 65536 && y >= 0 && y < 32768 && z >= 0 && z < 65536 && world.chungi[x >> 8][y >> 8][z >> 8] == nullptr;
}

// A chungus not in memory that the animal's probes reach within AHEAD_TICKS if it keeps moving as it does:
// straight on, a fall speeding up, a hop rising to its top only. The probes reach a block aside and two
// above; below, one block from the ground and the 7 of the look down a drop only while it falls, for a hop
// comes down no faster than it rose and finds its ground within two.
static bool animalAheadOf(const animal *a, int out[3]) {
	constexpr float GRAVITY = 0.0005f;   // the shared movement step's, per tick
	constexpr float HOP     = 0.045f;    // faster than any hop's vertical speed
	const vec p = a->pos, v = a->vel;
	const bool falls = v.y < -HOP;
	vec d            = vecMulS(v, AHEAD_TICKS);
	d.y              = v.y > 0.f ? v.y * v.y / (2.f * GRAVITY) : falls ? d.y - 0.5f * GRAVITY * AHEAD_TICKS * AHEAD_TICKS : 0.f;
	// Below a chungus's width, so the corners of the box name every chungus inside it.
	d = vec{std::clamp(d.x, -240.f, 240.f), std::clamp(d.y, -240.f, 240.f), std::clamp(d.z, -240.f, 240.f)};
	const float below = falls ? 8.f : 2.f;
	const float lo[3] = {std::min(p.x, p.x + d.x) - 1.f, std::min(p.y, p.y + d.y) - below, std::min(p.z, p.z + d.z) - 1.f};
	const float hi[3] = {std::max(p.x, p.x + d.x) + 1.f, std::max(p.y, p.y + d.y) + 2.f, std::max(p.z, p.z + d.z) + 1.f};
	if (!(lo[0] > -1e6f && hi[0] < 1e6f && lo[1] > -1e6f && hi[1] < 1e6f && lo[2] > -1e6f && hi[2] < 1e6f)) return false;
	for (int k = 0; k < 8; k++) {
		const int x = (int)std::floor(k & 1 ? hi[0] : lo[0]), y = (int)std::floor(k & 2 ? hi[1] : lo[1]);
		const int z = (int)std::floor(k & 4 ? hi[2] : lo[2]);
		if (!animalChungusMissing(x, y, z)) continue;
		out[0] = x >> 8, out[1] = y >> 8, out[2] = z >> 8;
		return true;
	}
	return false;
}

void animalGenerateAhead(u64 budgetNs) {
	if (world.chungi == nullptr) return;
	if (aheadWanted && world.chungi[aheadChungus[0]][aheadChungus[1]][aheadChungus[2]] != nullptr) aheadWanted = false;
	// Generation that players wait for (the streaming's) goes first: a new chungus is begun only after
	// AHEAD_QUIET calls without any asked for, so that it never holds up a player's stream.
	aheadQuiet = bigchungusSlicedWanted() ? 0 : aheadQuiet + (aheadQuiet < AHEAD_QUIET);
	if (!aheadWanted) {
		// Another caller's pending generation gets this slice too: a player waits for it.
		if (worldgenJobChungus() != nullptr) {
			worldgenJobAdvance(budgetNs);
			return;
		}
		if (aheadQuiet < AHEAD_QUIET) return;
		const u32 n = std::min(animalCount, ANIMAL_MAX);
		for (u32 k = 0; k < AHEAD_SCAN && k < n && !aheadWanted; k++) {
			const animal *a = &animalList[aheadCursor++ % n];
			aheadWanted     = a->type != 0 && animalAheadOf(a, aheadChungus);
		}
		if (!aheadWanted) return;
	}
	bool pending = false;
	bigchungusGetChungusSliced(aheadChungus[0], aheadChungus[1], aheadChungus[2], budgetNs, &pending);
	bigchungusSlicedWanted();   // its own asking
	aheadWanted = pending;
}

bool animalNight() {
	const u32 q = (gameTime >> 18) & 3;
	return q == 0 || q == 3;
}

void animalNeedsAll() {
	const u32 c = needsCounter++;
	const u32 i = c % ANIMAL_MAX;
	if (i >= animalCount) return;
	animal *a = &animalList[i];
	if (a->type == 0 || (a->flags & ANIMAL_F_NO_NEEDS)) return;
	a->sleepy = animalI8Add(a->sleepy, animalNight() ? -2 : -1);
	a->hunger = animalI8Add(a->hunger, -1);
	if (a->pregnancy > 0) a->pregnancy--;
	if (((c >> 12) & 0xF) == 0) a->age = animalI8Add(a->age, 1);
}

// The fire burning in the animal's own cell, or null.
static const fire *animalFireAt(vec p) {
	if (!animalInsideWorld(p)) return nullptr;
	const u16 x = (u16)p.x, y = (u16)p.y, z = (u16)p.z;
	const beingList *l = beingListGet(x, y, z);
	if (l == nullptr) return nullptr;
	for (const beingListEntry *e = l->first; e != nullptr; e = e->next) {
		for (u32 k = 0; k < BEING_LIST_ENTRY_IDS && e->ID[k] != 0; k++) {
			const being b = e->ID[k];
			if (beingType(b) != BEING_FIRE || beingID(b) >= fireCount) continue;
			const fire *f = &fireList[beingID(b)];
			if (f->x == x && f->y == y && f->z == z) return f;
		}
	}
	return nullptr;
}

void animalCheckBurnAll() {
	for (u32 i = burnCounter % 128; i < animalCount && i < ANIMAL_MAX; i += 128) {
		animal *a = &animalList[i];
		if (a->type == 0) continue;
		const fire *f = animalFireAt(a->pos);
		if (f == nullptr || f->strength <= 63) continue;
		a->health = animalI8Add(a->health, -1);
		if (a->type != ANIMAL_BUNNY && a->type != ANIMAL_WEREBUNNY) continue;
		a->state = ANIMAL_S_FLEE;
		if (!(a->flags & ANIMAL_F_AIRBORNE)) a->vel.y = 0.04f;
	}
	burnCounter++;
}
