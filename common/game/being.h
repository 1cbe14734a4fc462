// Beings: 32-bit typed references (kind in the top byte, pool index below), their positions, and being
// lists, the beings inside one chunk or chungus kept as chains of fixed entries from one shared pool.
#pragma once
#include "common/game/util.h"
#include "common/game/vec.h"

struct entityProbes;

typedef u32 being;

enum : u32 {
	BEING_NULL       = 0,
	BEING_CHARACTER  = 1,   // the server's client slot, in both programs
	BEING_ANIMAL     = 2,
	BEING_HOOK       = 3,   // client only
	BEING_GRENADE    = 4,
	BEING_PROJECTILE = 5,
	BEING_ITEMDROP   = 6,
	BEING_FIRE       = 7,
};

inline constexpr being beingNew(u32 kind, u32 index) { return (kind << 24) | (index & 0xFFFFFF); }
inline constexpr u32 beingType(being b) { return b >> 24; }
inline constexpr u32 beingID(being b) { return b & 0xFFFFFF; }

// Character (the program's characterOf probe): position with y raised by its yoff + 0.2; animal: its
// position; hook (the hookEntity probe), grenade, item drop: its entity's position; fire: its cell.
// (-1, -1, -1) for anything that cannot be resolved (a bad index, a missing entity, projectiles, hooks
// where the program has no hook probe); callers treat a negative x as "not found".
vec beingGetPosWith(being b, const entityProbes *w);

constexpr u32 BEING_LIST_ENTRY_IDS = 14;

// Ids are packed from slot 0; the first 0 slot ends an entry, and only the last entry of a chain may
// hold fewer than 14.
struct beingListEntry {
	beingListEntry *next;
	being ID[BEING_LIST_ENTRY_IDS];
};
static_assert(sizeof(beingListEntry) == 64);

struct beingList {
	beingListEntry *first;   // null when empty
	beingList *parent;       // enclosing list or null (never set on the client)
};

constexpr u32 BEING_LIST_ENTRY_MAX = 262144;
extern beingListEntry *beingListEntryList;
extern beingListEntry *beingListEntryFirstFree;
extern u32 beingListEntryCount;   // entries ever handed out; the rest of the pool is still untouched

// Allocates the pool once (untouched entries cost no memory) and empties it; later calls only empty
// it. A failed allocation prints "Couldn't allocate beingListEntryList, exiting!\n" and exits with 6.
void beingListEntryInit();
u32 beingListEntryUsed();   // entries currently in lists

// Each program resolves positions and world places itself; it installs both lookups at start-up.
// beingListAt gets truncated block coordinates (not tested against the world's bounds) and returns the
// list of the chunk there, else of the chungus, else null.
typedef vec (*beingPosFunc)(being b);
typedef beingList *(*beingListAtFunc)(int x, int y, int z);
void beingListSetLookups(beingPosFunc pos, beingListAtFunc at);

void beingListInit(beingList *l, beingList *parent);
// Adds a being once (no duplicates) to this list only. A full pool prints a message and adds nothing.
void beingListAdd(beingList *l, being b);
// Removes a being from the list and, first, from the list's parent chain; a missing id changes nothing.
void beingListDel(beingList *l, being b);
// Moves a being into the list of the place where it now stands; the caller stores the result.
beingList *beingListUpdate(beingList *l, being b);
// Returns every entry of the list to the pool (the list's chunk or chungus is being freed).
void beingListFree(beingList *l);
