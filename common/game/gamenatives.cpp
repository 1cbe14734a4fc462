// The shared game natives: their table in registration order, argument conversion, and the root hook that
// adds them and the game library script to every new root.
#include "common/game/gamenatives.h"

#include "common/game/profiler.h"
#include "common/game/svlib.h"
#include "common/game/weather.h"
#include "common/platform/cpu.h"
#include "common/script/eval.h"
#include "common/script/natives.h"
#include "common/script/root.h"

#include <cstring>
#include <iterator>

// Lets scripts read and change game state. gameNativesInstall records the program and hooks
// gameRootFill into lispCommonRootGame; for a new root, that hook registers the table through
// gameNativesAdd and then runs the library script. A native evaluates its own arguments with
// gameArgs, checks them, writes to globals such as msPerTick, the weather or a row of itemTypes,
// and typically returns the value now stored. Work that differs between client and server goes
// through the pointers in gameNativeServices, which are tested for null before a call. The globals
// are not tied to one root, so a change made through one shows in the others.
gameNativeServicesT gameNativeServices;
// The root hook receives only the closure, so the program is kept here between gameNativesInstall
// and the later calls of gameRootFill.
static gameProgram gameNativesProgram = GAME_CLIENT;

// Evaluates up to max arguments in c, in order, stopping at the end of the list; absent ones are nil.
// Returns how many the list held.
static int gameArgs(lClosure *c, lVal *args, lVal **out, int max) {
	// Clearing every slot first lets callers test a[i] for null instead of comparing the count. An
	// argument that evaluates to nil looks the same as a missing one; only the returned count
	// tells them apart.
	for (int i = 0; i < max; i++) out[i] = nullptr;
	int k = 0;
	lCycle cyc;
	// Arguments past max are not evaluated at all, so their side effects do not happen. The walk
	// also ends when cyc reports a cell as already seen.
	for (lVal *n = args; lIsPair(n) && k < max && !cyc.seen(n); n = n->vList.cdr) out[k++] = lEval(c, n->vList.car);
	return k;
}

// The core conversion to a vector: a vector as it is, anything else as (f, f, f) of its float value.
static vec gameArgVec(const lVal *v) {
	if (v && v->type == LV_VEC) {
		const lVec *p = lVecOf(v);
		return {p->x, p->y, p->z};
	}
	// A plain number works wherever a vector is expected: 5 becomes (5, 5, 5).
	return vecNewS(lCastToFloat(v));
}

// Lets explode tell a usable strength from nil or a value of another type, which then gets the
// default instead of a cast.
static bool gameArgIsNumber(const lVal *v) {
	return v && (v->type == LV_INT || v->type == LV_FLOAT || v->type == LV_VEC);
}

static i32 gameClamp(i32 v, i32 lo, i32 hi) { return v < lo ? lo : v > hi ? hi : v; }

int gameNativesAsmFit(int want, bool hasSSE, bool hasAVX) {
	if (want <= 0) return 0;
	// Tested from the best form down, so a request falls through to what the processor has: want 3
	// with SSE but no AVX fails here, passes the next test and gives 2; without SSE it ends at 1.
	if (want >= 3 && hasAVX) return 3;
	if (want >= 2 && hasSSE) return 2;
	return 1;
}

// Settings --------------------------------------------------------------------------------------------

static lVal *svlnfMst(lClosure *c, lVal *args) {
	lVal *a[1];
	gameArgs(c, args, a, 1);
	if (a[0]) {
		const i32 ms = lCastToInt(a[0]);
		// A value outside the range is ignored, not clamped: 0 or 5000 leaves the tick length
		// alone, and the call returns the current one.
		if (ms >= 1 && ms <= GAME_MS_PER_TICK_MAX) msPerTick = ms;
	}
	return lValInt(msPerTick);
}

static lVal *svlnfProf(lClosure *, lVal *) { return lValString(profGetReport()); }
static lVal *svlnfProfReset(lClosure *, lVal *) {
	profReset();
	return lValBool(1);
}
static lVal *svlnfNProf(lClosure *, lVal *) { return lValString(nprofGetReport()); }
static lVal *svlnfNProfReset(lClosure *, lVal *) {
	nprofReset();
	return lValBool(1);
}

static lVal *svlnfAsmSwitch(lClosure *c, lVal *args) {
	lVal *a[1];
	gameArgs(c, args, a, 1);
	if (a[0]) {
		const i32 want = lCastToInt(a[0]);
		// A negative request only reads the selector. The stored value is the fitted one, so the
		// result can be lower than what was asked for.
		if (want >= 0) asmRoutineSupport = gameNativesAsmFit(want, platformCpuHasSSE(), platformCpuHasAVX());
	}
	return lValInt(asmRoutineSupport);
}

// Called after the new value is stored, so that the broadcast sends the changed weather and not
// the old one.
static void gameWeatherChanged() {
	if (gameNativeServices.weatherBroadcast) gameNativeServices.weatherBroadcast();
}

static lVal *svlnfCloudThresh(lClosure *c, lVal *args) {
	lVal *a[1];
	gameArgs(c, args, a, 1);
	if (a[0] && lCastToInt(a[0]) >= 0) {
		cloudGDensityMin = (u8)lCastToInt(a[0]);
		gameWeatherChanged();
	}
	return lValInt(cloudGDensityMin);
}

static lVal *svlnfWindVelocity(lClosure *c, lVal *args) {
	lVal *a[1];
	// Tests the count, not a[0], so an explicit nil still goes through the conversion and sets the
	// wind; only a call without arguments is a pure read.
	if (gameArgs(c, args, a, 1) > 0) {
		windGVel = gameArgVec(a[0]);
		gameWeatherChanged();
	}
	// The setter writes windGVel but the result is windVel, so a script does not necessarily get
	// back the vector it just passed.
	return lValVec(windVel.x, windVel.y, windVel.z);
}

static lVal *svlnfRainSet(lClosure *c, lVal *args) {
	lVal *a[1];
	gameArgs(c, args, a, 1);
	if (a[0] && lCastToInt(a[0]) >= 0) {
		rainIntensity = (u8)lCastToInt(a[0]);
		gameWeatherChanged();
	}
	return lValInt(rainIntensity);
}

// World ------------------------------------------------------------------------------------------------

static bool gamePosInWorld(vec p) { return p.x >= 0.f && p.y >= 0.f && p.z >= 0.f; }   // NaN fails too

static lVal *svlnfExplode(lClosure *c, lVal *args) {
	lVal *a[3];
	gameArgs(c, args, a, 3);
	// All three arguments have been evaluated by now, so their side effects happen even when a
	// missing position ends the call.
	if (!a[0]) return nullptr;
	const vec pos        = gameArgVec(a[0]);
	const float strength = gameArgIsNumber(a[1]) ? lCastToFloat(a[1]) : 4.f;
	const i32 style      = a[2] ? lCastToInt(a[2]) : 0;
	// The strength test is negated so that NaN is refused as well: NaN >= 0.1f is false, while
	// strength < 0.1f would have let it through.
	if (!gamePosInWorld(pos) || !(strength >= 0.1f)) return nullptr;
	if (gameNativeServices.explode) gameNativeServices.explode(pos, strength, style);
	return nullptr;
}

static lVal *svlnfItemDropNew(lClosure *c, lVal *args) {
	lVal *a[3];
	gameArgs(c, args, a, 3);
	if (!a[0] || !a[1] || !a[2]) return nullptr;
	const vec pos = gameArgVec(a[0]);
	const i32 id  = lCastToInt(a[1]);
	i32 amount    = lCastToInt(a[2]);
	// Bounding id to 1..65535 makes the narrowing to u16 below lossless.
	if (!gamePosInWorld(pos) || id <= 0 || id > 0xFFFF || amount <= 0) return nullptr;
	// A stack size is a u16 but an amount is an i16, so the limit is held to 32767 before it caps
	// the amount. With a stack size of 99, a request for 200 drops 99.
	const i32 limit = gameClamp(itemGetStackSize((u16)id), 0, INT16_MAX);
	if (amount > limit) amount = limit;
	if (gameNativeServices.itemDropNewP) gameNativeServices.itemDropNewP(pos, item{(u16)id, (i16)amount});
	return nullptr;
}

// Item types -------------------------------------------------------------------------------------------

// The item type an id argument names; null for ids outside 256..511.
static itemType *gameArgType(const lVal *v) {
	if (!v) return nullptr;
	const i32 id = lCastToInt(v);
	if (id < ITEM_ID_FIRST || id >= ITEM_ID_END) return nullptr;
	// Points into the shared table, so writes through it take effect at once. Id 256 is row 0 and
	// id 511 is row 255.
	return &itemTypes[id - ITEM_ID_FIRST];
}

// A u16 field: a value >= 0 sets it (held to 65535), anything else only reads.
static lVal *gameItU16(lClosure *c, lVal *args, u16 itemType::*field) {
	lVal *a[2];
	gameArgs(c, args, a, 2);
	itemType *t = gameArgType(a[0]);
	if (!t) return nullptr;
	// With 70000 the field becomes 65535; with -1 it stays as it was. The member pointer lets five
	// natives share this one rule.
	if (a[1] && lCastToInt(a[1]) >= 0) t->*field = (u16)gameClamp(lCastToInt(a[1]), 0, 0xFFFF);
	return lValInt(t->*field);
}

static lVal *svlnfItAmmunition(lClosure *c, lVal *a) { return gameItU16(c, a, &itemType::ammunition); }
static lVal *svlnfItStackSize(lClosure *c, lVal *a) { return gameItU16(c, a, &itemType::stackSize); }
static lVal *svlnfItMagSize(lClosure *c, lVal *a) { return gameItU16(c, a, &itemType::magazineSize); }
static lVal *svlnfItFireDamage(lClosure *c, lVal *a) { return gameItU16(c, a, &itemType::fireDamage); }
static lVal *svlnfItFireHealth(lClosure *c, lVal *a) { return gameItU16(c, a, &itemType::fireHealth); }

static lVal *svlnfItItemDropCb(lClosure *c, lVal *args) {
	lVal *a[2];
	gameArgs(c, args, a, 2);
	itemType *t = gameArgType(a[0]);
	if (!t) return nullptr;
	// The field is an i32 like the cast result, so it needs no upper clamp.
	if (a[1] && lCastToInt(a[1]) >= 0) t->itemDropChance = lCastToInt(a[1]);
	return lValInt(t->itemDropChance);
}

static lVal *svlnfItInaccuracy(lClosure *c, lVal *args) {
	lVal *a[2];
	gameArgs(c, args, a, 2);
	itemType *t = gameArgType(a[0]);
	if (!t) return nullptr;
	// NaN fails the comparison and therefore only reads.
	if (a[1] && lCastToFloat(a[1]) >= 0.f) t->inaccuracy = lCastToFloat(a[1]);
	return lValFloat(t->inaccuracy);
}

static lVal *svlnfItDamage(lClosure *c, lVal *args) {
	lVal *a[3];
	gameArgs(c, args, a, 3);
	itemType *t = gameArgType(a[0]);
	if (!t || !a[1]) return nullptr;
	const i32 cat = lCastToInt(a[1]);
	// Keeps cat inside the five entries of damage; anything else returns nil and touches nothing.
	if (cat < 0 || cat > 4) return nullptr;
	if (a[2] && lCastToInt(a[2]) >= 0) t->damage[cat] = (i16)gameClamp(lCastToInt(a[2]), 0, INT16_MAX);
	return lValInt(t->damage[cat]);
}

static lVal *svlnfItSpriteId(lClosure *c, lVal *args) {
	lVal *a[3];
	gameArgs(c, args, a, 3);
	itemType *t = gameArgType(a[0]);
	if (!t || !a[1]) return nullptr;
	const i32 layer = lCastToInt(a[1]);
	if (layer < 0 || layer > 3) return nullptr;
	if (a[2] && lCastToInt(a[2]) >= 0) t->spriteIndex[layer] = (i16)gameClamp(lCastToInt(a[2]), 0, INT16_MAX);
	return lValInt(t->spriteIndex[layer]);
}

static lVal *svlnfItSpriteColor(lClosure *c, lVal *args) {
	lVal *a[3];
	gameArgs(c, args, a, 3);
	itemType *t = gameArgType(a[0]);
	if (!t || !a[1]) return nullptr;
	const i32 layer = lCastToInt(a[1]);
	if (layer < 0 || layer > 3) return nullptr;
	// Unlike the other setters, leaving out the value does not read: it resets the layer to
	// 0xFFFFFFFF, the same default itemTypeInit writes.
	t->spriteColor[layer] = a[2] ? (u32)lCastToInt(a[2]) : 0xFFFFFFFFu;
	return nullptr;
}

static lVal *svlnfItName(lClosure *c, lVal *args) {
	lVal *a[2];
	gameArgs(c, args, a, 2);
	itemType *t = gameArgType(a[0]);
	if (!t) return nullptr;
	if (a[1] && a[1]->type == LV_STRING) {
		const lString *s = lStringOf(a[1]);
		size_t len       = s->buf ? (size_t)(s->bufEnd - s->buf) : 0;
		// Keeps the last byte free for the NUL: a 40-character string is cut to its first 31.
		if (len > sizeof t->name - 1) len = sizeof t->name - 1;
		// The whole array is cleared first, so a shorter name leaves no tail of the old one. A
		// string without a buffer ends up as an empty name.
		memset(t->name, 0, sizeof t->name);
		if (len) memcpy(t->name, s->buf, len);
	}
	return lValString(t->name);
}

static int gameMeshIndex(const mesh *m) { return m && gameNativeServices.meshIndex ? gameNativeServices.meshIndex(m) : 0; }

// Entry m of the client's mesh pool; slot 0 and anything past the pool is "no mesh".
static lVal *svlnfItMesh(lClosure *c, lVal *args) {
	lVal *a[2];
	gameArgs(c, args, a, 2);
	itemType *t = gameArgType(a[0]);
	if (!t) return nullptr;
	if (a[1] && lCastToInt(a[1]) >= 0) {
		const i32 m = lCastToInt(a[1]);
		// 0, an index above 1023 or an unset meshAt clears the mesh. A negative or missing
		// argument does not get here and leaves it alone.
		t->mesh     = m >= 1 && m <= 1023 && gameNativeServices.meshAt ? gameNativeServices.meshAt(m) : nullptr;
	}
	return lValInt(gameMeshIndex(t->mesh));
}

// The server draws nothing: its item types never have a mesh.
static lVal *svlnfItMeshServer(lClosure *c, lVal *args) {
	// The second argument is evaluated although it is not used, so a script has the same side
	// effects on server and client.
	lVal *a[2];
	gameArgs(c, args, a, 2);
	itemType *t = gameArgType(a[0]);
	if (!t) return nullptr;
	t->mesh = nullptr;
	return lValInt(0);
}

// Registration -----------------------------------------------------------------------------------------

// The order of this table is the order scripts and the console list the names.
static const lNativeSpec gameNativeTable[] = {
	{"mst!", "(a)", "Set ms per tick to s", svlnfMst},
	{"prof", "()", "Return profiler info", svlnfProf},
	{"prof-reset!", "()", "Reset performance counters", svlnfProfReset},
	{"nprof", "()", "Return network profiler info", svlnfNProf},
	{"nprof-reset!", "()", "Reset network counters", svlnfNProfReset},
	{"asm-switch!", "(a)", "Switch asm/simd routines", svlnfAsmSwitch},
	{"cloud-thresh!", "(&thresh)", "Set cloud threshold to &THRESH", svlnfCloudThresh},
	{"wind-velocity", "(&vel)", "Set wind velocity to vector &VEL", svlnfWindVelocity},
	{"rain-set", "(&intensity)", "Set rain rate to a", svlnfRainSet},
	{"explode", "(pos &strength &style)", "Create an explosion at POS with &STRENGTH=4.0 and &STYLE=0", svlnfExplode},
	{"item-drop-new", "(pos id amount)", "Create a new item at POS for AMOUNT ID.", svlnfItemDropNew},
	{"it-name", "(id &n)", "Set name of itemType ID to &n if passed", svlnfItName},
	{"it-mesh", "(id &m)", "Set mesh of itemType ID to &m if passed", svlnfItMesh},
	{"it-ammunition", "(id &a)", "Set ammunition of itemType ID to &a if passed", svlnfItAmmunition},
	{"it-stack-size", "(id &s)", "Set stackSize of itemType ID to &d if passed", svlnfItStackSize},
	{"it-mag-size", "(id &s)", "Set Magazine Size of itemType ID to &d if passed", svlnfItMagSize},
	{"it-damage", "(id cat &d)", "Set damage to cat blocks of itemType ID to &d if passed", svlnfItDamage},
	{"it-fire-damage", "(id &d)", "Set fire damage of itemType ID to &d if passed", svlnfItFireDamage},
	{"it-fire-health", "(id &h)", "Set fire health of itemType ID to &h if passed", svlnfItFireHealth},
	{"it-inaccuracy", "(id &a)", "Set fire inaccuracy of itemType ID to &a if passed", svlnfItInaccuracy},
	{"it-item-drop-cb", "(id &chance)", "Set chance mask for the itemDrop callback to execute", svlnfItItemDropCb},
	{"it-sprite-id", "(id i &sprite)", "Set sprite id I of ID to &SPRITE", svlnfItSpriteId},
	{"it-sprite-color", "(id i &color)", "Set sprite color of ID to &COLOR", svlnfItSpriteColor},
};
// Catches an entry added or dropped by accident; change the count here and in the header's
// comments together with the table.
static_assert(std::size(gameNativeTable) == 23);

void gameNativesAdd(lClosure *root, gameProgram program) {
	for (const lNativeSpec &s : gameNativeTable) {
		lNFuncPtr fn = s.fn;
		// The table holds the client's function; the server gets the clearing one under the same
		// name, arguments and help text.
		if (program == GAME_SERVER && fn == svlnfItMesh) fn = svlnfItMeshServer;
		lAddNativeFunc(root, s.name, s.args, s.doc, fn);
	}
}

static void gameRootFill(lClosure *root) {
	// The natives must be in the root before the library script runs, so that its code can call
	// them.
	gameNativesAdd(root, gameNativesProgram);
	svlibEval(root);
}

void gameNativesInstall(gameProgram program) {
	gameNativesProgram = program;
	lispCommonRootGame = gameRootFill;
}
