// Chunk meshing: neighbour cache, exposure bits, greedy merging per slice, emission and upload.
#include "client/render/chunkmesh.h"

#include <cstring>

#include "client/game/world.h"
#include "client/render/gfx.h"
#include "client/render/gl.h"
#include "common/game/block.h"
#include "common/game/profiler.h"

blockMeshVertex blockMeshBuffer[BLOCK_MESH_QUAD_MAX * 6];
u32 chunksGeneratedThisFrame = 0;

// The chunk's blocks at [x+1][y+1][z+1]; the outer faces hold the touching layer of each face neighbour, so
// every exposure test is one byte compare.
static u8 blockData[18][18][18];
static u8 sideCache[16][16][16];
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
static constexpr u8 sideBit[6] = {0x01, 0x02, 0x04, 0x08, 0x20, 0x10};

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

static void chunkMeshExposure() {
	for (int x = 0; x < 16; x++) {
		for (int y = 0; y < 16; y++) {
			for (int z = 0; z < 16; z++) {
				u8 bits = 0;
				if (blockData[x + 1][y + 1][z + 1]) {
					if (!blockData[x + 1][y + 1][z + 2]) bits |= 0x01;
					if (!blockData[x + 1][y + 1][z]) bits |= 0x02;
					if (!blockData[x + 1][y + 2][z + 1]) bits |= 0x04;
					if (!blockData[x + 1][y][z + 1]) bits |= 0x08;
					if (!blockData[x + 2][y + 1][z + 1]) bits |= 0x10;
					if (!blockData[x][y + 1][z + 1]) bits |= 0x20;
				}
				sideCache[x][y][z] = bits;
			}
		}
	}
}

void chunkOptimizePlane(u32 p[16][16]) {
	// Rows: equal faces along a column collapse into their lowest cell.
	for (int col = 15; col >= 0; col--) {
		for (int r = 14; r >= 0; r--) {
			const u32 a = p[r][col], b = p[r + 1][col];
			if (!a || (a & 0xFF) != (b & 0xFF) || ((a >> 16) & 0xFF) != ((b >> 16) & 0xFF)) continue;
			p[r][col]     = a + (b & 0xFF00);
			p[r + 1][col] = 0;
		}
	}
	// Columns: cells of equal id and equal row extent join along the row.
	for (int row = 15; row >= 0; row--) {
		for (int c = 14; c >= 0; c--) {
			const u32 a = p[row][c], b = p[row][c + 1];
			if (!a || (a & 0xFFFF) != (b & 0xFFFF)) continue;
			p[row][c]     = a + (b & 0xFF0000);
			p[row][c + 1] = 0;
		}
	}
}

// Block coordinates of slice k, row r, column c of a side.
static inline const u8 &sliceCell(const u8 (&cache)[16][16][16], int side, int k, int r, int c) {
	if (side < 2) return cache[c][r][k];
	if (side < 4) return cache[c][k][r];
	return cache[k][r][c];
}

static u32 chunkMeshEmit(int side, int f, u32 q) {
	const u8(*shape)[4] = sideQuad[side];
	for (int r = 15; r >= 0; r--) {
		for (int c = 15; c >= 0; c--) {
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
		const u8 bit = sideBit[side];
		// The face lies on the far side of the block for the positive directions.
		const int faceAdd = (side == 0 || side == 2 || side == 5) ? 1 : 0;
		for (int k = 15; k >= 0; k--) {
			memset(plane, 0, sizeof plane);
			bool any = false;
			for (int r = 0; r < 16; r++) {
				for (int col = 0; col < 16; col++) {
					if (!(sliceCell(sideCache, side, k, r, col) & bit)) continue;
					int bx, by, bz;
					if (side < 2) bx = col, by = r, bz = k;
					else if (side < 4) bx = col, by = k, bz = r;
					else bx = k, by = r, bz = col;
					plane[r][col] = c->blocks[bx][by][bz] | 0x010100u;
					any           = true;
				}
			}
			if (!any) continue;
			chunkOptimizePlane(plane);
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
