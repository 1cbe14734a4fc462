// What the own player does with its hands and how it takes harm: the primary, secondary and tertiary
// actions with the held item, throw mode and throws, block placing, the line of sight, melee hits on
// players and animals, pick-ups, reloading and recoil, dropping, damage and death. The client decides
// these for its own player and asks the server through messages; the server applies hits to victims.
#pragma once
#include "common/game/being.h"
#include "common/game/character.h"
#include "common/game/messages.h"

// What the actions reach in the modules above (the senders, the script runtime); a null entry does
// nothing (nothing sent, no callback handles the action, no event).
struct actionServicesT {
	bool (*sendBeingDamage)(const msgBeingDamage &m);
	bool (*sendPlaceBlock)(const msgPlaceBlock &m);
	bool (*sendItemDropNew)(const msgItemDropNew &m);
	bool (*sendThrowable)(const msgThrowableUpdate &m);
	bool (*sendDying)(u16 culprit, const char *text);   // culprit: a client slot, 0xFFFF none
	bool (*sendRequestSpawnPos)();
	// The script function name ("item-primary", ...) called with an item id; true when its result is
	// neither nil nor #f (the script handled the action). actionReset installs the root closure's call.
	bool (*itemCallback)(const char *name, u16 id);
	void (*spawnEvent)();   // evaluates (event-fire "on-spawn")
};
extern actionServicesT actionServices;

// Cooldowns of actionTimeout, in ticks.
constexpr i32 ACTION_SWING_TICKS  = 80;
constexpr i32 ACTION_PLACE_TICKS  = 50;
constexpr i32 ACTION_THROW_TICKS  = 100;
constexpr i32 ACTION_TOGGLE_TICKS = 200;
constexpr i32 ACTION_REFUSE_TICKS = 64;

// The primary, secondary and tertiary actions and the throw-aim toggle of the held item (slot
// activeItem); the tick calls them for the own player while their controls are held.
void characterPrimary(character *c);
void characterSecondary(character *c);
void characterTertiary(character *c);
void characterToggleThrowAim(character *c);

struct blockPos {
	i32 x, y, z;
	bool operator==(const blockPos &) const = default;
};
// The first solid cell within 3 blocks of the eye along the view (mode 0), or the cell just before it
// (mode 1); (-1, -1, -1) when there is none. The cell of the eye itself is never tested.
blockPos characterLOSBlock(const character *c, int mode);
// Places the block held in the active slot in front of the player: true when "placeBlock" went out.
// A placement that would touch the player is refused with a nudge away from what it touches; a cell
// outside the world is never sent (its coordinates would wrap onto another place on the wire).
bool characterPlaceBlock(character *c);

// A melee swing one block ahead of the eye, against players and then animals.
void characterHit(character *c);
// Asks the server to damage every character (players) or animal (the being list at the point) within
// the squared radius whose hitMark is not mark, sets their hitMark, and returns how many were hit. The
// culprit is the own character; excluded is a being that is never hit.
int characterHitCheck(vec point, float radiusSq, int damage, u8 cause, u16 mark, being excluded);
int animalHitCheck(vec point, float radiusSq, int damage, u8 cause, u16 mark, being excluded);

// Puts items into the 40 inventory slots (the pick-up rule of itemPickupInto); plays the pick-up sound
// when anything was taken. 0 all taken, the number taken when only part fitted, -1 nothing fitted.
i32 characterPickupItem(character *c, u16 ID, i32 amount);
// Reloads the gun in *gun (a slot of c) from the ammunition in the inventory; cooldown in ticks.
bool characterItemReload(character *c, item *gun, i32 cooldown);
void characterAddRecoil(character *c, float strength);

// Throws itm from the active slot in throw mode (see characterToggleThrowAim); force in blocks per
// tick, damage and flags go with the throwable. False when nothing was thrown.
bool throwableTry(item itm, character *c, float force, int damage, int flags);

// Fall and crash damage points of the own player: up to 8 only thump, from 9 on each 8 cost a health.
void characterUpdateDamage(character *c, int points);
// Death of the own player (not while no-clip or unspawned): drops everything, resets the character
// (unspawned), asks for a spawn position and fires "on-spawn". True when the character died.
bool characterDie(character *c);
// characterDie, then, when it died, the death report with the culprit slot (0xFFFF none) and text.
bool characterDieReport(character *c, u16 culprit, const char *text);

// Points the tick's action controls, the character's damage and death, the crafting pick-up and the
// drop in front of a character at this module.
void actionInstall();
// The swing counter and the services back to their start (the script callback of the root closure).
void actionReset();
