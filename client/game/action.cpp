// The own player's actions, hits, pick-ups, throws, damage and death.
#include "client/game/action.h"

#include "client/game/character.h"
#include "client/game/player.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "common/game/animal.h"
#include "common/game/gamenatives.h"
#include "common/game/item.h"
#include "common/game/recipe.h"
#include "common/game/rng.h"
#include "common/script/root.h"
#include "common/script/value.h"

#include <algorithm>
#include <cmath>

// Carries out the own player's actions and turns their effects on the world into requests to the
// server. The tick enters through the own* wrappers; an action looks at the held item and then
// throws, places, calls a script or falls back to mining and swinging. actionTimeout is the shared
// cooldown: actions set it negative, and most of the built-in ones refuse to start until it is
// back at 0 or above. Messages leave through actionServices, whose entries may be null, so local
// effects such as taking from a slot do not depend on a send succeeding.
actionServicesT actionServices;

static u32 swingCounter = 0;   // each swing takes the next lower value; its low 16 bits are the mark

static constexpr blockPos NO_BLOCK = {-1, -1, -1};
static constexpr u32 OVERLAY_DAMAGE = 0xA03020F0;
static constexpr u32 OVERLAY_DEATH  = 0xFF000000;

// A null result and #f both mean the script did not handle the action; any other value, even the
// number 0, counts as handled.
static bool scriptCallback(const char *name, u16 id) {
	if (!clRoot) return false;
	const lVal *r = lispCallFuncI(name, id);
	return r && !(r->type == LV_BOOL && r->vBool == 0);
}

void actionReset() {
	swingCounter                = 0;
	// Clears the whole table, so senders installed earlier are lost: senderInstall has to run
	// after this, not before.
	actionServices              = {};
	actionServices.itemCallback = scriptCallback;
}

static void sound(u32 effect) {
	if (characterServices.sfxPlay) characterServices.sfxPlay(effect);
}
static void soundAt(u32 effect, float volume) {
	if (characterServices.sfxPlayVolume) characterServices.sfxPlayVolume(effect, volume);
}
static bool callback(const char *name, u16 id) {
	return actionServices.itemCallback && actionServices.itemCallback(name, id);
}

// The range test comes first because it keeps the index into blocks below ITEM_ID_FIRST; id 0 is
// the empty slot.
static bool isNamedBlock(u16 id) { return id > 0 && id < ITEM_ID_FIRST && blocks[id].name; }
static bool isItemType(u16 id) { return id >= ITEM_ID_FIRST && id < ITEM_ID_END; }
static bool throwMode(const character *c) {
	return (c->flags & (CHAR_F_AIMING | CHAR_F_THROW_AIM)) == (CHAR_F_AIMING | CHAR_F_THROW_AIM);
}
static item *activeSlot(character *c) {
	return c->activeItem < CHAR_INVENTORY_SLOTS ? &c->inventory[c->activeItem] : nullptr;
}
// Returns a copy, with ID 0 for an empty or out-of-range slot, so callers can test the ID alone
// and changes to the copy do not reach the inventory.
static item heldItem(character *c) {
	const item *s = activeSlot(c);
	return s && !itemIsEmpty(*s) ? *s : item{0, 0};
}
static vec viewDir(const character *c) { return vecDegToVec(c->rot.x, c->rot.y); }

// Takes n from a slot; a stack-size-1 item type goes whole, an emptied slot becomes 0/0.
static void slotTake(item *s, i32 n) {
	// For these types the amount is not treated as a count. throwableTry sends such an item with
	// its full amount, so the slot must be emptied whatever n is.
	if (isItemType(s->ID) && itemGetStackSize(s->ID) == 1) {
		*s = {0, 0};
		return;
	}
	const i32 left = s->amount - n;
	*s             = left > 0 ? item{s->ID, (i16)left} : item{0, 0};
}

static void useAnimation(character *c) {
	c->animationIndex    = 0;
	c->animationTicksMax = c->animationTicksLeft = 240;
}

static void leaveThrowMode(character *c) {
	c->flags &= ~(CHAR_F_AIMING | CHAR_F_THROW_AIM);
	c->zoom = 1.f;
}

// Solidity of a cell for the line of sight: outside the world (or y at 32768 and above, which the
// store would alias) nothing is solid.
static bool cellSolid(blockPos b) {
	if (b.x < 0 || b.x > 65535 || b.y < 0 || b.y > 32767 || b.z < 0 || b.z > 65535) return false;
	return worldGetB(b.x, b.y, b.z) != 0;
}

// The cell holding a point; false for a point that no int can hold (far away or not finite).
static bool cellOf(vec p, blockPos *b) {
	constexpr float lim = 1e9f;
	// The test is negated because comparisons with NaN are false, which makes NaN fail it too. The
	// limit of 1e9 stays below the largest i32, so the casts below cannot overflow.
	if (!(fabsf(p.x) < lim && fabsf(p.y) < lim && fabsf(p.z) < lim)) return false;
	*b = {(i32)floorf(p.x), (i32)floorf(p.y), (i32)floorf(p.z)};
	return true;
}

// Walks from the eye, half a block above pos, in 48 steps of 1/16 block, which makes the reach of
// 3 blocks. A cell is tested once, on entering it. In mode 1 the result is the last cell passed,
// which can be the eye's own cell or one outside the world, so characterPlaceBlock checks it
// again.
blockPos characterLOSBlock(const character *c, int mode) {
	const vec step = vecMulS(viewDir(c), 1.f / 16.f);
	vec p          = vecAdd(c->pos, {0.f, 0.5f, 0.f});
	blockPos last;
	if (!cellOf(p, &last)) return NO_BLOCK;
	for (int i = 0; i < 48; i++) {
		p = vecAdd(p, step);
		blockPos cell;
		if (!cellOf(p, &cell)) return NO_BLOCK;
		if (cell == last) continue;
		if (cellSolid(cell)) return mode == 0 ? cell : last;
		last = cell;
	}
	return NO_BLOCK;
}

// The own being on the wire, the culprit of every hit this client asks for.
static being ownBeing() { return playerBeingOf(player); }

static msgBeingDamage damageRequest(int damage, u8 cause, being target, vec point) {
	msgBeingDamage m{};
	// Limits the damage to the i16 range before the cast, so a huge value saturates instead of
	// wrapping to the other sign.
	m.damage    = (i16)std::clamp(damage, -32768, 32767);
	m.cause     = cause;
	m.knockback = 16;
	m.target    = target;
	m.culprit   = ownBeing();
	m.pos       = netVecOf(point);
	return m;
}

static void sendDamage(const msgBeingDamage &m) {
	if (actionServices.sendBeingDamage) actionServices.sendBeingDamage(m);
}

int characterHitCheck(vec point, float radiusSq, int damage, u8 cause, u16 mark, being excluded) {
	int hits = 0;
	for (u32 slot = 0; slot < PLAYER_SLOTS; slot++) {
		character *c = playerList[slot];
		const being b = beingNew(BEING_CHARACTER, slot);
		if (!c || b == excluded || c->hitMark == mark) continue;
		const vec d = vecSub(c->pos, point);
		// The limit is exclusive and squared: with radiusSq 2, an offset of (1, 0, 0) gives 1 and
		// hits, while (1, 1, 0) gives 2 and misses.
		if (vecDot(d, d) >= radiusSq) continue;
		sendDamage(damageRequest(damage, cause, b, point));
		// The mark lets later checks of the same swing pass over this character, so it is damaged
		// once per mark.
		c->hitMark = mark;
		hits++;
	}
	return hits;
}

int animalHitCheck(vec point, float radiusSq, int damage, u8 cause, u16 mark, being excluded) {
	blockPos at;
	if (!cellOf(point, &at) || at.x < 0 || at.y < 0 || at.z < 0) return 0;
	beingList *bl = worldGetBeingList(at.x, at.y, at.z);
	if (!bl) return 0;
	int hits = 0;
	for (const beingListEntry *e = bl->first; e; e = e->next) {
		for (being b : e->ID) {
			if (beingType(b) != BEING_ANIMAL || b == excluded) continue;
			const u32 i = beingID(b);
			if (i >= animalCount || animalList[i].type == 0) continue;   // a stale id names no animal
			animal &a = animalList[i];
			// Also covers an animal that is listed more than once: the first match sets the mark
			// and the others are skipped.
			if (a.hitMark == mark) continue;
			const vec d = vecSub(a.pos, point);
			if (vecDot(d, d) >= radiusSq) continue;
			sendDamage(damageRequest(damage, cause, b, point));
			a.hitMark = mark;
			hits++;
		}
	}
	return hits;
}

void characterHit(character *c) {
	// One mark serves both checks below. The first swing after a reset takes 0 down to 0xFFFFFFFF
	// and so uses mark 0xFFFF; marks repeat after 65536 swings.
	const u16 mark   = (u16)--swingCounter;
	const vec point  = vecAdd(c->pos, viewDir(c));
	const int damage = itemGetDamage(heldItem(c).ID, 0);
	const being self = ownBeing();
	characterHitCheck(point, 2.f, damage, CAUSE_CLUBBED, mark, self);
	animalHitCheck(point, 2.f, damage, CAUSE_CLUBBED, mark, self);
	useAnimation(c);
	c->actionTimeout = -ACTION_SWING_TICKS;
}

// Step the player away from the blocks it touches.
static void nudge(character *c) {
	const u32 col = characterCollision(c->pos);
	// Contact on both sides of an axis cancels out. With only the 0x220 bits set dx is 1 and vel.x
	// drops by 0.01; with only 0x110 it is -1 and vel.x rises.
	const float dx = (float)((col & 0x220) ? 1 : 0) - (float)((col & 0x110) ? 1 : 0);
	const float dz = (float)((col & 0x880) ? 1 : 0) - (float)((col & 0x440) ? 1 : 0);
	c->vel.y += 0.008f;
	c->vel.x -= 0.01f * dx;
	c->vel.z -= 0.01f * dz;
}

static bool inWorld(blockPos b) {
	return b.x >= 0 && b.x <= 65535 && b.y >= 0 && b.y <= 65535 && b.z >= 0 && b.z <= 65535;
}

bool characterPlaceBlock(character *c) {
	item *s = activeSlot(c);
	if (!s || itemIsEmpty(*s) || !isNamedBlock(s->ID)) return false;
	const blockPos b = characterLOSBlock(c, 1);
	if (b == NO_BLOCK || !inWorld(b)) return false;
	// Set before the collision tests, so a refused placement costs the same cooldown as a
	// successful one.
	useAnimation(c);
	c->actionTimeout = -ACTION_PLACE_TICKS;
	// Refuses when the player already touches something, before the world is changed. The second
	// test below would otherwise blame the new block for that contact.
	if (characterCollision(c->pos) & 0xFF0) {
		sound(CSFX_STOMP);
		nudge(c);
		return false;
	}
	// The block is placed on trial: if the player now collides, the old value is put back and
	// nothing is sent.
	const u8 before = worldGetB(b.x, b.y, b.z);
	worldSetB(b.x, b.y, b.z, (u8)s->ID);
	if (characterCollision(c->pos) & 0xFF0) {
		worldSetB(b.x, b.y, b.z, before);
		sound(CSFX_STOMP);
		nudge(c);
		return false;
	}
	msgPlaceBlock m{};
	m.x     = (u16)b.x;
	m.y     = (u16)b.y;
	m.z     = (u16)b.z;
	// Must be read before slotTake, which clears the ID when the last block leaves the slot.
	m.block = (u16)(s->ID & 0xFF);
	if (actionServices.sendPlaceBlock) actionServices.sendPlaceBlock(m);
	slotTake(s, 1);
	sound(CSFX_POCK);
	return true;
}

// The default of the primary action: mine the block in sight, or swing at the air.
static void mineOrSwing(character *c) {
	const blockPos b = characterLOSBlock(c, 0);
	// Written before the cooldown test, so the target follows the view between swings too. With no
	// block in sight it becomes -1 on each axis.
	c->miningTarget[0] = b.x;
	c->miningTarget[1] = b.y;
	c->miningTarget[2] = b.z;
	if (c->actionTimeout < 0) return;
	if (!(b == NO_BLOCK)) {
		sound(CSFX_TOCK);
		if (characterServices.rumble) characterServices.rumble(0.3f, 80);
	}
	characterHit(c);
}

void characterPrimary(character *c) {
	const item it = heldItem(c);
	if (isNamedBlock(it.ID) && throwMode(c)) {
		// A primary throw uses force 0.1, four times the 0.025 of the secondary one.
		throwableTry(it, c, 0.1f, 1, 0);
		return;
	}
	// There is no cooldown test before the callback, so the script sees the action even while
	// actionTimeout is negative. Only when it does not handle the action does the default follow.
	if (isItemType(it.ID) && callback("item-primary", it.ID)) return;
	mineOrSwing(c);
}

void characterSecondary(character *c) {
	const item it = heldItem(c);
	if (!it.ID) return;
	if (isNamedBlock(it.ID)) {
		if (throwMode(c)) throwableTry(it, c, 0.025f, 1, 0);
		else if (c->actionTimeout >= 0) characterPlaceBlock(c);
	} else if (isItemType(it.ID)) {
		callback("item-secondary", it.ID);
	}
}

void characterTertiary(character *c) {
	const item it = heldItem(c);
	if (isItemType(it.ID)) callback("item-tertiary", it.ID);
}

void characterToggleThrowAim(character *c) {
	const item it = heldItem(c);
	if (!it.ID || c->actionTimeout < 0) return;
	// A negative amount refuses the toggle, with a sound and a shorter cooldown of 64 ticks;
	// throwableTry applies the same rule.
	if (it.amount < 0) {
		soundAt(CSFX_HOOKFIRE, 0.3f);
		c->actionTimeout = -ACTION_REFUSE_TICKS;
		return;
	}
	c->actionTimeout = -ACTION_TOGGLE_TICKS;
	c->inaccuracy += 32.f;
	if (c->flags & CHAR_F_AIMING) {
		leaveThrowMode(c);
	} else {
		c->flags |= CHAR_F_AIMING | CHAR_F_THROW_AIM;
		c->zoom = 2.f;
	}
}

i32 characterPickupItem(character *c, u16 ID, i32 amount) {
	const i32 r = itemPickupInto(c->inventory, CHAR_INVENTORY_SLOTS, ID, amount);
	// itemPickupInto returns 0 when all was taken, which an empty request could also yield; the
	// extra test keeps the sound silent for that.
	if (r > 0 || (r == 0 && ID != 0 && amount > 0)) soundAt(CSFX_POCK, 0.8f);
	return r;
}

bool characterItemReload(character *c, item *gun, i32 cooldown) {
	if (c->actionTimeout < 0) return false;
	const i32 mag    = itemGetMagazineSize(gun->ID);
	const u16 ammoID = isItemType(gun->ID) ? itemGetAmmunition(gun->ID) : gun->ID;
	// With a magazine, full means mag + 1; without one, an amount of 1 counts as loaded.
	if (mag > 0 ? gun->amount >= mag + 1 : gun->amount == 1) return false;
	i32 held = 0;
	// Counts the matching ammunition over all slots first, so that a reload with none leaves the
	// gun, the cooldown and the animation untouched.
	for (const item &s : c->inventory)
		if (ammoID && s.ID == ammoID && s.amount > 0) held += s.amount;
	if (held == 0) return false;
	// Without a magazine no round moves: the stack keeps its amount (the formula would cut it to 1).
	const i32 now = mag > 0 ? std::min(mag + 1, gun->amount + std::min(mag, held)) : gun->amount;
	i32 need      = now - gun->amount;
	gun->amount   = (i16)now;
	// Takes the rounds slot by slot in inventory order. Without a magazine need is 0, so the loop
	// ends at once and takes nothing.
	for (item &s : c->inventory) {
		if (need <= 0) break;
		if (s.ID != ammoID || s.amount <= 0) continue;
		const i32 t = std::min<i32>(s.amount, need);
		slotTake(&s, t);
		need -= t;
	}
	c->actionTimeout  = -cooldown;
	sound(CSFX_HOOKRETURNED);
	c->animationIndex = 2;
	// The animation lasts twice the cooldown but at least 500 ticks: a cooldown of 200 gives 500,
	// one of 300 gives 600.
	c->animationTicksMax = c->animationTicksLeft = 2 * cooldown < 499 ? 500 : 2 * cooldown;
	return true;
}

void characterAddRecoil(character *c, float s) {
	// The push is taken along the view before the rotation below changes it.
	c->vel          = vecSub(c->vel, vecMulS(viewDir(c), 0.0075f * s));
	const float r2  = rngFloat();
	const float r1  = rngFloat();
	c->rot.x += (r1 - 0.5f) * s;
	// The offset of 0.8 makes the pitch change lopsided: for draws in 0..1 it runs from -0.8 to
	// 0.2 times s, while yaw spreads evenly to both sides.
	c->rot.y += (r2 - 0.8f) * s;
}

bool throwableTry(item itm, character *c, float force, int damage, int flags) {
	if (!throwMode(c) || c->actionTimeout < 0) return false;
	if (itm.amount < 0) {
		soundAt(CSFX_HOOKFIRE, 0.3f);
		c->actionTimeout = -ACTION_REFUSE_TICKS;
		return false;
	}
	item *s = activeSlot(c);
	if (!s) return false;
	c->actionTimeout = -ACTION_THROW_TICKS;
	// Comes before the velocity is computed, so the throw leaves along the view as the recoil has
	// turned it.
	characterAddRecoil(c, 1.f);
	const bool whole = isItemType(itm.ID) && itemGetStackSize(itm.ID) == 1;
	msgThrowableUpdate m{};
	m.damage  = (u8)damage;
	m.flags   = (u8)flags;
	m.itm     = whole ? netItem{itm.ID, itm.amount} : netItem{itm.ID, 1};
	m.thrower = ownBeing();
	m.pos     = netVecOf(c->pos);
	m.vel     = netVecOf(vecMulS(viewDir(c), force));
	m.yaw     = -c->rot.x;
	m.pitch   = c->rot.y;
	if (actionServices.sendThrowable) actionServices.sendThrowable(m);
	// Takes from the active slot, not from itm, so callers must pass the item held there, as
	// heldItem returns it.
	slotTake(s, 1);
	// With nothing left to throw, the aiming flags and the zoom are dropped as well.
	if (itemIsEmpty(*s)) leaveThrowMode(c);
	else useAnimation(c);
	return true;
}

// The drop in front of a character's eye, in the direction it looks.
static void dropInFront(character *c, item itm) {
	if (itemIsEmpty(itm)) return;
	const vec d = viewDir(c);
	msgItemDropNew m{};
	m.pos = netVecOf(vecAdd(vecAdd(c->pos, {0.f, 0.5f, 0.f}), vecMulS(d, 1.98f)));
	m.vel = netVecOf(vecMulS(d, 0.03f));
	m.itm = {itm.ID, itm.amount};
	if (actionServices.sendItemDropNew) actionServices.sendItemDropNew(m);
}

bool characterDie(character *c) {
	if (c != player || (c->flags & (CHAR_F_NOCLIP | CHAR_F_UNSPAWNED))) return false;
	// The drops use the character's position and slots, so they have to come before characterInit
	// resets it.
	if (gameNativeServices.itemDropNewP) {
		for (const item &s : c->inventory)
			if (!itemIsEmpty(s)) gameNativeServices.itemDropNewP(c->pos, s);
		for (const item &s : c->equipment)
			if (!itemIsEmpty(s)) gameNativeServices.itemDropNewP(c->pos, s);
	}
	overlayColorAnimNew = OVERLAY_DEATH;
	overlayColorAnimDur = 1;
	// Leaves the character unspawned, so another call before the respawn fails the test at the top
	// and cannot drop or report twice.
	characterInit(c);
	if (actionServices.sendRequestSpawnPos) actionServices.sendRequestSpawnPos();
	if (actionServices.spawnEvent) actionServices.spawnEvent();
	return true;
}

bool characterDieReport(character *c, u16 culprit, const char *text) {
	if (!characterDie(c)) return false;
	// A null text means the character dies without a report.
	if (text && actionServices.sendDying) actionServices.sendDying(culprit, text);
	return true;
}

void characterUpdateDamage(character *c, int points) {
	if (points <= 0) return;
	if (points <= 8) {
		sound(CSFX_STOMP);
		return;
	}
	sound(CSFX_IMPACT);
	sound(CSFX_UNGH);
	overlayColorAnimNew = OVERLAY_DAMAGE;
	overlayColorAnimDur = 1;
	// Integer division drops the remainder: 9 points cost 1 health, 20 cost 2. The lower bound
	// keeps the result within i16.
	c->hp               = (i16)std::max(c->hp - points / 8, -32768);
	if (c->hp < 1) {
		characterDieReport(c, 0xFFFF, "did not bounce");
		// Returns here because the death has already reset the character, so the cap below must
		// not work on it.
		return;
	}
	c->hp = std::min(c->hp, c->maxHp);
}

static void ownPrimary() {
	if (player) characterPrimary(player);
}
static void ownSecondary() {
	if (player) characterSecondary(player);
}
static void ownTertiary() {
	if (player) characterTertiary(player);
}
static void ownToggleThrowAim() {
	if (player) characterToggleThrowAim(player);
}
// Adapts the two-argument die service to the full report, with no culprit.
static void dieWithText(character *c, const char *text) { characterDieReport(c, 0xFFFF, text); }

// Fills the services of other modules that lead here. The outgoing table, actionServices, is not
// touched; actionReset and senderInstall fill that.
void actionInstall() {
	tickServices.primary           = ownPrimary;
	tickServices.secondary         = ownSecondary;
	tickServices.tertiary          = ownTertiary;
	tickServices.toggleThrowAim    = ownToggleThrowAim;
	characterServices.updateDamage = characterUpdateDamage;
	characterServices.die          = dieWithText;
	recipePickupItem               = characterPickupItem;
	itemDropNewC                   = dropInFront;
}
