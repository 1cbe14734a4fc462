// The client world store: the part of the world the server has sent, as a table of chungus pointers,
// chunguses of 16^3 chunks and chunks of 16^3 block ids. Blocks x, z 0..65535, y 0..32767 (a y of
// 32768..65535 addresses y - 32768); reads outside the world or of unloaded places give air.
#pragma once
#include "common/game/being.h"
#include "common/game/util.h"

enum : u8 { CHUNK_F_DIRTY = 0x01 };   // must be re-meshed

struct chunk {
	u16 x, y, z;   // block origin, multiples of 16
	u16 vboSize;   // quads the graphics buffer was last allocated for
	u16 sideEnd[6];
	u8 flags;
	u8 fadeIn;
	chunk *next;   // free-list link
	u32 vao, vbo;   // graphics names, 0 = none
	beingList bl;
	u8 blocks[16][16][16];   // [x][y][z]
};

struct chungus {
	u8 x, y, z;
	u64 requestTime;   // ms; non-zero from the request until the server marks it loaded
	chungus *next;     // free-list link
	beingList bl;
	chunk *chunks[16][16][16];   // null where the chunk holds only air
};

constexpr u32 WORLD_SIZE_X = 256, WORLD_SIZE_Y = 128, WORLD_SIZE_Z = 256;   // in chunguses
constexpr u32 CHUNK_MAX          = 131072;   // at most 131,071 handed out
constexpr u32 CHUNGUS_MAX        = 4096;     // at most 4,095 handed out

// Allocated once by worldInit; untouched cells and records cost no memory.
extern chungus *(*world)[WORLD_SIZE_Y][WORLD_SIZE_Z];
extern chunk *chunkList;
extern u32 chunkCount;   // slots handed out
extern chunk *chunkFirstFree;
extern u32 chunkFreeCount;
extern chungus *chungusList;
extern u32 chungusCount;
extern chungus *chungusFirstFree;
// Set when a chunk or chungus cannot be allocated; the frame loop shrinks the view and clears it.
extern u8 chnkChngOverflow;

// The renderer deletes a chunk's vertex array and buffer through this hook (names are non-zero).
extern void (*chunkFreeGLBuffers)(u32 vao, u32 vbo);

// Allocates the table and pools on the first call, empties them on later ones (tests), and installs
// the client's being lookups. A failed allocation prints a message and exits with code 6.
void worldInit();

chungus *worldGetChungus(int x, int y, int z);
chunk *worldGetChunk(int x, int y, int z);
// Air (0) outside the world or where nothing is loaded; every solidity test asks for a non-zero id.
// Inline: the simulation's probes and the mesher call it hundreds of times per tick.
inline u8 worldGetB(int x, int y, int z) {
	if ((x | y | z) & ~0xFFFF) return 0;
	const chungus *chng = world[x >> 8][(y >> 8) & 127][z >> 8];
	if (!chng) return 0;
	const chunk *chnk = chng->chunks[(x >> 4) & 15][(y >> 4) & 15][(z >> 4) & 15];
	if (!chnk) return 0;
	return chnk->blocks[x & 15][y & 15][z & 15];
}
// Stores b, creating the chunk inside a loaded chungus when needed, and marks the chunk and the
// neighbours across touched faces dirty. Writes outside the world or into missing chunguses are dropped.
void worldSetB(int x, int y, int z, u8 b);
// The being list of the chunk at a block position, else of its chungus, else null (coordinates masked
// to the table, not tested against the world's bounds).
beingList *worldGetBeingList(int x, int y, int z);

chunk *chunkNew(u16 x, u16 y, u16 z);   // null when the pool is exhausted
void chunkFree(chunk *c);               // the caller clears the chungus's pointer
// A cleared chungus; not entered into the table (the caller does). Null when the pool is exhausted.
chungus *chungusNew(u8 x, u8 y, u8 z);
// Frees every chunk of the chungus and the chungus; the caller clears its table cell.
void chungusFree(chungus *c);
// A chungus leaves the client: the animals, fires, drops and thrown items it holds go first (they sit in its being lists), then
// its table cell, its chunks and the record.
void worldChungusRelease(chungus *c);
