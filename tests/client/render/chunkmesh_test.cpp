// Chunk meshing: quad counts of the telling shapes, merging rules, exact coverage of every exposed face with
// outward winding, neighbour borders, and the upload.
#include "client/render/chunkmesh_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/game/world.h"
#include "client/render/gfx.h"
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/rng.h"
#include "tests/client/render/fakegl.h"

namespace {

// A delivered chungus at chungus (1, 1, 1); chunks are made at chunk index (i, j, k) inside it.
struct MeshFixture : testing::Test {
	chungus *chng = nullptr;
	void SetUp() override {
		worldInit();
		blockTypeInit();
		fakeGLInstall();
		gfxUseSubData = false;
		chng          = chungusNew(1, 1, 1);
		world[1][1][1] = chng;
	}
	void TearDown() override { gfxUseSubData = false; }
	chunk *make(int i, int j, int k) {
		chunk *c = chunkNew((u16)(256 + 16 * i), (u16)(256 + 16 * j), (u16)(256 + 16 * k));
		chng->chunks[i][j][k] = c;
		return c;
	}
	static void fill(chunk *c, u8 id) { memset(c->blocks, id, sizeof c->blocks); }
};

struct vtx {
	int x, y, z, u, v, layer, side;
};
std::vector<vtx> quadVerts(u32 q) {
	std::vector<vtx> r;
	for (int i = 0; i < 6; i++) {
		const blockMeshVertex &b = blockMeshBuffer[q * 6 + i];
		r.push_back({b.x, b.y, b.z, b.u, b.v, b.layer, b.side});
	}
	return r;
}

constexpr int normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}};

u8 blockAt(const chunk *c, int x, int y, int z) {
	if (x < 0 || y < 0 || z < 0 || x > 15 || y > 15 || z > 15) return worldGetB(c->x + x, c->y + y, c->z + z);
	return c->blocks[x][y][z];
}

// Checks that the quads tile the exposed faces of c exactly once each, wind counter-clockwise seen from
// outside, keep their side in the vertices and in sideEnd, and carry the block's tile for that side.
void expectExactCover(const chunk *c, u32 quads) {
	// faces[side][x][y][z]: how often the face of block (x, y, z) toward side was covered.
	static int faces[6][16][16][16];
	memset(faces, 0, sizeof faces);
	int side = 0;
	for (u32 q = 0; q < quads; q++) {
		while (side < 6 && q >= c->sideEnd[side]) side++;
		ASSERT_LT(side, 6);
		const std::vector<vtx> v = quadVerts(q);
		for (const vtx &p : v) ASSERT_EQ(p.side, side) << "quad " << q;
		// Outward: the cross product of the first triangle points along the side's normal.
		const int ax = v[1].x - v[0].x, ay = v[1].y - v[0].y, az = v[1].z - v[0].z;
		const int bx = v[2].x - v[0].x, by = v[2].y - v[0].y, bz = v[2].z - v[0].z;
		const int n[3] = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
		const int dot  = n[0] * normals[side][0] + n[1] * normals[side][1] + n[2] * normals[side][2];
		ASSERT_GT(dot, 0) << "quad " << q << " of side " << side << " faces inward";
		int lo[3] = {99, 99, 99}, hi[3] = {-99, -99, -99};
		for (const vtx &p : v) {
			const int pc[3] = {p.x, p.y, p.z};
			for (int a = 0; a < 3; a++) lo[a] = std::min(lo[a], pc[a]), hi[a] = std::max(hi[a], pc[a]);
		}
		const int axis = side < 2 ? 2 : side < 4 ? 1 : 0;
		ASSERT_EQ(lo[axis], hi[axis]);
		const bool positive = normals[side][axis] > 0;
		const int layer     = positive ? lo[axis] - 1 : lo[axis];   // the block the face belongs to
		for (int a = 0; a < 3; a++)
			if (a != axis) hi[a]--;   // corners to cells
		lo[axis] = hi[axis] = layer;
		u8 id = 0;
		for (int x = lo[0]; x <= hi[0]; x++)
			for (int y = lo[1]; y <= hi[1]; y++)
				for (int z = lo[2]; z <= hi[2]; z++) {
					ASSERT_TRUE(x >= 0 && x < 16 && y >= 0 && y < 16 && z >= 0 && z < 16);
					if (!id) id = c->blocks[x][y][z];
					ASSERT_EQ(c->blocks[x][y][z], id) << "a quad spans two block types";
					faces[side][x][y][z]++;
				}
		ASSERT_EQ(v[0].layer, blocks[id].tex[side]);
		// The texture repeats once per block: u and v reach the quad's extents.
		int umax = 0, vmax = 0;
		for (const vtx &p : v) umax = std::max(umax, p.u), vmax = std::max(vmax, p.v);
		EXPECT_EQ(umax * vmax, (hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1));
	}
	for (int s = 0; s < 6; s++)
		for (int x = 0; x < 16; x++)
			for (int y = 0; y < 16; y++)
				for (int z = 0; z < 16; z++) {
					const bool solid   = c->blocks[x][y][z] != 0;
					const bool exposed = solid && !blockAt(c, x + normals[s][0], y + normals[s][1], z + normals[s][2]);
					ASSERT_EQ(faces[s][x][y][z], exposed ? 1 : 0) << "side " << s << " at " << x << "," << y << "," << z;
				}
}

TEST_F(MeshFixture, QuadCountsOfTheTellingShapes) {
	chunk *c = make(8, 8, 8);
	EXPECT_EQ(chunkMeshBuild(c), 0u) << "air";
	for (u16 e : c->sideEnd) EXPECT_EQ(e, 0);

	c->blocks[3][4][5] = BLOCK_STONE;
	ASSERT_EQ(chunkMeshBuild(c), 6u) << "one block";
	for (int s = 0; s < 6; s++) EXPECT_EQ(c->sideEnd[s], s + 1);
	for (u32 q = 0; q < 6; q++)
		for (const vtx &v : quadVerts(q)) EXPECT_TRUE(v.u <= 1 && v.v <= 1);
	expectExactCover(c, 6);

	fill(c, BLOCK_DIRT);
	ASSERT_EQ(chunkMeshBuild(c), 6u) << "full chunk, no neighbours";
	for (u32 q = 0; q < 6; q++) {
		int umax = 0, vmax = 0;
		for (const vtx &v : quadVerts(q)) umax = std::max(umax, v.u), vmax = std::max(vmax, v.v);
		EXPECT_EQ(umax, 16);
		EXPECT_EQ(vmax, 16);
	}
	expectExactCover(c, 6);

	const int around[6][3] = {{7, 8, 8}, {9, 8, 8}, {8, 7, 8}, {8, 9, 8}, {8, 8, 7}, {8, 8, 9}};
	for (const auto &n : around) fill(make(n[0], n[1], n[2]), BLOCK_STONE);
	EXPECT_EQ(chunkMeshBuild(c), 0u) << "full chunk among full neighbours";

	// Nothing mergeable: every solid cell of a 3-D checkerboard shows six faces, the most a chunk can need.
	chunk *d = make(2, 2, 2);
	for (int x = 0; x < 16; x++)
		for (int y = 0; y < 16; y++)
			for (int z = 0; z < 16; z++) d->blocks[x][y][z] = ((x + y + z) & 1) ? BLOCK_STONE : 0;
	const u32 q = chunkMeshBuild(d);
	EXPECT_EQ(q, 12288u);
	EXPECT_EQ(q, BLOCK_MESH_QUAD_MAX);
	expectExactCover(d, q);
}

TEST_F(MeshFixture, MergingKeepsBlockTypesAndExtentsApart) {
	struct Case {
		const char *what;
		void (*build)(chunk *);
		u32 topQuads;   // quads of side 2 (+y)
	};
	const Case cases[] = {
		{"a floor of one type", [](chunk *c) { for (int x = 0; x < 16; x++) for (int z = 0; z < 16; z++) c->blocks[x][0][z] = BLOCK_GRASS; }, 1},
		{"two halves of different types", [](chunk *c) { for (int x = 0; x < 16; x++) for (int z = 0; z < 16; z++) c->blocks[x][0][z] = x < 8 ? BLOCK_GRASS : BLOCK_STONE; }, 2},
		{"a checkerboard of two types", [](chunk *c) { for (int x = 0; x < 16; x++) for (int z = 0; z < 16; z++) c->blocks[x][0][z] = ((x + z) & 1) ? BLOCK_GRASS : BLOCK_STONE; }, 256},
		// An L: rows 0..1 of columns 0..3 and row 2 of column 0 only; the row merge makes column 0 three long,
		// so it cannot join its neighbours of extent two.
		{"an L of one type", [](chunk *c) {
			 for (int x = 0; x < 4; x++) c->blocks[x][0][0] = c->blocks[x][0][1] = BLOCK_DIRT;
			 c->blocks[0][0][2] = BLOCK_DIRT;
		 }, 2},
	};
	for (const Case &k : cases) {
		chunk *c = make(4, 4, 4);
		fill(c, 0);
		k.build(c);
		const u32 q = chunkMeshBuild(c);
		EXPECT_EQ(c->sideEnd[2] - c->sideEnd[1], k.topQuads) << k.what;
		expectExactCover(c, q);
	}
}

TEST(OptimizePlane, RowsFirstThenColumnsOfEqualRowExtent) {
	u32 p[16][16] = {};
	const u32 one = 0x010100;
	for (int c = 0; c < 4; c++) p[0][c] = p[1][c] = 1 | one;
	p[2][0] = 1 | one;
	p[5][0] = p[5][1] = 2 | one;
	p[5][2]           = 3 | one;
	chunkOptimizePlane(p);
	struct Cell {
		int r, c;
		u32 v;
	};
	const Cell want[] = {
		{0, 0, 1 | 3 << 8 | 1 << 16},   // three rows tall: it cannot join its two-row neighbours
		{0, 1, 1 | 2 << 8 | 3 << 16},
		{5, 0, 2 | 1 << 8 | 2 << 16},
		{5, 2, 3 | one},                // another id is never merged
	};
	int nonZero = 0;
	for (auto &row : p)
		for (u32 v : row) nonZero += v != 0;
	EXPECT_EQ(nonZero, 4);
	for (const Cell &w : want) EXPECT_EQ(p[w.r][w.c], w.v) << w.r << "," << w.c;
}

TEST_F(MeshFixture, RandomChunksAreCoveredExactlyWithOutwardFaces) {
	RNGValue = 12345;
	chunk *c = make(5, 5, 5);
	// A neighbour with its own blocks: its touching layer hides some of the border faces.
	chunk *n = make(6, 5, 5);
	for (int x = 0; x < 16; x++)
		for (int y = 0; y < 16; y++)
			for (int z = 0; z < 16; z++) n->blocks[x][y][z] = (rngNext() & 1) ? BLOCK_STONE : 0;
	for (u32 density : {1u, 3u, 7u, 15u}) {
		for (int x = 0; x < 16; x++)
			for (int y = 0; y < 16; y++)
				for (int z = 0; z < 16; z++) {
					const u32 r       = rngNext();
					c->blocks[x][y][z] = (r & 15) < density ? (u8)(1 + (r >> 8) % 3) : 0;
				}
		const u32 q = chunkMeshBuild(c);
		expectExactCover(c, q);
	}
}

TEST_F(MeshFixture, GenMeshUploadsSevenByteVerticesAndFadesTheFirstMeshIn) {
	chunk *c = make(1, 1, 1);
	c->blocks[0][0][0] = BLOCK_STONE;
	c->flags |= CHUNK_F_DIRTY;
	chunksGeneratedThisFrame = 0;
	chunkGenMesh(c);
	EXPECT_EQ(chunksGeneratedThisFrame, 1u);
	EXPECT_NE(c->vao, 0u);
	EXPECT_NE(c->vbo, 0u);
	EXPECT_EQ(c->fadeIn, 48);
	EXPECT_EQ(c->vboSize, 6);
	EXPECT_EQ(c->flags & CHUNK_F_DIRTY, 0);
	auto data = fakeGLCallsOf("BufferData");
	ASSERT_EQ(data.size(), 1u);
	EXPECT_EQ(data[0].args[1], 6 * 42);
	EXPECT_EQ(data[0].args[3], GL_STATIC_DRAW);
	auto ip = fakeGLCallsOf("VertexAttribIPointer");
	ASSERT_EQ(ip.size(), 1u);
	EXPECT_EQ(ip[0].args[0], 2);   // the side as an integer attribute
	EXPECT_EQ(ip[0].args[3], 7);
	EXPECT_EQ(ip[0].args[4], 6);

	// A re-mesh keeps the fade, and with sub-data on overwrites a large enough buffer in place.
	fakeGLCalls.clear();
	c->fadeIn          = 0;
	c->blocks[0][0][0] = 0;
	gfxUseSubData      = true;
	chunkGenMesh(c);
	EXPECT_EQ(c->fadeIn, 0);
	EXPECT_TRUE(fakeGLCallsOf("GenVertexArrays").empty());
	ASSERT_EQ(fakeGLCallsOf("BufferSubData").size(), 1u);
	EXPECT_EQ(fakeGLCallsOf("BufferSubData")[0].args[2], 0);
	EXPECT_EQ(c->vboSize, 6);
	EXPECT_EQ(chunksGeneratedThisFrame, 2u);

	// The world store releases the GL objects through its hook.
	fakeGLCalls.clear();
	chunkFreeGLBuffers = chunkMeshFreeGL;
	chunkFree(c);
	chunkFreeGLBuffers = nullptr;
	EXPECT_EQ(fakeGLCallsOf("DeleteBuffers").size(), 1u);
	EXPECT_EQ(fakeGLCallsOf("DeleteVertexArrays").size(), 1u);
}

}   // namespace
