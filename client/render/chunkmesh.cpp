// Chunk meshing: neighbour cache, exposure bits, greedy merging per slice, emission and upload.
#include "client/render/chunkmesh.h"
#include "client/render/chunkmesh_testing.h"

#include <cstring>

#include "client/game/world.h"
#include "client/render/gfx.h"
#include "client/render/gl.h"
#include "common/game/block.h"
#include "common/game/profiler.h"

blockMeshVertex blockMeshBuffer[BLOCK_MESH_QUAD_MAX * 6];
u32 chunksGeneratedThisFrame = 0;

// The chunk's blocks at [x+1][y+1][z+1]; the outer faces hold the touching layer of each face neighbour, so
// the exposure tests need no world look-ups.
static u8 blockData[18][18][18];
// Exposure per side as bit masks along z: bit z of exposed[side][x][y] is set when block (x, y, z) is solid
// and its neighbour toward that side is air. Sixteen blocks are tested at once.
static u16 exposed[6][16][16];
static u32 plane[16][16];

namespace {
// Per side: exposure bit, and the vertices as (column corner, row corner, u = column extent, v = row extent)
// flags. Both triangles are counter-clockwise seen from outside.
struct sideShape {
	u8 bit;
	u8 v[6][4];
};
constexpr u8 quadA[6][4] = {{0, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 0}, {1, 1, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
constexpr u8 quadB[6][4] = {{0, 0, 0, 1}, {0, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 0, 1, 1}, {0, 0, 0, 1}};
constexpr u8 quadTop[6][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 0, 1, 0}, {0, 0, 0, 0}};
constexpr u8 quadBot[6][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 1, 0, 1}, {0, 0, 0, 0}};
}   // namespace

static const u8 (*const sideQuad[6])[4] = {quadA, quadB, quadTop, quadBot, quadA, quadB};

static void chunkMeshCache(const chunk *c) {
	memset(blockData, 0, sizeof blockData);
	for (int x = 0; x < 16; x++)
		for (int y = 0; y < 16; y++) memcpy(&blockData[x + 1][y + 1][1], c->blocks[x][y], 16);
	const int ox = c->x, oy = c->y, oz = c->z;
	if (const chunk *n = worldGetChunk(ox - 16, oy, oz))
		for (int y = 0; y < 16; y++) memcpy(&blockData[0][y + 1][1], n->blocks[15][y], 16);
	if (const chunk *n = worldGetChunk(ox + 16, oy, oz))
		for (int y = 0; y < 16; y++) memcpy(&blockData[17][y + 1][1], n->blocks[0][y], 16);
	if (const chunk *n = worldGetChunk(ox, oy - 16, oz))
		for (int x = 0; x < 16; x++) memcpy(&blockData[x + 1][0][1], n->blocks[x][15], 16);
	if (const chunk *n = worldGetChunk(ox, oy + 16, oz))
		for (int x = 0; x < 16; x++) memcpy(&blockData[x + 1][17][1], n->blocks[x][0], 16);
	if (const chunk *n = worldGetChunk(ox, oy, oz - 16))
		for (int x = 0; x < 16; x++)
			for (int y = 0; y < 16; y++) blockData[x + 1][y + 1][0] = n->blocks[x][y][15];
	if (const chunk *n = worldGetChunk(ox, oy, oz + 16))
		for (int x = 0; x < 16; x++)
			for (int y = 0; y < 16; y++) blockData[x + 1][y + 1][17] = n->blocks[x][y][0];
}

// Per side, bit k set when slice k has at least one exposed face; empty slices are skipped outright.
static u16 sliceUsed[6];

// Bit i set when byte i of the 8 is non-zero.
static inline u32 nonZeroBits8(u64 v) {
	const u64 high = (((v & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | v) & 0x8080808080808080ull;
	return (u32)(((high >> 7) * 0x0102040810204080ull) >> 56);
}

// Solid blocks of cache row (x, y) along z: bit z + 1 for z = -1..16.
static inline u32 solidRow(int x, int y) {
	const u8 *p = blockData[x][y];
	u64 lo, hi;
	memcpy(&lo, p + 1, 8);
	memcpy(&hi, p + 9, 8);
	return (u32)(p[0] != 0) | (nonZeroBits8(lo) | nonZeroBits8(hi) << 8) << 1 | (u32)(p[17] != 0) << 17;
}

static void chunkMeshExposure() {
	static u32 rows[18][18];
	for (int x = 0; x < 18; x++)
		for (int y = 0; y < 18; y++) rows[x][y] = solidRow(x, y);
	u16 used[6] = {};
	for (int x = 0; x < 16; x++) {
		for (int y = 0; y < 16; y++) {
			const u32 m     = rows[x + 1][y + 1];
			const u32 solid = (m >> 1) & 0xFFFF;
			const u16 e[6]  = {
                (u16)(solid & ~(m >> 2)),                       // +z: the next block along z is air
                (u16)(solid & ~m),                              // -z
                (u16)(solid & ~(rows[x + 1][y + 2] >> 1)),      // +y
                (u16)(solid & ~(rows[x + 1][y] >> 1)),          // -y
                (u16)(solid & ~(rows[x][y + 1] >> 1)),          // -x
                (u16)(solid & ~(rows[x + 2][y + 1] >> 1)),      // +x
            };
			for (int s = 0; s < 6; s++) exposed[s][x][y] = e[s];
			used[0] |= e[0];
			used[1] |= e[1];
			if (e[2]) used[2] |= (u16)(1u << y);
			if (e[3]) used[3] |= (u16)(1u << y);
			if (e[4]) used[4] |= (u16)(1u << x);
			if (e[5]) used[5] |= (u16)(1u << x);
		}
	}
	memcpy(sliceUsed, used, sizeof used);
}

// The merge of chunkOptimizePlane over the occupied rows and columns only (bit r / bit c set where a cell of
// that row / column is non-zero); elsewhere every comparison involves an empty cell and changes nothing.
static void chunkOptimizeOccupied(u32 p[16][16], u32 rowMask, u32 colMask) {
	if (!rowMask) return;
	const int rowLo = __builtin_ctz(rowMask), rowHi = 31 - __builtin_clz(rowMask);
	const int colLo = __builtin_ctz(colMask), colHi = 31 - __builtin_clz(colMask);
	// Rows: equal faces along a column collapse into their lowest cell.
	for (int col = colHi; col >= colLo; col--) {
		for (int r = rowHi - 1; r >= rowLo; r--) {
			const u32 a = p[r][col], b = p[r + 1][col];
			if (!a || (a & 0xFF) != (b & 0xFF) || ((a >> 16) & 0xFF) != ((b >> 16) & 0xFF)) continue;
			p[r][col]     = a + (b & 0xFF00);
			p[r + 1][col] = 0;
		}
	}
	// Columns: cells of equal id and equal row extent join along the row.
	for (int row = rowHi; row >= rowLo; row--) {
		for (int c = colHi - 1; c >= colLo; c--) {
			const u32 a = p[row][c], b = p[row][c + 1];
			if (!a || (a & 0xFFFF) != (b & 0xFFFF)) continue;
			p[row][c]     = a + (b & 0xFF0000);
			p[row][c + 1] = 0;
		}
	}
}

void chunkOptimizePlane(u32 p[16][16]) {
	u32 rowMask = 0, colMask = 0;
	for (int r = 0; r < 16; r++)
		for (int c = 0; c < 16; c++)
			if (p[r][c]) rowMask |= 1u << r, colMask |= 1u << c;
	chunkOptimizeOccupied(p, rowMask, colMask);
}

static u32 planeRows, planeCols;   // occupied rows and columns of plane

static inline void planeSet(int r, int c, u32 v) {
	plane[r][c] = v;
	planeRows |= 1u << r;
	planeCols |= 1u << c;
}

// Fills plane with the exposed faces of slice k of a side.
static void chunkMeshFillSlice(const chunk *c, int side, int k) {
	memset(plane, 0, sizeof plane);
	planeRows = planeCols = 0;
	if (side < 2) {   // z = k; rows y, columns x
		for (int x = 0; x < 16; x++)
			for (int y = 0; y < 16; y++)
				if (exposed[side][x][y] >> k & 1) planeSet(y, x, c->blocks[x][y][k] | 0x010100u);
	} else if (side < 4) {   // y = k; rows z, columns x
		for (int x = 0; x < 16; x++)
			for (u32 m = exposed[side][x][k]; m; m &= m - 1) {
				const int z = __builtin_ctz(m);
				planeSet(z, x, c->blocks[x][k][z] | 0x010100u);
			}
	} else {   // x = k; rows y, columns z
		for (int y = 0; y < 16; y++)
			for (u32 m = exposed[side][k][y]; m; m &= m - 1) {
				const int z = __builtin_ctz(m);
				planeSet(y, z, c->blocks[k][y][z] | 0x010100u);
			}
	}
}

static u32 chunkMeshEmit(int side, int f, u32 q) {
	const u8(*shape)[4] = sideQuad[side];
	// Merging only clears cells, so the occupied rows and columns still hold every quad; visited in the same
	// order as a full sweep of rows 15..0 and columns 15..0.
	for (u32 rows = planeRows; rows;) {
		const int r = 31 - __builtin_clz(rows);
		rows &= ~(1u << r);
		for (u32 cols = planeCols; cols;) {
			const int c = 31 - __builtin_clz(cols);
			cols &= ~(1u << c);
			const u32 cell = plane[r][c];
			if (!cell) continue;
			// Cannot trigger: no chunk has more exposed faces than the scratch holds.
			if (q >= BLOCK_MESH_QUAD_MAX) return q;
			const u8 id = cell & 0xFF, er = (cell >> 8) & 0xFF, ec = (cell >> 16) & 0xFF;
			const u8 t     = blocks[id].tex[side];
			blockMeshVertex *v = &blockMeshBuffer[q * 6];
			for (int i = 0; i < 6; i++) {
				const int pc = c + shape[i][0] * ec, pr = r + shape[i][1] * er;
				blockMeshVertex &o = v[i];
				if (side < 2) o.x = (i8)pc, o.y = (i8)pr, o.z = (i8)f;
				else if (side < 4) o.x = (i8)pc, o.y = (i8)f, o.z = (i8)pr;
				else o.x = (i8)f, o.y = (i8)pr, o.z = (i8)pc;
				o.u     = shape[i][2] ? ec : 0;
				o.v     = shape[i][3] ? er : 0;
				o.layer = t;
				o.side  = (u8)side;
			}
			q++;
		}
	}
	return q;
}

u32 chunkMeshBuild(chunk *c) {
	chunkMeshCache(c);
	chunkMeshExposure();
	u32 q = 0;
	for (int side = 0; side < 6; side++) {
		// The face lies on the far side of the block for the positive directions.
		const int faceAdd = (side == 0 || side == 2 || side == 5) ? 1 : 0;
		for (int k = 15; k >= 0; k--) {
			if (!(sliceUsed[side] & (1u << k))) continue;
			chunkMeshFillSlice(c, side, k);
			chunkOptimizeOccupied(plane, planeRows, planeCols);
			q = chunkMeshEmit(side, k + faceAdd, q);
		}
		c->sideEnd[side] = (u16)q;
	}
	return q;
}

void chunkGenMesh(chunk *c) {
	static const u32 pi = profGetIndex("chunkGenMesh");
	profStart(pi);
	chunksGeneratedThisFrame++;
	const u32 q = chunkMeshBuild(c);

	if (!c->vao) {
		gl.GenVertexArrays(1, &c->vao);
		gl.BindVertexArray(c->vao);
		gl.EnableVertexAttribArray(0);
		gl.EnableVertexAttribArray(1);
		gl.EnableVertexAttribArray(2);
		c->fadeIn = 48;   // a chunk's first mesh fades in
	} else {
		gl.BindVertexArray(c->vao);
	}
	if (!c->vbo) gl.GenBuffers(1, &c->vbo);
	gl.BindBuffer(GL_ARRAY_BUFFER, c->vbo);
	const GLsizeiptr bytes = (GLsizeiptr)q * 6 * sizeof(blockMeshVertex);
	if (gfxUseSubData && c->vboSize >= q) {
		gl.BufferSubData(GL_ARRAY_BUFFER, 0, bytes, blockMeshBuffer);
	} else {
		gl.BufferData(GL_ARRAY_BUFFER, bytes, blockMeshBuffer, GL_STATIC_DRAW);
		c->vboSize = (u16)q;
	}
	gl.VertexAttribPointer(0, 3, GL_BYTE, GL_FALSE, sizeof(blockMeshVertex), (void *)0);
	gl.VertexAttribPointer(1, 3, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(blockMeshVertex), (void *)3);
	gl.VertexAttribIPointer(2, 1, GL_UNSIGNED_BYTE, sizeof(blockMeshVertex), (void *)6);
	c->flags &= (u8)~CHUNK_F_DIRTY;
	profStop(pi);
}

void chunkMeshFreeGL(u32 vao, u32 vbo) {
	if (vbo) gl.DeleteBuffers(1, &vbo);
	if (vao) gl.DeleteVertexArrays(1, &vao);
}
