// The client's natives in their registration order, the embedded client script and the console evaluator.
// Every native evaluates its own arguments; one that is missing or of a type that does not convert counts
// as not given, and a setter changes its value only for a given argument that passes its test.
#include "client/app/clientnatives.h"

#include "client/app/launcher.h"
#include "client/app/network.h"
#include "client/app/options.h"
#include "client/app/recipenatives.h"
#include "client/app/sender.h"
#include "client/game/action.h"
#include "client/game/beam.h"
#include "client/game/focus.h"
#include "client/game/hook.h"
#include "client/game/player.h"
#include "client/game/projectile.h"
#include "client/game/sfx.h"
#include "client/render/distance.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/ui/chat.h"
#include "client/ui/console.h"
#include "client/ui/uipass.h"
#include "client/ui/widget.h"
#include "common/game/character.h"
#include "common/game/item.h"
#include "common/game/rng.h"
#include "common/platform/user.h"
#include "common/script/eval.h"
#include "common/script/natives.h"
#include "common/script/reader.h"
#include "common/script/root.h"

#include "embedded/clientscript.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Gives Lua-like scripts nothing of their own but Lisp-callable functions over the client's
// globals: options, window, own player, sounds, chat and queued messages. A call arrives with its
// closure and an unevaluated argument list; nativeArgs evaluates the list, and its typed readers
// return an empty optional for whatever does not convert, so each native supplies its default or
// leaves its value alone. Setters return the value in force, which makes a call without arguments
// a query. Script actions share the player's active slot and actionTimeout, where a negative
// timeout means an action is still cooling down. Two tables and two helper calls fix the
// registration order at the end.
constexpr int ARGS_MAX = 5;

// The first n arguments evaluated in c, in order; absent ones are nil.
struct nativeArgs {
	lVal *v[ARGS_MAX] = {};
	lClosure *c;

	// Evaluates from left to right and stops after n arguments, so surplus ones are never
	// evaluated and their side effects never happen. The constructor does not compare n with
	// ARGS_MAX: a caller must not ask for more than 5, the number grenade-new uses. The cycle
	// check ends the walk on a list that loops back into itself.
	nativeArgs(lClosure *closure, lVal *list, int n) : c(closure) {
		lCycle cyc;
		int k = 0;
		for (lVal *node = list; lIsPair(node) && k < n && !cyc.seen(node); node = node->vList.cdr)
			v[k++] = lEval(c, node->vList.car);
	}

	// The null test comes first because absent arguments are null pointers. Strings and booleans
	// do not pass as numbers.
	bool isNumber(int i) const { return v[i] && (v[i]->type == LV_INT || v[i]->type == LV_FLOAT); }
	// Accepts a float as well and converts it, so a script may compute an index or a duration in
	// floats.
	std::optional<i32> integer(int i) const {
		if (!isNumber(i)) return std::nullopt;
		return lCastToInt(v[i]);
	}
	std::optional<float> real(int i) const {
		if (!isNumber(i)) return std::nullopt;
		return lCastToFloat(v[i]);
	}
	// Whatever value is present has a truth value here, so only a null entry counts as not given.
	// This is what lets the boolean setters tell "set to false" from "just ask".
	std::optional<bool> boolean(int i) const {
		if (!v[i]) return std::nullopt;
		return lTruth(c, v[i]);
	}
	// A plain number is accepted in place of a vector and widened by vecNewS.
	std::optional<vec> vector(int i) const {
		if (v[i] && v[i]->type == LV_VEC) {
			const lVec *p = lVecOf(v[i]);
			return vec{p->x, p->y, p->z};
		}
		if (!isNumber(i)) return std::nullopt;
		return vecNewS(lCastToFloat(v[i]));
	}
	// The view points into the script's own string, so it must be used while that value lives. Its
	// length ends at the first NUL or at bufEnd, whichever comes first; the text therefore need
	// not be terminated, and callers that need a C string make a copy.
	std::optional<std::string_view> string(int i) const {
		if (!v[i] || v[i]->type != LV_STRING) return std::nullopt;
		const lString *s = lStringOf(v[i]);
		if (!s->buf) return std::string_view();
		return std::string_view(s->buf, strnlen(s->buf, static_cast<size_t>(s->bufEnd - s->buf)));
	}
};

lVal *vecVal(vec v) { return lValVec(v.x, v.y, v.z); }

// Always terminates dst. The cap must be at least 1, since cap - 1 would wrap at 0. With a cap of
// 28, a text of 40 bytes keeps its first 27.
void copyCut(char *dst, size_t cap, std::string_view s) {
	const size_t n = std::min(s.size(), cap - 1);
	memcpy(dst, s.data(), n);
	dst[n] = 0;
}

// The own player's slot in use; null without a player or with an active slot outside the inventory.
item *activeSlot() {
	// A result other than null also proves that player is set; try-to-use, try-to-shoot,
	// item-reload and throw-item rely on that and do not test player again.
	if (!player || player->activeItem >= CHAR_INVENTORY_SLOTS) return nullptr;
	return &player->inventory[player->activeItem];
}

// The caller must have checked player. Left and max start out equal, so the animation begins at
// its full length whatever was playing before.
void startAnimation(u32 index, i32 ms) {
	player->animationIndex     = index;
	player->animationTicksMax  = ms;
	player->animationTicksLeft = ms;
}

// Options and display ---------------------------------------------------------------------------------

lVal *svlnfSoundVol(lClosure *c, lVal *args) {
	const nativeArgs a(c, args, 1);
	// The limit lies just below 0 so that 0 itself, silence, passes. A NaN fails this comparison,
	// as it does in the other setters of this form, and leaves the option unchanged.
	if (auto f = a.real(0); f && *f > -0.1f) optionSoundVolume = *f;
	return lValFloat(optionSoundVolume);
}

lVal *svlnfViewDist(lClosure *c, lVal *args) {
	const nativeArgs a(c, args, 1);
	// The lower test rejects while the upper one clamps: 1 is ignored, 2000 becomes 512.
	if (auto f = a.real(0); f && *f > 1.f) setRenderDistance(std::min(*f, 512.f));
	return lValFloat(renderDistance);
}

// A template because the options it serves need not share one type; the result is read back from
// the variable after the assignment.
template <class T> lVal *boolSetter(lClosure *c, lVal *args, T &value) {
	const nativeArgs a(c, args, 1);
	if (auto b = a.boolean(0)) value = *b;
	return lValBool(value);
}

lVal *svlnfUseSubData(lClosure *c, lVal *args) { return boolSetter(c, args, gfxUseSubData); }

lVal *svlnfMouseSens(lClosure *c, lVal *args) {
	const nativeArgs a(c, args, 1);
	if (auto f = a.real(0); f && *f > 0.f) optionMouseSensitivy = *f;
	return lValFloat(optionMouseSensitivy);
}

lVal *svlnfThirdPerson(lClosure *c, lVal *args) { return boolSetter(c, args, optionThirdPerson); }

// Leaves fullscreen for an 800 x 600 window in the middle of the screen.
void windowLeaveFullscreen(SDL_Window *w) {
	// Fullscreen is left first, so that the size and the position are applied to an ordinary
	// window.
	SDL_SetWindowFullscreen(w, 0);
	SDL_SetWindowSize(w, 800, 600);
	SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

// Before the window exists only the option is stored; the window opens with it.
lVal *svlnfFullscreen(lClosure *c, lVal *args) {
	const nativeArgs a(c, args, 1);
	if (auto b = a.boolean(0)) {
		if (renderWindow) {
			// The desktop variant of fullscreen keeps the display's current mode instead of
			// switching its resolution.
			if (*b) SDL_SetWindowFullscreen(renderWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
			else windowLeaveFullscreen(renderWindow);
		}
		optionFullscreen = *b;
	}
	return lValBool(optionFullscreen);
}

// Each argument is optional: 800 by 600 is the default size, and -1 stands for a centred position.
// The work differs by whether the window exists yet.
lVal *svlnfWindowed(lClosure *c, lVal *args) {
	const nativeArgs a(c, args, 4);
	const i32 w = a.integer(0).value_or(800), h = a.integer(1).value_or(600);
	const i32 x = a.integer(2).value_or(-1), y = a.integer(3).value_or(-1);
	optionFullscreen = 0;
	// During start-up there is nothing to resize, so the four values are only stored for the
	// window to be created.
	if (!renderWindow) {
		optionWindowWidth  = w;
		optionWindowHeight = h;
		optionWindowX      = x;
		optionWindowY      = y;
		return nullptr;
	}
	windowLeaveFullscreen(renderWindow);
	// The axes are judged separately: x = -1 with y = 50 centres the window horizontally and puts
	// it 50 pixels from the top. A negative coordinate cannot be used as a real position.
	SDL_SetWindowPosition(renderWindow, x < 0 ? (int)SDL_WINDOWPOS_CENTERED : x, y < 0 ? (int)SDL_WINDOWPOS_CENTERED : y);
	// A size of zero or less is ignored, and an unchanged size skips the costly rebuild of GL
	// state and UI as well as the save.
	if (w > 0 && h > 0 && (w != screenWidth || h != screenHeight)) {
		SDL_SetWindowSize(renderWindow, w, h);
		// The new size is stored before initGL and resizeUI run, so that anything they call reads
		// the new dimensions and not the old ones.
		screenWidth  = w;
		screenHeight = h;
		initGL();
		resizeUI();
		if (!optionNoSave) saveOptions();
	}
	return nullptr;
}

lVal *svlnfWindowWidth(lClosure *, lVal *) { return lValInt(screenWidth); }
lVal *svlnfWindowHeight(lClosure *, lVal *) { return lValInt(screenHeight); }

lVal *svlnfSaveOptions(lClosure *, lVal *) {
	// optionNoSave also holds against an explicit request from a script; the call then does
	// nothing and still returns nil.
	if (!optionNoSave) saveOptions();
	return nullptr;
}

lVal *svlnfResetWorstF(lClosure *, lVal *) {
	worstFrame = 0;
	return nullptr;
}

lVal *svlnfDebugInfo(lClosure *c, lVal *args) { return boolSetter(c, args, optionDebugInfo); }

// The GL state is rebuilt only once it exists: before the window, initGL would end the program.
lVal *svlnfWireFrame(lClosure *c, lVal *args) {
	const nativeArgs a(c, args, 1);
	if (auto b = a.boolean(0)) {
		optionWireframe = *b;
		if (gfxInitComplete) initGL();
	}
	return lValBool(optionWireframe);
}

lVal *svlnfScreenshot(lClosure *, lVal *) {
	// Only raises a request; no image is taken during the script call.
	queueScreenshot = 1;
	return nullptr;
}

lVal *svlnfServerAdd(lClosure *c, lVal *args) {
	const nativeArgs a(c, args, 2);
	// A full list ignores the call. The count is raised after both texts are copied, so the
	// entries below it are complete.
	if (serverlistCount >= 0 && serverlistCount < SERVERLIST_MAX) {
		// Zeroed beforehand so that it holds a valid, if empty, string should the name lookup
		// write nothing. It stands in for either text that was not given.
		char host[64] = {};
		platformHostName(host, sizeof host);
		copyCut(serverlistIP[serverlistCount], sizeof serverlistIP[0], a.string(0).value_or(host));
		copyCut(serverlistName[serverlistCount], sizeof serverlistName[0], a.string(1).value_or(host));
		serverlistCount++;
	}
	return lValFloat(renderDistance);
}

lVal *svlnfServerPath(lClosure *, lVal *) {
	const char *path = clientGetServerExecutable();
	// Without a server executable the script gets an empty string, not nil, so the result can be
	// used as a string in both cases.
	return lValString(path ? path : "");
}

lVal *svlnfPlayerName(lClosure *c, lVal *args) {
	const nativeArgs a(c, args, 1);
	// Keeps at most 27 bytes and the terminator. An empty string is a given argument and empties
	// the name.
	if (auto s = a.string(0)) copyCut(playerName, 28, *s);
	return lValString(playerName);
}

// Player state ----------------------------------------------------------------------------------------

lVal *svlnfPlayerPos(lClosure *, lVal *) { return player ? vecVal(player->pos) : nullptr; }
lVal *svlnfPlayerRot(lClosure *, lVal *) { return player ? vecVal(player->rot) : nullptr; }
lVal *svlnfPlayerVel(lClosure *, lVal *) { return player ? vecVal(player->vel) : nullptr; }

lVal *svlnfPlayerHP(lClosure *c, lVal *args) {
	if (!player) return nullptr;
	const nativeArgs a(c, args, 1);
	// Both ends keep the cast to 16 bits exact: values below -1023 are ignored, and maxHp, itself
	// 16 bits wide, limits the top. With a maximum of 100, a request for 500 stores 100, while
	// -2000 changes nothing.
	if (auto hp = a.integer(0); hp && *hp >= -1023) player->hp = (i16)std::min<i32>(*hp, player->maxHp);
	return lValInt(player->hp);
}

// The maximum is held within the 16 bits the record keeps it in.
lVal *svlnfPlayerMaxHP(lClosure *c, lVal *args) {
	if (!player) return nullptr;
	const nativeArgs a(c, args, 1);
	// Zero and the accepted negative values become 1, so the maximum set here is always positive;
	// 40000 becomes 32767. The current health is not lowered along with it: only a later player-hp
	// call with a value applies the new limit.
	if (auto m = a.integer(0); m && *m >= -1023) player->maxHp = (i16)(*m <= 0 ? 1 : std::min<i32>(*m, INT16_MAX));
	return lValInt(player->maxHp);
}

// Expects a mask in flag and leaves all other bits as they are. The closing comparison turns the
// masked bit into a proper boolean.
lVal *flagSetter(lClosure *c, lVal *args, u32 flag) {
	if (!player) return nullptr;
	const nativeArgs a(c, args, 1);
	if (auto b = a.boolean(0)) player->flags = *b ? player->flags | flag : player->flags & ~flag;
	return lValBool((player->flags & flag) != 0);
}

lVal *svlnfConsMode(lClosure *c, lVal *args) { return flagSetter(c, args, CHAR_F_CONS_MODE); }
lVal *svlnfNoClip(lClosure *c, lVal *args) { return flagSetter(c, args, CHAR_F_NOCLIP); }

lVal *svlnfInvActiveSlot(lClosure *c, lVal *args) {
	if (!player) return nullptr;
	const nativeArgs a(c, args, 1);
	if (auto i = a.integer(0); i && *i >= 0 && *i < (i32)CHAR_INVENTORY_SLOTS) {
		// Choosing a slot ends aiming and throw-aiming, since both belong to the item held before.
		// This happens even if the chosen slot is already the active one; an index out of range
		// changes neither the flags nor the slot.
		player->flags &= ~(CHAR_F_AIMING | CHAR_F_THROW_AIM);
		player->activeItem = (u32)*i;
	}
	return lValInt((i32)player->activeItem);
}

lVal *svlnfPlayerInv(lClosure *c, lVal *args) {
	if (!player) return nullptr;
	const nativeArgs a(c, args, 3);
	const auto i = a.integer(0);
	// The index is the one argument that must be given: without a valid one there is no slot to
	// report, so the result is nil.
	if (!i || *i < 0 || *i >= (i32)CHAR_INVENTORY_SLOTS) return nullptr;
	item &slot   = player->inventory[*i];
	const i32 id = a.integer(1).value_or(0), amount = a.integer(2).value_or(0);
	// Writes only when both id and amount are positive, so a call with the index alone is a pure
	// query, and a slot cannot be emptied this way.
	if (id > 0 && id < ITEM_ID_END && amount > 0) {
		// Ids below ITEM_ID_FIRST have a fixed stack of 99, the others ask the item table. A
		// request for 150 of such a low id stores 99. The clamp comes before the cast to 16 bits.
		const i32 cap = id < ITEM_ID_FIRST ? 99 : itemGetStackSize((u16)id);
		slot          = {(u16)id, (i16)std::min(amount, cap)};
	}
	return lValInt(slot.ID);
}

lVal *svlnfInaccuracy(lClosure *c, lVal *args) {
	if (!player) return nullptr;
	const nativeArgs a(c, args, 1);
	// Accepts negative values down to, but not including, -1024; anything lower is treated as no
	// value.
	if (auto f = a.real(0); f && *f > -1024.f) player->inaccuracy = *f;
	return lValFloat(player->inaccuracy);
}

lVal *svlnfAimingP(lClosure *, lVal *) { return lValBool(player && (player->flags & CHAR_F_AIMING)); }

lVal *svlnfThrowingP(lClosure *, lVal *) {
	// Throw-aiming means both bits at once, as try-to-throw sets them. Testing with "!= 0" would
	// report plain aiming as throwing.
	constexpr u32 both = CHAR_F_AIMING | CHAR_F_THROW_AIM;
	return lValBool(player && (player->flags & both) == both);
}

lVal *svlnfTextFocusP(lClosure *, lVal *) { return lValBool(widgetFocused && widgetFocused->type == WT_TEXT_INPUT); }

lVal *svlnfPlayerRaycast(lClosure *c, lVal *args) {
	if (!player) return nullptr;
	const nativeArgs a(c, args, 1);
	// A missing argument counts as false and asks for the block that was hit, not the cell in
	// front of it.
	const blockPos p = characterLOSBlock(player, a.boolean(0).value_or(false) ? 1 : 0);
	return lValVec((float)p.x, (float)p.y, (float)p.z);
}

// Actions ---------------------------------------------------------------------------------------------

lVal *svlnfFireHook(lClosure *, lVal *) {
	if (player) characterFireHook(player);
	return nullptr;
}

// The held slot when an action may start now (null while it cools down), with its cooldown (default 200)
// and the count of items or rounds it takes (default 1). A negative count would add items to the slot or
// load a gun by shooting it: it counts as not given.
item *actionStart(lClosure *c, lVal *args, i32 *ms, i32 *count) {
	item *slot = activeSlot();
	// Tested before the arguments are evaluated, so a call refused here has no side effects from
	// them. ms and count are then left unset, and the callers must return on null without reading
	// them.
	if (!slot || player->actionTimeout < 0) return nullptr;
	const nativeArgs a(c, args, 2);
	*ms    = a.integer(0).value_or(200);
	*count = a.integer(1).value_or(1);
	if (*count < 0) *count = 1;
	return slot;
}

// Needs a player. The short timeout keeps a script that tries again at once from repeating the
// refusal sound on every call.
void actionRefuse() {
	sfxPlayPos(sfxHookFire, 0.3f, player->pos);
	player->actionTimeout = -ACTION_REFUSE_TICKS;
}

lVal *svlnfTryToUse(lClosure *c, lVal *args) {
	i32 ms, amount;
	item *slot = actionStart(c, args, &ms, &amount);
	if (!slot) return lValBool(false);
	// Having exactly the asked amount is enough here, unlike in try-to-shoot, which needs more
	// than it takes.
	if (slot->amount < amount) {
		actionRefuse();
		return lValBool(false);
	}
	// An amount of 0 uses the item without consuming it but still starts the cooldown.
	if (amount != 0) {
		// An item that does not stack is used up as a whole, whatever its amount field holds.
		// Others lose the amount: 5 less 1 leaves 4.
		if (itemGetStackSize(slot->ID) == 1) *slot = {0, 0};
		else slot->amount = (i16)(slot->amount - std::min<i32>(amount, slot->amount));
		// The last one takes the ID with it, so no slot is left holding an item with a count of
		// zero.
		if (slot->amount <= 0) *slot = {0, 0};
	}
	// Stored negative because a timeout below 0 blocks the next action: with the default it
	// becomes -200.
	player->actionTimeout = -ms;
	return lValBool(true);
}

lVal *svlnfTryToThrow(lClosure *, lVal *) {
	if (!player || player->actionTimeout < 0) return lValBool(false);
	player->actionTimeout = -200;
	// Any aiming is ended here, plain aiming too. From plain aiming, the first call lowers the
	// item and a second one, after the cooldown, starts the throw aim.
	if (player->flags & CHAR_F_AIMING) {
		player->flags &= ~(CHAR_F_AIMING | CHAR_F_THROW_AIM);
		player->zoom = 1.f;
	} else {
		player->flags |= CHAR_F_AIMING | CHAR_F_THROW_AIM;
		player->zoom = 2.f;
	}
	// Costs accuracy in both directions, on raising the item as on lowering it.
	player->inaccuracy += 32.f;
	return lValBool(true);
}

lVal *svlnfTryToShoot(lClosure *c, lVal *args) {
	i32 cd, ammo;
	item *slot = actionStart(c, args, &cd, &ammo);
	if (!slot) return lValBool(false);
	// The comparison is strict, so a shot never takes the amount down to 0, which would leave a
	// gun with a count of nothing. With ammo 1, a gun at 8 goes to 7, and one at 1 does not fire
	// but tries to reload.
	if (slot->amount > ammo) {
		slot->amount          = (i16)(slot->amount - ammo);
		player->actionTimeout = -cd;
		startAnimation(1, 250);
		return lValBool(true);
	}
	// A reload that starts also returns true, although no round was fired and no shooting
	// animation was set here.
	if (characterItemReload(player, slot, 256)) return lValBool(true);
	actionRefuse();
	startAnimation(3, 250);
	return lValBool(false);
}

lVal *svlnfItemReload(lClosure *c, lVal *args) {
	item *slot = activeSlot();
	if (!slot) return lValBool(false);
	const nativeArgs a(c, args, 1);
	// Does not test actionTimeout itself, unlike the actions that go through actionStart; the
	// decision is left to characterItemReload.
	return lValBool(characterItemReload(player, slot, a.integer(0).value_or(200)));
}

lVal *svlnfToggleAim(lClosure *c, lVal *args) {
	if (!player) return nullptr;
	const nativeArgs a(c, args, 1);
	player->flags ^= CHAR_F_AIMING;
	player->zoom = a.real(0).value_or(2.f);
	return nullptr;
}

lVal *svlnfRecoil(lClosure *c, lVal *args) {
	if (!player) return nullptr;
	const nativeArgs a(c, args, 1);
	characterAddRecoil(player, a.real(0).value_or(1.f));
	return nullptr;
}

// The factor is pi / 180: 90 degrees give about 1.5708.
float degToRad(float d) { return d * 0.017453292f; }

lVal *svlnfProjectile(lClosure *c, lVal *args) {
	if (!player) return nullptr;
	const nativeArgs a(c, args, 2);
	const being target = (being)a.integer(0).value_or(0);
	const i16 style    = (i16)a.integer(1).value_or(1);
	const character *p = player;
	const float blend  = p->aimFade;
	// Spread in degrees, at most 96, which is reached at an inaccuracy of 480. Aiming narrows it:
	// an inaccuracy of 100 gives 20 from the hip, and with zoom 2 and aimFade 1 it is 20 / 3,
	// about 6.7.
	const float spread = std::min(p->inaccuracy * 0.2f, 96.f) / (1.f + p->zoom * blend);
	const float r1 = rngFloat(), r2 = rngFloat();
	// Subtracting 0.5 centres the random number on zero, so a spread of 20 turns each angle by at
	// most 10 degrees either way.
	const float yaw = p->rot.x + (r1 - 0.5f) * spread, pitch = p->rot.y + (r2 - 0.5f) * spread;
	// The start point uses the player's own angles without the spread, so shots scatter in
	// direction but leave from a steady place.
	const float y = degToRad(p->rot.x), yr = degToRad(p->rot.x + 90.f), pr = degToRad(p->rot.y);
	// One unit along the view, plus a sideways step that fades out with aiming. At yaw 0 and pitch
	// 0 the offset is (1, 0, -1) from the hip and (0, 0, -1) when fully aimed, which puts the
	// start on the line of sight.
	const vec start = vecAdd(p->pos, {(1.f - blend) * cosf(y) - cosf(yr) * cosf(pr), -sinf(pr),
	                                  (1.f - blend) * sinf(y) - sinf(yr) * cosf(pr)});
	// Styles 5 and 6 fly slower than the rest, which all share a speed of 2.
	const float speed = style == 5 ? 0.4f : style == 6 ? 0.5f : 2.f;
	projectileNew(start, yaw, pitch, target, playerBeingOf(p), style, speed);
	return nullptr;
}

lVal *svlnfStartAnim(lClosure *c, lVal *args) {
	if (!player) return nullptr;
	const nativeArgs a(c, args, 2);
	startAnimation((u32)a.integer(0).value_or(0), a.integer(1).value_or(200));
	return nullptr;
}

lVal *svlnfStopAnim(lClosure *, lVal *) {
	if (!player) return nullptr;
	player->animationIndex    = 0;
	player->animationTicksMax = 0;
	return nullptr;
}

lVal *svlnfThrowItem(lClosure *c, lVal *args) {
	item *slot = activeSlot();
	if (!slot) return lValBool(false);
	const nativeArgs a(c, args, 3);
	const i32 flags = a.integer(0).value_or(0), damage = a.integer(2).value_or(1);
	return lValBool(throwableTry(*slot, player, a.real(1).value_or(0.1f), damage, flags));
}

lVal *svlnfGrenadeNew(lClosure *c, lVal *args) {
	const nativeArgs a(c, args, 5);
	// Position and rotation fall back to the player's, and to the zero vector when there is no
	// player, so this native works without one. It only queues a message and creates no grenade
	// locally.
	const vec pos = a.vector(0).value_or(player ? player->pos : vec{});
	const vec rot = a.vector(1).value_or(player ? player->rot : vec{});
	msgGrenadeNew m{};
	m.pos             = netVecOf(pos);
	m.rot             = netVecOf(rot);
	m.strength        = a.real(2).value_or(4.f);
	m.clusterCount    = a.integer(3).value_or(0);
	m.clusterStrength = a.real(4).value_or(0.f);
	msgQueue(m);
	return nullptr;
}

// The cell must lie inside the world: the wire's 16 bits would carry 65536 as 0, the other edge.
lVal *svlnfFireNew(lClosure *c, lVal *args) {
	const nativeArgs a(c, args, 2);
	const auto pos = a.vector(0);
	if (!pos) return nullptr;
	const vec p = *pos;
	// Written as a negated "inside" test so that a NaN, which fails every comparison, is refused
	// too. It must come before the casts below, because converting a float outside the target's
	// range is undefined.
	if (!(p.x >= 0.f && p.x < 65536.f && p.y >= 0.f && p.y < 32768.f && p.z >= 0.f && p.z < 65536.f)) return nullptr;
	msgFireUpdate m{};
	m.x        = (u16)p.x;
	m.y        = (u16)p.y;
	m.z        = (u16)p.z;
	// Clamped instead of wrapped: 40000 is sent as 32767, where a bare cast would give a negative
	// strength.
	m.strength = (i16)std::clamp<i32>(a.integer(1).value_or(8), INT16_MIN, INT16_MAX);
	msgQueue(m);
	return nullptr;
}

lVal *svlnfSfxPlay(lClosure *c, lVal *args) {
	const nativeArgs a(c, args, 3);
	// The id must be a true integer. A float is refused here, not rounded to some neighbouring
	// sound.
	if (!a.v[0] || a.v[0]->type != LV_INT) return nullptr;
	const vec pos = a.vector(2).value_or(player ? player->pos : vec{});
	sfxPlayPos(sfxByID(a.v[0]->vInt), a.real(1).value_or(1.f), pos);
	return nullptr;
}

// Network and console ---------------------------------------------------------------------------------

lVal *svlnfSendMessage(lClosure *c, lVal *args) {
	const nativeArgs a(c, args, 1);
	// Anything but a string is refused before the copy, so nothing is sent and the history stays
	// unchanged.
	if (!a.string(0)) return nullptr;
	char text[CHAT_HISTORY_LEN];
	copyCut(text, sizeof text, *a.string(0));
	// The cut copy goes to both places, so the history shows exactly the text that was handed to
	// the sender. Without a send service the line still enters the history.
	if (chatServices.send) chatServices.send(text);
	chatHistoryPush(text);
	return a.v[0];
}

lVal *svlnfConsolePrint(lClosure *c, lVal *args) {
	const nativeArgs a(c, args, 1);
	const auto s = a.string(0);
	if (!s) return nullptr;
	// The view may lack a terminator, so a std::string supplies one for the log.
	const std::string line(*s);
	widgetAddEntry(lispLog, line.c_str());
	return a.v[0];
}

// Registration: beamblast sits between throw-item and grenade-new, the recipes come last.
constexpr lNativeSpec clientNativesFirst[] = {
	{"sound-vol!", "(f)", "Sets sound volume to float f", svlnfSoundVol},
	{"view-dist!", "(f)", "Sets render distance to f blocks", svlnfViewDist},
	{"use-sub-data!", "(b)", "Sets useSubdata boolean to b", svlnfUseSubData},
	{"mouse-sens!", "(f)", "Sets the mouse sensitivity to f", svlnfMouseSens},
	{"third-person!", "(b)", "Sets third person view to b", svlnfThirdPerson},
	{"fullscreen", "(b)", "Sets fullscreen to b", svlnfFullscreen},
	{"windowed", "(&w &h &x &y)", "Switches to windowed mode of size &w/&h at position &x/&y", svlnfWindowed},
	{"window-width", "()", "Returns the width of the widow in pixels", svlnfWindowWidth},
	{"window-height", "()", "Returns the height of the widow in pixels", svlnfWindowHeight},
	{"save-options", "()", "Save options to disk", svlnfSaveOptions},
	{"reset-worst-f", "()", "Resets the worst frame counter", svlnfResetWorstF},
	{"debug-info!", "(b)", "Sets debug info view to b", svlnfDebugInfo},
	{"wire-frame!", "(b)", "Sets wireframe mode to b, always returns the current state", svlnfWireFrame},
	{"screenshot", "()", "Takes a screeshot", svlnfScreenshot},
	{"server-add!", "(name ip)", "Adds name ip to server list", svlnfServerAdd},
	{"server-path", "()", "Returns the path to the server executable, if found.", svlnfServerPath},
	{"player-name!", "(s)", "Sets players name to s", svlnfPlayerName},

	{"player-pos", "()", "Returns players position", svlnfPlayerPos},
	{"player-rot", "()", "Returns players rotation", svlnfPlayerRot},
	{"player-vel", "()", "Returns players velocity", svlnfPlayerVel},
	{"player-hp", "(&hp)", "Sets the players health to &HP, returns the current value.", svlnfPlayerHP},
	{"player-maxhp", "(&mhp)", "Sets the players max health to &MHP, returns the current value.", svlnfPlayerMaxHP},
	{"cons-mode!", "(b)", "Sets cons-mode to b if passed, always returns the current state", svlnfConsMode},
	{"no-clip!", "(b)", "Sets no clip to b if passed, always returns the current state", svlnfNoClip},
	{"inv-active-slot", "(&i)", "Get/Set the players active slot to I", svlnfInvActiveSlot},
	{"player-inv", "(i &id &amount)", "Get/Set the players invetory slot I to &ID and &AMOUNT", svlnfPlayerInv},
	{"inaccuracy", "(&acc)", "Set the player inaccuracy to &ACC if set, return inaccuracy", svlnfInaccuracy},
	{"aiming?", "()", "Predicate that evaluates to #t when the player is aiming.", svlnfAimingP},
	{"throwing?", "()", "Predicate that evaluates to #t when the player is throw-aiming.", svlnfThrowingP},
	{"text-focus?", "()", "Returns if a text input field is currently focused", svlnfTextFocusP},
	{"player-raycast", "(beforeBlock)", "Return the position of the first intersection, or before if BEFOREBLOCK is #t", svlnfPlayerRaycast},

	{"fire-hook", "()", "Fires the players Grappling hook, or retracts it if fired", svlnfFireHook},
	{"try-to-use", "(&ms &amount)", "Try to use &AMOUNT=1 and wait for &MS=200.", svlnfTryToUse},
	{"try-to-throw", "()", "Try to switch into a throwing mode for the currently held item", svlnfTryToThrow},
	{"try-to-shoot", "(cd ammo)", "Try to shoot and cooldown for CD and use AMMO bullets", svlnfTryToShoot},
	{"item-reload", "(&ms)", "Reloads the currently held item in &MS=200.", svlnfItemReload},
	{"toggle-aim", "(&zoom)", "Toggles aiming with a &ZOOM=4 factor.", svlnfToggleAim},
	{"recoil", "(&rec)", "Adds recoil to the player of &REC=1.0", svlnfRecoil},
	{"projectile", "(&type &num)", "Fire &NUM=1 projectiles of &TYPE=0", svlnfProjectile},
	{"start-anim", "(id ms)", "Starts animation &ID=0 for &MS=200", svlnfStartAnim},
	{"stop-anim", "()", "Stops any animation that is currently playing", svlnfStopAnim},
	{"throw-item", "(flags &force &amount)", "Throw the currently held item with FLAGS, &FORCE=0.1 and &AMOUNT=1", svlnfThrowItem},
};

// A separate table only because beamNativesAdd has to run between the two; a new native goes into
// the table that matches its place in the order.
constexpr lNativeSpec clientNativesLast[] = {
	{"grenade-new", "(pos rot pwr cluster clusterpwr)",
	 "Creates a new grenade a POS moving into ROT creating an explosion of size PWR and then splitting into CLUSTER "
	 "grenades with a power of CLUSTERPWR.",
	 svlnfGrenadeNew},
	{"fire-new", "(pos &strength)", "Create/Grow a fire at POS with &STRENGTH=8", svlnfFireNew},
	{"sfx-play", "(s &vol &pos)", "Plays SFX S with volume &VOL=1.0 as if emitting from &POS.", svlnfSfxPlay},

	{"s", "(...body)", "Evaluates ...body on the serverside and returns the last result", lispPanelSEval},
	{"send-message", "(s)", "Sends string s as a chat message", svlnfSendMessage},
	{"console-print", "(s)", "Prints string s to the REPL", svlnfConsolePrint},
};

} // namespace

// Does nothing on a null root. The order of the four steps is the registration order and must stay
// as it is.
void lispAddClientNFuncs(lClosure *root) {
	if (!root) return;
	for (const lNativeSpec &s : clientNativesFirst) lAddNativeFunc(root, s.name, s.args, s.doc, s.fn);
	beamNativesAdd(root);
	for (const lNativeSpec &s : clientNativesLast) lAddNativeFunc(root, s.name, s.args, s.doc, s.fn);
	recipeNativesAdd(root);
}

// The embedded bytes are used as a C string directly, without a copy, so they must end in a NUL.
const char *clientScriptText() { return reinterpret_cast<const char *>(clientscript_client_lum_data); }

// The text is static: the reader's string records may point into it.
void clientScriptEval(lClosure *root) { lispEvalScript(root, clientScriptText()); }

// The console's evaluator is the client's: one reader, one trimming rule for both.
const char *lispEval(const char *text) { return lispPanelEval(text); }
