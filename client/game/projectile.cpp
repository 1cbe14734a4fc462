// The client's projectile pass, its slots and its updates from the server.
#include "client/game/projectile.h"

#include "client/game/action.h"
#include "client/game/being.h"
#include "client/game/player.h"
#include "client/game/world.h"
#include "common/game/animal.h"
#include "common/game/profiler.h"

#include <algorithm>
#include <bitset>
#include <cmath>

projectileServicesT projectileServices;

static std::bitset<PROJECTILE_MAX> own;   // live projectiles this client fired
static u32 stepMark = 0;                  // lowered by one per projectile step; its low 16 bits mark hits

void projectileClientReset() {
	projectileListReset();
	own.reset();
	stepMark           = 0;
	projectileServices = {};
}

bool projectileIsOwn(u32 i) { return i < PROJECTILE_MAX && own[i] && projectileList[i].style != 0; }

void projectileSendUpdate(u32 i) {
	if (i >= PROJECTILE_MAX || !projectileServices.sendUpdate) return;
	const projectile &p = projectileList[i];
	msgProjectileUpdate m{};
	m.index  = (u16)i;
	m.style  = (u16)p.style;
	m.ttl    = p.ttl;
	m.source = p.source;
	m.target = p.target;
	m.pos    = netVecOf(p.pos);
	m.vel    = netVecOf(p.vel);
	projectileServices.sendUpdate(m);
}

int projectileNew(vec pos, float yaw, float pitch, being target, being source, i16 style, float speed) {
	if (playerID < 0 || playerID >= (int)PLAYER_SLOTS) return -1;
	const u32 first = (u32)playerID * PROJECTILE_SLOTS_PER_PLAYER;
	for (u32 i = first; i < first + PROJECTILE_SLOTS_PER_PLAYER; i++) {
		projectile &p = projectileList[i];
		if (p.style != 0) continue;
		p.pos    = pos;
		p.vel    = vecMulS(vecDegToVec(yaw, pitch), speed);
		p.target = target;
		p.source = source;
		p.style  = style;
		p.ttl    = target ? PROJECTILE_TTL_HOMING : PROJECTILE_TTL;
		own[i]   = true;
		projectileSendUpdate(i);
		return (int)i;
	}
	return -1;
}

void projectileRecvUpdate(const msgProjectileUpdate &m) {
	if (m.index >= PROJECTILE_MAX) return;
	if (playerID >= 0 && m.index / PROJECTILE_SLOTS_PER_PLAYER == (u32)playerID) {
		// The own block is the client's to decide; only slot 31's block also holds the server's own.
		if (m.index < PROJECTILE_SERVER_FIRST) return;
		if (projectileIsOwn(m.index) || m.source == playerBeingOf(player)) return;
	}
	projectile &p = projectileList[m.index];
	p.style       = (i16)m.style;
	p.ttl         = m.ttl;
	p.source      = m.source;
	p.target      = m.target;
	p.pos         = vecOfNet(m.pos);
	p.vel         = vecOfNet(m.vel);
	own[m.index]  = false;
}

static bool insideWorld(vec p) {
	return p.x >= 0.f && p.x <= 65536.f && p.z >= 0.f && p.z <= 65536.f && p.y >= 0.f && p.y <= 32768.f;
}

// A cell inside the stored world that holds a block; anything outside it is empty.
static bool cellSolid(int x, int y, int z) {
	if (x < 0 || x > 65535 || y < 0 || y > 32767 || z < 0 || z > 65535) return false;
	return worldGetB(x, y, z) != 0;
}

static void sendFire(int x, int y, int z) {
	if (!projectileServices.sendFire) return;
	msgFireUpdate m{};
	m.x        = (u16)x;
	m.y        = (u16)y;
	m.z        = (u16)z;
	m.strength = PROJECTILE_FIRE_STRENGTH;
	projectileServices.sendFire(m);
}

// The end of a projectile: a flame asks for fires on every solid cell around it, anything but water for
// the cell it ended in.
static void impact(u32 i) {
	projectile &p = projectileList[i];
	if (own[i] && p.style != PROJ_WATER && insideWorld(p.pos)) {
		const int x = (int)p.pos.x, y = (int)p.pos.y, z = (int)p.pos.z;
		if (p.style == PROJ_FLAME) {
			for (int dx = -1; dx <= 1; dx++)
				for (int dy = -1; dy <= 1; dy++)
					for (int dz = -1; dz <= 1; dz++)
						if (cellSolid(x + dx, y + dy, z + dz)) sendFire(x + dx, y + dy, z + dz);
		} else if (cellSolid(x, y, z)) {
			sendFire(x, y, z);
		}
	}
	p.style = 0;
	own[i]  = false;
}

// Homing projectiles are shot down by any other projectile but a plain guardian bolt.
static bool nearOtherProjectile(u32 i) {
	const vec p = projectileList[i].pos;
	for (u32 j = 0; j < PROJECTILE_MAX; j++) {
		const projectile &o = projectileList[j];
		if (j == i || o.style == 0 || o.style == PROJ_GUARDIAN) continue;
		if (vecDist2(o.pos, p) < 2.f) return true;
	}
	return false;
}

// Whether a projectile of somebody else touches a player or an animal here: it ends on the spot, and
// the server, which runs it too, decides the hit.
static bool touchesBeing(vec pos, being source) {
	for (u32 slot = 0; slot < PLAYER_SLOTS; slot++) {
		const character *c = playerList[slot];
		if (c && beingNew(BEING_CHARACTER, slot) != source && vecDist2(c->pos, pos) < 1.f) return true;
	}
	beingList *bl = worldGetBeingList((int)pos.x, (int)pos.y, (int)pos.z);
	for (const beingListEntry *e = bl ? bl->first : nullptr; e; e = e->next)
		for (being b : e->ID) {
			const u32 a = beingID(b);
			if (beingType(b) != BEING_ANIMAL || b == source || a >= animalCount || !animalList[a].type) continue;
			if (vecDist2(animalList[a].pos, pos) < 1.f) return true;
		}
	return false;
}

// Water weakens the first fire of its cell and is gone.
static bool douse(vec pos) {
	const int x = (int)pos.x, y = (int)pos.y, z = (int)pos.z;
	beingList *bl = worldGetBeingList(x, y, z);
	for (const beingListEntry *e = bl ? bl->first : nullptr; e; e = e->next)
		for (being b : e->ID) {
			const u32 i = beingID(b);
			if (beingType(b) != BEING_FIRE || i >= fireCount) continue;
			fire &f = fireList[i];
			if (f.x != x || f.y != y || f.z != z) continue;
			f.strength = (i16)std::max(f.strength - 4, -32768);
			return true;
		}
	return false;
}

static void steer(projectile &p) {
	const vec to    = vecSub(beingGetPos(p.target), p.pos);
	const vec n     = vecNorm(to);
	const float k   = p.style == PROJ_GUARDIAN_HOMING ? 0.02f : 0.04f;
	p.vel           = vecMulS(vecAdd(vecMulS(p.vel, 15.f), vecMulS(n, k)), 1.f / 16.f);
}

static void projectileStep(u32 i) {
	projectile &p = projectileList[i];
	if (p.ttl <= 0) return impact(i);
	p.ttl--;
	p.pos = vecAdd(p.pos, p.vel);
	p.vel.y -= 0.0005f;
	const u16 mark = (u16)--stepMark;
	if (p.target && nearOtherProjectile(i)) {
		if (own[i] && projectileServices.sendHit) projectileServices.sendHit({PROJ_GUARDIAN_HOMING, 0x100, netVecOf(p.pos)});
		return impact(i);
	}
	if (!insideWorld(p.pos)) return impact(i);
	if (own[i]) {
		if (characterHitCheck(p.pos, 1.f, 1, CAUSE_SHOT, mark, p.source) ||
		    animalHitCheck(p.pos, 1.f, 1, CAUSE_SHOT, mark, p.source))
			return impact(i);
	} else if (touchesBeing(p.pos, p.source)) {
		return impact(i);
	}
	if (p.style == PROJ_WATER && douse(p.pos)) {
		p.style = 0;
		own[i]  = false;
		return;
	}
	if (cellSolid((int)p.pos.x, (int)p.pos.y, (int)p.pos.z)) return impact(i);
	if (p.target) steer(p);
}

void projectileUpdateAll() {
	static const u32 pi = profGetIndex("projectileUpdateAll");
	profStart(pi);
	for (u32 i = 0; i < PROJECTILE_MAX; i++)
		if (projectileList[i].style != 0) projectileStep(i);
	profStop(pi);
}
