// Server projectiles.
#include "server/sim/projectile.h"

#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/messages.h"
#include "common/game/rng.h"
#include "server/net/client.h"
#include "server/net/sendbuf.h"
#include "server/sim/animalhit.h"
#include "server/sim/being.h"
#include "server/sim/fire.h"
#include "server/sim/projectilesync.h"
#include "server/world/bigchungus.h"

#include <algorithm>

u32 projectileIteration = 0;

void projectileServerReset() {
	projectileListReset();
	projectileIteration = 0;
}

i32 projectileNew(vec pos, float yaw, float pitch, being target, being source, i16 style, float speed) {
	for (u32 i = PROJECTILE_MAX; i-- > PROJECTILE_SERVER_FIRST;) {
		projectile &p = projectileList[i];
		if (p.style != 0) continue;
		p.pos    = pos;
		p.vel    = vecMulS(vecDegToVec(yaw, pitch), speed);
		p.target = target;
		p.source = source;
		p.style  = style;
		p.ttl    = target != 0 ? 4096 : 512;
		projectileSendUpdate(-1, i);
		return static_cast<i32>(i);
	}
	return -1;
}

bool projectileNew(vec pos, float yaw, float pitch) { return projectileNew(pos, yaw, pitch, 0, 0, PROJ_FLAME, 0.07f) >= 0; }

static void fxHit(u16 style, u16 flags, vec pos) {
	msgFxProjectileHit m{};
	m.style = style;
	m.flags = flags;
	m.pos   = netVecOf(pos);
	serverSendMsg(-1, m);
}

static bool inWorld(int x, int y, int z) { return x >= 0 && x <= 65535 && y >= 0 && y <= 32767 && z >= 0 && z <= 65535; }

// Water douses every fire of the cube around its cell and wets dry grass in loaded chunguses.
static void projectileSplash(const projectile &p, int cx, int cy, int cz) {
	for (int dx = -1; dx <= 1; dx++)
		for (int dy = -1; dy <= 1; dy++)
			for (int dz = -1; dz <= 1; dz++) {
				const int x = cx + dx, y = cy + dy, z = cz + dz;
				if (!inWorld(x, y, z)) continue;
				const i32 f = fireAt(x, y, z);
				if (f >= 0) {
					fire &fr    = fireList[f];
					fr.strength = static_cast<i16>(std::max(fr.strength - 128, -128));
					fireSendUpdate(static_cast<u32>(f));
					fxHit(2, 0x100, vec{float(x), float(y), float(z)});
				}
				if (world.chungi == nullptr || world.chungi[x >> 8][y >> 8][z >> 8] == nullptr) continue;
				if (worldGetB(x, y, z) == BLOCK_DRY_GRASS && (rngNext() & 1) == 0) bigchungusSetB(x, y, z, BLOCK_GRASS);
			}
	fxHit(2, 0x100, p.pos);
}

// The projectile in slot i ends: its impact by style, then the freed slot goes to every client.
static void projectileEnd(u32 i) {
	projectile &p = projectileList[i];
	// Positions past the world box are never converted: such a projectile sets nothing.
	const bool inside = p.pos.x >= 0.f && p.pos.x <= 65536.f && p.pos.y >= 0.f && p.pos.y <= 32768.f &&
	                    p.pos.z >= 0.f && p.pos.z <= 65536.f;
	const int cx = inside ? static_cast<int>(p.pos.x) : -2;
	const int cy = inside ? static_cast<int>(p.pos.y) : -2;
	const int cz = inside ? static_cast<int>(p.pos.z) : -2;
	if (p.style == PROJ_WATER) {
		projectileSplash(p, cx, cy, cz);
	} else if (p.style == PROJ_FLAME) {
		for (int dx = -1; dx <= 1; dx++)
			for (int dy = -1; dy <= 1; dy++)
				for (int dz = -1; dz <= 1; dz++) {
					const int x = cx + dx, y = cy + dy, z = cz + dz;
					if (inWorld(x, y, z) && worldGetB(x, y, z) != 0) fireNew(u16(x), u16(y), u16(z), 64);
				}
		fxHit(1, 0x100, p.pos);
	} else {
		if (inWorld(cx, cy, cz) && worldGetB(cx, cy, cz) != 0) fireNew(u16(cx), u16(cy), u16(cz), 64);
		fxHit(1, 0x100, p.pos);
	}
	p.style = 0;
	projectileSendUpdate(-1, i);
}

// A homing projectile runs into any other live projectile but a plain guardian bolt.
static bool projectileNearOther(u32 i) {
	const vec pos = projectileList[i].pos;
	for (u32 j = 0; j < PROJECTILE_MAX; j++) {
		const projectile &o = projectileList[j];
		if (j == i || o.style == 0 || o.style == PROJ_GUARDIAN) continue;
		const vec d = vecSub(o.pos, pos);
		if (vecDot(d, d) < 2.f) return true;
	}
	return false;
}

// Players near the projectile that it has not hit in this step, its source's own character never.
static bool projectileHitPlayers(const projectile &p, u32 mark) {
	bool hit = false;
	for (u32 s = 0; s < CLIENT_MAX; s++) {
		character *ch = clients[s].character;
		if (clients[s].state != CS_PLAYING || ch == nullptr) continue;
		const being target = beingNew(BEING_CHARACTER, s);
		if (p.source == target || ch->hitMark == mark) continue;
		const vec d = vecSub(ch->pos, p.pos);
		if (vecDot(d, d) >= 1.f) continue;
		msgBeingDamage dm{};
		dm.damage    = 1;
		dm.cause     = CAUSE_SHOT;
		dm.knockback = 16;
		dm.target    = target;
		dm.culprit   = 0;
		dm.pos       = netVecOf(p.pos);
		serverSendMsg(static_cast<int>(s), dm);
		const msgBeingGotHit gh{1, CAUSE_SHOT, 16, target, 0};
		serverSendMsg(-1, gh);
		ch->hitMark = mark;
		hit         = true;
	}
	return hit;
}

// A homing guardian bolt close to its target bursts into eight plain bolts that home in too.
static void projectileBurst(const projectile &p) {
	for (int k = 0; k < 8; k++) {
		const float pitch = rngFloat() * 180.f - 90.f;
		const float yaw   = rngFloat() * 360.f;
		projectileNew(p.pos, yaw, pitch, p.target, p.source, PROJ_GUARDIAN, 0.05f);
	}
	fxHit(1, 0x100, p.pos);
}

// One step of the live projectile in slot i; false when it ended.
static bool projectileStep(u32 i) {
	projectile &p = projectileList[i];
	if (p.ttl < 1) return false;   // its time runs out; tested before the decrement so no ttl ever wraps
	p.ttl--;
	p.pos = vecAdd(p.pos, p.vel);
	p.vel.y -= 0.0005f;
	const u32 mark = --projectileIteration;
	if (p.target != 0 && projectileNearOther(i)) {
		fxHit(3, 1, p.pos);
		return false;
	}
	// NaN fails every comparison and so counts as outside as well.
	if (!(p.pos.x >= 0.f && p.pos.x <= 65536.f && p.pos.y >= 0.f && p.pos.y <= 32768.f && p.pos.z >= 0.f &&
	      p.pos.z <= 65536.f))
		return false;
	if (projectileHitPlayers(p, mark)) return false;
	if (animalHitCheck(p.pos, static_cast<u16>(mark), p.source) > 0) return false;
	const int cx = static_cast<int>(p.pos.x), cy = static_cast<int>(p.pos.y), cz = static_cast<int>(p.pos.z);
	if (p.style == PROJ_WATER) {
		const i32 f = fireAt(cx, cy, cz);
		if (f >= 0) {
			fireList[f].strength = static_cast<i16>(std::max(fireList[f].strength - 4, -32768));
			return false;
		}
	}
	if (worldGetB(cx, cy, cz) != 0) return false;
	if (p.target == 0) return true;
	const vec tp  = beingGetPos(p.target);
	const vec off = vecSub(tp, p.pos);
	if (p.style == PROJ_GUARDIAN_HOMING && vecDot(off, off) < 256.f) {
		projectileBurst(p);
		return false;
	}
	const float k = p.style == PROJ_GUARDIAN_HOMING ? 0.02f : 0.04f;
	p.vel         = vecDivS(vecAdd(vecMulS(p.vel, 15.f), vecMulS(vecNorm(off), k)), 16.f);
	return true;
}

void projectileUpdateAll() {
	for (u32 i = 0; i < PROJECTILE_MAX; i++) {
		if (projectileList[i].style == 0) continue;
		if (!projectileStep(i)) projectileEnd(i);
	}
}
