// Characters on the client: start state, probes, physics and the per-tick update.
#include "client/game/character.h"

#include "client/game/entity.h"
#include "client/game/hook.h"
#include "client/game/player.h"
#include "client/game/probe.h"
#include "client/game/tick.h"
#include "common/game/item.h"
#include "common/game/rng.h"
#include "common/game/rope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Moves each character by one step per tick and turns its wishes, held in gvel and flags, into
// velocity, sounds and damage. characterUpdate picks one of three paths, noclip, gliding or
// walking, and each ends up in characterPhysics, which moves first and then resolves collisions
// from the probe bits. Flags carry state from one tick to the next: AIRBORNE set by physics
// decides air control and jumping on the following tick. Hook, jetpack, damage and death are
// reached through optional service pointers, and a death may reset the character in the middle of
// an update.
struct mesh *characterMesh = nullptr;
characterServicesT characterServices;

static constexpr float DEG = 0.017453292f;

void characterReset() {
	characterListReset();
	characterMesh     = nullptr;
	characterServices = {};
}

static void sfxPlay(u32 effect) {
	if (characterServices.sfxPlay) characterServices.sfxPlay(effect);
}
static void sfxLoop(u32 effect, float volume) {
	if (characterServices.sfxLoop) characterServices.sfxLoop(effect, volume);
}
static void updateHook(character *c) {
	if (c->hook && characterServices.updateHook) characterServices.updateHook(c);
}
static void applyDamage(character *c, int points) {
	if (characterServices.updateDamage) characterServices.updateDamage(c, points);
}
static void die(character *c, const char *text) {
	if (characterServices.die) characterServices.die(c, text);
}

static bool isOwn(const character *c) { return c == player; }
static bool hasEquipment(const character *c, u32 slot, u16 id) {
	return c->equipment[slot].ID == id && c->equipment[slot].amount != 0;
}
// Hooked and not flying home: the rope holds the character.
static bool hookHolds(const character *c) { return c->hook && c->hook->hooked && !c->hook->returning; }

character *characterNew() {
	character *c = nullptr;
	for (u32 i = 0; i < characterCount && !c; i++)
		if (!characterList[i].mesh) c = &characterList[i];
	if (!c && characterCount < CHARACTER_MAX) c = &characterList[characterCount++];
	if (!c) {
		fprintf(stderr, "characterList Overflow!\n");
		return nullptr;
	}
	c->hook = nullptr;   // a free slot keeps no hook of its own
	characterInit(c);
	return c;
}

void characterFreeHook(character *c) {
	hook *h = c->hook;
	if (!h) return;
	entityFree(h->entity);
	// The emptied rope still goes out once, so the server and the other players drop it too.
	if (h->rope) *h->rope = {0, 0, 0.f, ROPE_F_CHANGED};
	h->entity   = nullptr;
	h->parent   = nullptr;
	h->rope     = nullptr;
	h->attached = 0;
	h->hooked = h->returning = 0;
	c->hook                  = nullptr;
}

void characterInit(character *c) {
	// Must come before the body is reset, while c->hook still leads to the hook that has to be
	// released.
	characterFreeHook(c);
	characterInitBody(c);
	c->mesh = characterMesh;
	if (isOwn(c)) {
		sfxLoop(CSFX_WIND, 0.f);
		sfxLoop(CSFX_HOOKROPE, 0.f);
		// A plain assignment drops the other flags too; characterUpdate skips the character for as
		// long as this one is set.
		c->flags = CHAR_F_UNSPAWNED;
	}
}

u32 characterCollision(vec p) {
	u32 c = 0;
	const float below = p.y - 1.f, above = p.y + 0.5f, side = p.y - 0.7f;
	if (probeSolid(p.x - 0.28f, below, p.z)) c |= 0x001;
	if (probeSolid(p.x + 0.28f, below, p.z)) c |= 0x002;
	if (probeSolid(p.x, below, p.z - 0.28f)) c |= 0x004;
	if (probeSolid(p.x, below, p.z + 0.28f)) c |= 0x008;
	if (probeSolid(p.x - 0.28f, above, p.z)) c |= 0x010;
	if (probeSolid(p.x + 0.28f, above, p.z)) c |= 0x020;
	if (probeSolid(p.x, above, p.z - 0.28f)) c |= 0x040;
	if (probeSolid(p.x, above, p.z + 0.28f)) c |= 0x080;
	if (probeSolid(p.x - 0.49f, side, p.z)) c |= 0x100;
	if (probeSolid(p.x + 0.49f, side, p.z)) c |= 0x200;
	if (probeSolid(p.x, side, p.z - 0.49f)) c |= 0x400;
	if (probeSolid(p.x, side, p.z + 0.49f)) c |= 0x800;
	return c;
}

// A velocity component turned back by a block, with the crash damage of a fast hit.
static void crash(float &v, int &damage) {
	// A speed of -0.2 turns into 0.06 and adds 102 points; at 0.1 or slower the bounce costs
	// nothing.
	const float speed = fabsf(v);
	if (speed > 0.1f) damage = (int)((float)damage + speed * 512.f);
	v *= -0.3f;
}

// Glider flight: drag against the velocity, lift along the view in proportion to it, the wind's push;
// all scaled by how far the glider is open.
static void glide(character *c) {
	const float g  = c->gliderFade;
	vec &v         = c->vel;
	const vec d    = vecDegToVec(c->rot.x, c->rot.y);
	const float s  = vecMag(v);
	// At rest the raw components are used, which avoids a division by zero.
	const float ny = s > 0.f ? -v.y / s : -v.y;
	const float nz = s > 0.f ? v.z / s : v.z;
	const float a  = fabsf(sinf((atan2f(ny, nz) / DEG - c->rot.y) * DEG)) * 0.98f + 0.02f;   // angle of attack
	if (s * s < 0.01f && (c->flags & CHAR_F_AIRBORNE)) {
		// At a standstill this lowers the nose by 0.36 degrees a step, at speed 0.05 by 0.09, and
		// it fades to nothing at 0.1.
		const float drop = (0.1f - s) * 6.f;
		c->rot.y += drop * drop;   // too slow to fly: the nose drops
	}
	const vec drag      = vecMulS(v, a * 0.1f);
	const float dragMag = vecMag(drag);
	// Lift hands back 99 % of the drag along the view, so gliding mostly redirects speed instead
	// of losing it.
	const float lift    = dragMag * 0.99f;
	c->shake            = std::max(g * s + 16.f * dragMag, c->shake);
	const vec wind      = characterServices.windVel ? characterServices.windVel() : vecZero();
	const vec force     = vecAdd(vecSub(vecMulS(wind, 0.025f), drag), vecMulS(d, lift));
	v                   = vecAdd(v, vecMulS(force, g));
}

int characterPhysics(character *c) {
	int damage      = 0;
	const vec oldPos = c->pos;
	// Taken before the move, because the construction mode check below compares the ground contact
	// before and after it.
	const u32 old    = characterCollision(oldPos);
	vec &p = c->pos, &v = c->vel;
	p        = vecAdd(p, v);
	c->shake = std::max(c->shake - 0.1f, 0.f);
	// Noclip moves freely and merely records contact, without gravity, push-back or damage.
	if (c->flags & CHAR_F_NOCLIP) {
		if (characterCollision(p)) c->flags |= CHAR_F_COLLIDED;
		return 0;
	}

	// Gravity reverses just past -0.9995, so a long fall settles near one block per tick.
	if (v.y < -0.9995f) v.y += 0.0002f;
	else v.y -= 0.0005f;
	if (v.y > 1.f) v.y -= 0.0007f;
	if (v.x < -1.f) v.x += 0.0007f;
	if (v.x > 1.f) v.x -= 0.0007f;
	if (v.z < -1.f) v.z += 0.0007f;
	if (v.z > 1.f) v.z -= 0.0007f;

	// Airborne is assumed first and taken back below only by a ground contact while moving down.
	c->flags |= CHAR_F_AIRBORNE;
	c->flags &= ~CHAR_F_COLLIDED;
	const u32 col = characterCollision(p);
	if (col) {
		c->flags |= CHAR_F_AIRBORNE | CHAR_F_COLLIDED;
		// The mask joins the upper and side probes facing -x. Only motion into the wall is
		// answered, so a character moving away is not held. At x = 5.1 it is pushed out to 5.3,
		// while 5.6 stays.
		if ((col & 0x110) && v.x < 0.f) {
			p.x = std::max(floorf(p.x) + 0.3f, p.x);
			crash(v.x, damage);
		}
		if ((col & 0x220) && v.x > 0.f) {
			p.x = std::min(floorf(p.x) + 0.7f, p.x);
			crash(v.x, damage);
		}
		if ((col & 0x880) && v.z > 0.f) {
			p.z = std::min(floorf(p.z) + 0.7f, p.z);
			crash(v.z, damage);
		}
		if ((col & 0x440) && v.z < 0.f) {
			p.z = std::max(floorf(p.z) + 0.3f, p.z);
			crash(v.z, damage);
		}
	}
	if ((col & 0xF0) && v.y > 0.f) {
		p.y = std::min(floorf(p.y) + 0.5f, p.y);
		crash(v.y, damage);
	}
	// Gravity has already turned a resting v.y of 0 into -0.0005, so a standing character comes
	// through here again and loses AIRBORNE each step.
	if ((col & 0x0F) && v.y < 0.f) {
		const float fall = v.y;
		c->flags &= ~CHAR_F_AIRBORNE;
		// The view dips with the landing: -0.05 gives -0.5, and anything faster than -0.09 is held
		// at -0.9.
		if (fall < -0.02f) c->yoff += fall >= -0.09f ? 10.f * fall : -0.9f;
		// A fall of -0.2 bounces up at 0.03, while softer contact stops the fall and applies 2 %
		// ground friction.
		if (fall < -0.1f) {
			v.y = fall * -0.15f;
		} else {
			v.x *= 0.98f;
			v.z *= 0.98f;
			v.y = 0.f;
		}
		// From 10.4 the character is lifted to 10.99, which leaves the lower probes at 9.99, still
		// inside the ground, so contact lasts into the next step.
		p.y = std::max(floorf(p.y) + 0.99f, p.y);
		if (fall < -0.15f) damage = (int)((float)damage + fabsf(fall) * 512.f);
	}

	// Construction mode: never step off an edge.
	if ((c->flags & CHAR_F_CONS_MODE) && (old & 0x0F) && !(col & 0x0F)) {
		p = oldPos;
		v = vecZero();
	}

	if (isOwn(c) && !hasEquipment(c, 0, ITEM_GLIDER)) c->flags &= ~CHAR_F_GLIDING;
	if (!(c->flags & CHAR_F_AIRBORNE)) c->flags &= ~CHAR_F_GLIDING;
	// A jump in the air opens or closes the glider, once per press. The own player needs a glider to
	// open it; without one the flag would be set for a tick and give a burst of glider flight.
	if (!(c->flags & CHAR_F_JUMP_LATCH) && c->gvel.y > 0.f && (c->flags & CHAR_F_AIRBORNE) && !c->hook &&
	    (!isOwn(c) || hasEquipment(c, 0, ITEM_GLIDER))) {
		c->flags ^= CHAR_F_GLIDING;
		// characterUpdate releases the latch once gvel.y falls below 0.001, so a held jump toggles
		// the glider just once.
		c->flags |= CHAR_F_JUMP_LATCH;
	}
	// The fade decides here, not the flag, so a closing glider still carries a little until it has
	// faded out.
	if (c->gliderFade >= 0.01f) glide(c);
	return damage;
}

void characterRotate(character *c, float dyaw, float dpitch) {
	c->rot.x += dyaw;
	c->rot.y += dpitch;
	// Turning while zoomed spreads more: 2 degrees at full aim with zoom 1 add 4, without aiming
	// 2.
	c->inaccuracy += (c->aimFade * c->zoom + 1.f) * (fabsf(dyaw) + fabsf(dpitch));
	c->rot.y = std::clamp(c->rot.y, -90.f, 90.f);
	// One correction is enough as long as a single turn stays within 360 degrees.
	if (c->rot.x < 0.f) c->rot.x += 360.f;
	if (c->rot.x > 360.f) c->rot.x -= 360.f;
}

void characterUpdateWindVolume(vec velocity) {
	const float s2 = vecDot(velocity, velocity);
	// Written as a negated comparison so that a NaN speed also silences the wind.
	if (!(s2 >= 0.0001f)) {
		sfxLoop(CSFX_WIND, 0.f);
		return;
	}
	// The volume rises from 0 at speed 0.01 to 1 at speed 1.01, whose square is 1.0201.
	const float volume = s2 >= 1.0201f ? 1.f : sqrtf(s2) - 0.01f;
	sfxLoop(CSFX_WIND, volume);
	if (volume > 0.2f && characterServices.rumble) characterServices.rumble(volume, 80);
}

static void timers(character *c) {
	c->breathing += (u32)msPerTick;
	c->animationTicksLeft -= msPerTick;
	if (c->animationTicksLeft <= 0) {
		c->animationTicksLeft = 0;
		c->animationIndex     = 0;
		c->animationTicksMax  = 0;
	}
}

static void gliderFadeStep(character *c) {
	c->gliderFade = std::clamp(c->gliderFade + ((c->flags & CHAR_F_GLIDING) ? 0.02f : -0.02f), 0.f, 1.f);
}

static void inaccuracyStep(character *c) {
	// The larger of shake and spread decays by 0.5 a tick and is capped at 128, then the held item
	// sets the lower bound.
	float m = std::max(c->shake, c->inaccuracy);
	m       = m <= 128.5f ? m - 0.5f : 128.f;
	// An activeItem beyond the backpack holds nothing.
	const u16 held = c->activeItem < CHAR_INVENTORY_SLOTS ? c->inventory[c->activeItem].ID : 0;
	c->inaccuracy  = std::max(m, itemGetInaccuracy(held));
}

// The wished velocity component approached by 5 % (times the air control), never past the goal.
static float approach(float v, float goal, float f) {
	// From rest towards 0.1 the first step is 0.005 on the ground, but 0.001 in the air, where f
	// is 0.2.
	const float next = v + (goal - v) * 0.05f * f;
	return v > goal ? std::max(next, goal) : std::min(next, goal);
}

// While the rope holds, walking only pulls the way the goal points and never against the swing.
static float approachHeld(float v, float goal, float next) {
	if (fabsf(goal) < 0.001f) return v;
	// Swinging at 0.3 with a goal of 0.1, the plain approach would brake to 0.29; the larger value
	// wins, so 0.3 is kept.
	return goal < 0.f ? std::min(next, v) : std::max(next, v);
}

static void jumpVoice() {
	// About one jump in 16 plays the first sound, and one in 16 of the others the second.
	if ((rngNext() & 15) == 0) sfxPlay(CSFX_YAHOO);
	else sfxPlay((rngNext() & 15) == 0 ? CSFX_HOHO : CSFX_HOO);
}

static void steps(character *c) {
	const bool walking = fabsf(c->gvel.x) > 0.001f || fabsf(c->gvel.z) > 0.001f;
	if ((c->flags & CHAR_F_AIRBORNE) || !walking) {
		c->walkBob = 0.f;
	} else {
		const u32 now = (u32)tickNowMs();   // lastStep keeps 32 bits; the difference wraps safely
		// The bob flips between -0.2 and 0 at intervals above 200 ms, and the step sounds only on
		// the way down, so on every other flip.
		if (now - c->lastStep > 200) {
			c->lastStep = now;
			if (c->walkBob > -0.1f) {
				c->walkBob = -0.2f;
				sfxPlay(CSFX_STEP);
			} else {
				c->walkBob = 0.f;
			}
		}
	}
	// yoff also holds the landing dip, so this easing of 3 % a tick is what brings the view back
	// up after a fall.
	if (fabsf(c->walkBob - c->yoff) < 0.001f) c->yoff = c->walkBob;
	else c->yoff += (c->walkBob - c->yoff) * 0.03f;
}

static void finish(character *c) {
	timers(c);
	gliderFadeStep(c);
	if (c->hp < 1) die(c, nullptr);
	else c->hp = std::min(c->hp, c->maxHp);
}

void characterUpdate(character *c) {
	if (c->flags & CHAR_F_UNSPAWNED) return;
	const bool own = isOwn(c);
	if ((c->flags & CHAR_F_ABYSS_WARNED) && c->pos.y > -32.f) c->flags &= ~CHAR_F_ABYSS_WARNED;
	// Aiming fades in or out over 50 ticks.
	c->aimFade = std::clamp(c->aimFade + ((c->flags & CHAR_F_AIMING) ? 0.02f : -0.02f), 0.f, 1.f);

	if (own && !(c->flags & CHAR_F_NOCLIP)) {
		if (c->pos.y < -32.f) {
			overlayColorAnimNew = 0xFF000000;
			overlayColorAnimDur = 1000;
			if (!(c->flags & CHAR_F_ABYSS_WARNED)) {
				sfxPlay(CSFX_FALLING);
				c->flags |= CHAR_F_ABYSS_WARNED;
			}
		}
		if (c->pos.y < -512.f) {
			die(c, "fell into the abyss");
			if (c->flags & CHAR_F_UNSPAWNED) return;   // reset by its death
		}
	}

	c->rot.y = std::clamp(c->rot.y, -90.f, 90.f);
	if (c->rot.x < 0.f) c->rot.x += 360.f;
	if (c->rot.x > 360.f) c->rot.x -= 360.f;
	// Negative timeouts count up to 0 here; positive ones are left alone.
	if (c->actionTimeout < 0) c->actionTimeout++;

	if (c->flags & CHAR_F_NOCLIP) {
		c->vel = c->gvel;
		updateHook(c);
		timers(c);
		gliderFadeStep(c);
		inaccuracyStep(c);
		characterPhysics(c);
		return;
	}

	if ((c->flags & CHAR_F_BOOST) && !(c->flags & CHAR_F_CONS_MODE) && (!own || hasEquipment(c, 2, ITEM_JETPACK))) {
		if (characterServices.updateBooster) characterServices.updateBooster(c);
	} else if (own) {
		sfxLoop(CSFX_JET, 0.f);   // the loop is the own player's; others must not cut it off
	}
	if (c->gvel.y < 0.001f) c->flags &= ~CHAR_F_JUMP_LATCH;

	// This path skips the walking approach, so gvel.x and gvel.z do not steer a glider.
	if ((c->flags & CHAR_F_GLIDING) && (c->flags & CHAR_F_AIRBORNE)) {
		updateHook(c);
		timers(c);
		gliderFadeStep(c);
		inaccuracyStep(c);
		const int damage = characterPhysics(c);
		if (own) {
			applyDamage(c, damage);
			characterUpdateWindVolume(c->vel);
		}
		return;
	}

	const float f    = (c->flags & CHAR_F_AIRBORNE) ? 0.2f : 1.f;
	float vx         = approach(c->vel.x, c->gvel.x, f);
	float vz         = approach(c->vel.z, c->gvel.z, f);
	const bool holds = hookHolds(c);
	if (holds) {
		vx = approachHeld(c->vel.x, c->gvel.x, vx);
		vz = approachHeld(c->vel.z, c->gvel.z, vz);
	}
	// AIRBORNE still holds the result of the previous physics step here, so a jump needs ground
	// contact from then.
	if (!(c->flags & CHAR_F_CONS_MODE) && c->gvel.y > 0.f && !(c->flags & CHAR_F_AIRBORNE) && !holds) {
		jumpVoice();
		// Setting the latch on take-off keeps the same press from opening the glider once in the
		// air.
		c->flags |= CHAR_F_JUMP_LATCH;
		c->vel.y = 0.05f;
		c->inaccuracy += 24.f;
	}
	c->vel.x = vx;
	c->vel.z = vz;
	// Saved because physics replaces v.y on landing. A fall of -0.3 bounces to about 0.045, which
	// passes the test for a hard impact.
	const float fallBefore = c->vel.y;
	const int damage       = characterPhysics(c);
	if (own) {
		applyDamage(c, damage);
		if (c->flags & CHAR_F_UNSPAWNED) return;   // the fall was fatal and reset the character
		if (fallBefore < -0.2f && c->vel.y > -0.01f) sfxPlay(CSFX_IMPACT);
		else if (fallBefore < -0.05f && c->vel.y > -0.01f) sfxPlay(CSFX_STOMP);
		// A damaging hit also makes a holding rope let go.
		if (damage >= 1 && hookHolds(c) && characterServices.hookReturn) characterServices.hookReturn(c->hook);
		characterUpdateWindVolume(c->vel);
		updateHook(c);
	}
	inaccuracyStep(c);
	steps(c);
	finish(c);
}
