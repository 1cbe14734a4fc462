// The character record (a player's body), one layout in both programs, and its pool.
#pragma once
#include "common/game/item.h"
#include "common/game/util.h"
#include "common/game/vec.h"

struct mesh;
struct hook;   // client only; the server only marks here whether the hook is out (non-null)

enum : u32 {
	CHAR_F_AIRBORNE     = 0x001,
	CHAR_F_NOCLIP       = 0x002,
	CHAR_F_COLLIDED     = 0x004,
	CHAR_F_ABYSS_WARNED = 0x008,
	CHAR_F_DESCEND      = 0x010,
	CHAR_F_GLIDING      = 0x020,
	CHAR_F_UNSPAWNED    = 0x040,
	CHAR_F_JUMP_LATCH   = 0x080,
	CHAR_F_BOOST        = 0x100,
	CHAR_F_AIMING       = 0x200,
	CHAR_F_THROW_AIM    = 0x400,   // throw mode is AIMING and THROW_AIM together
	CHAR_F_CONS_MODE    = 0x800,
};

// Why a being took damage, carried in the damage messages.
enum : u8 {
	CAUSE_COMMAND   = 0,
	CAUSE_BEAMBLAST = 1,
	CAUSE_CLUBBED   = 2,
	CAUSE_SHOT      = 3,
};

constexpr u32 CHAR_INVENTORY_SLOTS = 40;
constexpr u32 CHAR_EQUIPMENT_SLOTS = 3;   // 0 glider, 1 hook item, 2 jetpack

struct character {
	vec pos;   // the eye is 0.5 above, the feet about 1 below
	vec vel;
	vec gvel;   // goal velocity from the controls; y > 0 jump / reel in
	vec rot;    // yaw 0..360, pitch -90..90, roll
	vec drawPoint;
	float yoff;
	float shake;
	float inaccuracy;
	float walkBob;
	u32 animationIndex;
	i32 animationTicksMax;    // ms
	i32 animationTicksLeft;   // ms
	u32 breathing;
	u32 hitMark;
	u32 flags;
	float gliderFade;
	float aimFade;
	float zoom;
	struct mesh *mesh;   // client: null marks a free slot
	struct hook *hook;
	i16 hp;
	i16 maxHp;
	vec hookPos;          // server only: the hook position its client last reported
	i32 miningTarget[3];  // (-1, -1, -1) none
	i32 actionTimeout;    // negative while an action cools down
	u32 lastStep;         // ms
	u32 activeItem;       // 0..39
	item inventory[CHAR_INVENTORY_SLOTS];
	item equipment[CHAR_EQUIPMENT_SLOTS];
	u8 reserved[12];   // keeps the record at its 352 bytes; always zero
};
static_assert(sizeof(character) == 352);

constexpr u32 CHARACTER_MAX = 64;
extern character characterList[CHARACTER_MAX];
extern u32 characterCount;

void characterListReset();
// A fresh body, the same in both programs: everything zero, health 20 of 20, zoom 1, looking at yaw 135 and
// pitch 15, no mining target, and a breathing phase from one draw of the shared generator.
void characterInitBody(character *c);

// The death line's text for a damage cause; any unknown cause reads as a command's.
const char *characterDeathText(u8 cause);
// The culprit field of a death report: the client slot of a character being, 0xFFFF (none) for any
// other being, so a death line never names a player for an animal's bite or a command.
u16 characterCulpritSlot(u32 culprit);

// Whether a player's name may name its player file: not empty, no '/', '\\' or ':', no control byte (below
// 32, or 127: it would reach every terminal that lists the folder), not starting with '.' (a hidden file
// would keep the world's folder from being deleted). Other names still play, without a file.
bool characterNameIsSafe(const char *name);
