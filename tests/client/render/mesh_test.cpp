// The mesh pool, the shared vertex buffer, uploads, the texture bind cache in drawing, and the block cubes.
#include "client/render/mesh.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/render/asset.h"
#include "client/render/blockmesh.h"
#include "client/render/gfx.h"
#include "client/render/meshobj.h"
#include "client/render/texture.h"
#include "tests/client/render/fakegl.h"

// Runs the mesh code against a fake OpenGL that records calls, so uploads, binds and draws can be
// counted without a context. Vertices gather in the shared meshBuffer, meshFinish uploads them,
// and meshDraw draws what was uploaded; a mesh is therefore filled and finished before the next
// one is begun. The records in fakeGLCalls pile up, so a test clears them just before the step it
// wants to count. SetUp resets the global pool, the textures and the upload mode, because these
// outlive a single test.
class MeshTest : public testing::Test {
  protected:
	void SetUp() override {
		fakeGLInstall();
		meshReset();
		textureFreeAll();
		gfxUseSubData = false;
	}
	void TearDown() override { gfxUseSubData = false; }
};

TEST_F(MeshTest, PoolReservesSlotZeroAndReusesFreedRecords) {
	mesh *a = meshNew();
	mesh *b = meshNew();
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(meshIndex(a), 1);  // a script's 0 means "no mesh"
	EXPECT_EQ(meshIndex(b), 2);
	// The address is only a non-null marker and is not dereferenced. Together with the count of 5
	// it shows that a reused record comes back cleared.
	a->tex       = (texture *)&a;
	a->dataCount = 5;
	meshFree(a);
	meshFree(a);  // freeing twice must not hand the record out twice
	mesh *c = meshNew();
	EXPECT_EQ(c, a);
	EXPECT_EQ(c->tex, nullptr);
	EXPECT_EQ(c->dataCount, 0u);
	// Slot 3 is the first one not used yet. Had the second meshFree queued the record again, this
	// call would return a once more.
	EXPECT_EQ(meshNew(), &meshList[3]);
	// Freeing the reserved slot must leave the free list empty, or a later meshNew could hand out
	// index 0.
	meshFree(&meshList[0]);
	EXPECT_EQ(meshFirstFree, nullptr);

	// Static, because a lambda used as a plain function pointer cannot capture a local variable.
	static std::vector<std::pair<std::string, int>> defined;
	meshDefineID = [](const char *name, int index) { defined.push_back({name, index}); };
	mesh *ro     = meshNewRO("assaultblaster", nullptr, 6);
	meshDefineID = nullptr;
	EXPECT_EQ(meshIndex(ro), 4);
	EXPECT_EQ(ro->dataCount, 6u);
	EXPECT_EQ(ro->roData, nullptr);
	ASSERT_EQ(defined.size(), 1u);
	EXPECT_EQ(defined[0].first, "assaultblaster");
	EXPECT_EQ(defined[0].second, 4);  // the script constant indexes meshList
}

TEST_F(MeshTest, PoolOverflow) {
	// Counts from 1 because slot 0 is reserved: the pool has MESH_MAX - 1 usable records.
	for (int i = 1; i < MESH_MAX; i++) ASSERT_NE(meshNew(), nullptr);
	testing::internal::CaptureStderr();
	EXPECT_EQ(meshNew(), nullptr);
	EXPECT_EQ(meshNewRO("x", nullptr, 0), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "meshList Overflow!\nmeshList Overflow!\n");
	meshFree(&meshList[7]);
	EXPECT_EQ(meshNew(), &meshList[7]);
}

TEST_F(MeshTest, BufferOverflowDropsVertices) {
	mesh *m = meshNew();
	for (uint32_t i = 0; i < MESH_BUFFER_MAX; i++) meshAddVert(m, (float)i, 0, 0, 0, 0);
	testing::internal::CaptureStderr();
	// Both ways of adding a vertex must respect the limit. The values differ from the stored ones,
	// so a write over the last slot, or a wrap to slot 0 with its light of 0.5, would fail the
	// checks below.
	meshAddVertC(m, -1, -1, -1, 0, 0, 0.5f);
	meshAddVert(m, -2, -2, -2, 0, 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "meshBuffer Overflow!\nmeshBuffer Overflow!\n");
	EXPECT_EQ(m->dataCount, MESH_BUFFER_MAX);
	EXPECT_EQ(meshBuffer[MESH_BUFFER_MAX - 1].x, (float)(MESH_BUFFER_MAX - 1));
	EXPECT_EQ(meshBuffer[0].lval, 1.f);
	// Emptying sets the count back, so the next vertex lands in slot 0 of the shared buffer again.
	meshEmpty(m);
	meshAddVertC(m, 1, 2, 3, 0.25f, 0.5f, 0.75f);
	EXPECT_EQ(m->dataCount, 1u);
	EXPECT_EQ(meshBuffer[0].z, 3.f);
	EXPECT_EQ(meshBuffer[0].lval, 0.75f);
}

TEST_F(MeshTest, FinishUploadsAndSubDataKeepsTheBuffer) {
	mesh *m = meshNew();
	meshFinish(m, GL_DYNAMIC_DRAW);  // no vertices: nothing happens
	EXPECT_TRUE(fakeGLCalls.empty());
	for (int i = 0; i < 6; i++) meshAddVert(m, 0, 0, 0, 0, 0);
	meshFinish(m, GL_DYNAMIC_DRAW);
	EXPECT_EQ(fakeGLCallsOf("GenVertexArrays").size(), 1u);
	ASSERT_EQ(fakeGLCallsOf("BufferData").size(), 1u);
	// A vertex is six floats, 24 bytes, so six vertices make an upload of 144 bytes.
	EXPECT_EQ(fakeGLCallsOf("BufferData")[0].args[1], 6 * 24);
	EXPECT_EQ(fakeGLCallsOf("BufferData")[0].args[3], GL_DYNAMIC_DRAW);
	const auto ptrs = fakeGLCallsOf("VertexAttribPointer");
	ASSERT_EQ(ptrs.size(), 3u);
	// Attribute 0 is the position (3 floats at byte 0), 1 the texture coordinates (2 floats at
	// byte 12) and 2 the light (1 float at byte 20). The stride of 24 must match the size of
	// meshVertex.
	for (int a = 0; a < 3; a++) {
		EXPECT_EQ(ptrs[a].args[0], a);
		EXPECT_EQ(ptrs[a].args[1], (double)(a == 0 ? 3 : a == 1 ? 2 : 1));
		EXPECT_EQ(ptrs[a].args[4], 24);
		EXPECT_EQ(ptrs[a].args[5], (double)(a == 0 ? 0 : a == 1 ? 12 : 20));
	}
	const uint32_t vbo = m->vbo;

	// Emptied and finished: the old buffer stays, nothing is uploaded.
	fakeGLCalls.clear();
	meshEmpty(m);
	meshFinish(m, GL_DYNAMIC_DRAW);
	EXPECT_TRUE(fakeGLCalls.empty());
	EXPECT_EQ(m->vbo, vbo);

	struct Case {
		bool subData;
		int count;
		const char *upload;
		uint32_t sizeAfter;
	};
	// The order matters, as each case starts from the buffer the previous one left. It holds 6
	// vertices at first: 3 fit, so the size stays 6; 9 do not fit, so the storage grows to 9; with
	// sub-data off, 3 get new storage although they would fit.
	const Case cases[] = {{true, 3, "BufferSubData", 6}, {true, 9, "BufferData", 9}, {false, 3, "BufferData", 3}};
	for (const Case &c : cases) {
		gfxUseSubData = c.subData;
		fakeGLCalls.clear();
		meshEmpty(m);
		for (int i = 0; i < c.count; i++) meshAddVert(m, 0, 0, 0, 0, 0);
		meshFinish(m, GL_DYNAMIC_DRAW);
		EXPECT_EQ(fakeGLCallsOf(c.upload).size(), 1u) << c.count;
		EXPECT_EQ(fakeGLCallsOf("BufferData").size() + fakeGLCallsOf("BufferSubData").size(), 1u);
		// New storage goes into the existing buffer object; no case may create a second one.
		EXPECT_TRUE(fakeGLCallsOf("GenBuffers").empty());
		EXPECT_EQ(m->bufferSize, c.sizeAfter);
	}
}

TEST_F(MeshTest, SameTextureBindsOnce) {
	texture ta{}, tb{}, arr{};
	ta.id  = 11;
	tb.id  = 12;
	arr.id = 13;
	// The depth is what marks an array texture: meshDraw picks the bind target by it.
	arr.d  = 256;
	mesh *m1 = meshNew();
	mesh *m2 = meshNew();
	mesh *m3 = meshNew();
	m1->tex = m2->tex = &ta;
	m3->tex           = &arr;
	for (mesh *m : {m1, m2, m3}) {
		// Three vertices are one triangle, so the three draws below must count three triangles.
		for (int i = 0; i < 3; i++) meshAddVert(m, 0, 0, 0, 0, 0);
		meshFinish(m, GL_STATIC_DRAW);
	}
	fakeGLCalls.clear();
	drawCallCount = vboTrisCount = 0;
	meshDraw(m1);
	meshDraw(m1);
	meshDraw(m2);
	auto binds = fakeGLCallsOf("BindTexture");
	// The cache goes by texture and not by mesh: m2 shares ta with m1, so its draw needs no bind
	// either.
	ASSERT_EQ(binds.size(), 1u);
	EXPECT_EQ(binds[0].args[0], GL_TEXTURE_2D);
	EXPECT_EQ(binds[0].args[1], 11);
	EXPECT_EQ(drawCallCount, 3u);
	EXPECT_EQ(vboTrisCount, 3u);

	meshDraw(m3);  // an array texture binds to its own target
	binds = fakeGLCallsOf("BindTexture");
	ASSERT_EQ(binds.size(), 2u);
	EXPECT_EQ(binds[1].args[0], GL_TEXTURE_2D_ARRAY);

	// A direct unbind forgets the cache, so the next draw binds again.
	textureUnbind(GL_TEXTURE_2D_ARRAY);
	EXPECT_EQ(boundTexture, 0u);
	fakeGLCalls.clear();
	meshDraw(m3);
	EXPECT_EQ(fakeGLCallsOf("BindTexture").size(), 1u);

	// A never finished mesh binds its texture but draws nothing.
	mesh *raw = meshNew();
	raw->tex  = &tb;
	meshAddVert(raw, 0, 0, 0, 0, 0);
	fakeGLCalls.clear();
	meshDraw(raw);
	EXPECT_EQ(fakeGLCallsOf("BindTexture").size(), 1u);
	EXPECT_TRUE(fakeGLCallsOf("DrawArrays").empty());
}

TEST_F(MeshTest, FreeAllDeletesBuffers) {
	mesh *m = meshNew();
	meshAddVert(m, 0, 0, 0, 0, 0);
	meshFinish(m, GL_STATIC_DRAW);
	// This mesh was never finished and owns no buffers, so exactly one deletion of each kind is
	// expected.
	meshNew();
	fakeGLCalls.clear();
	meshFreeAll();
	EXPECT_EQ(fakeGLCallsOf("DeleteBuffers").size(), 1u);
	EXPECT_EQ(fakeGLCallsOf("DeleteVertexArrays").size(), 1u);
	EXPECT_EQ(m->vbo, 0u);
}

// Reads the bytes recorded for an upload back as vertices; 864 bytes give the 36 of a cube.
static std::vector<meshVertex> uploadedVertices(const fakeGLCall &c) {
	std::vector<meshVertex> v(c.data.size() / sizeof(meshVertex));
	memcpy(v.data(), c.data.data(), v.size() * sizeof(meshVertex));
	return v;
}

TEST_F(MeshTest, BlockCubesFaceOutwardWithTheirTiles) {
	texture sheet{};
	sheet.id = 99;
	tBlocks  = &sheet;
	std::array<blockTiles, 4> rows{};
	rows[1] = {"Grass", {16, 16, 0, 1, 16, 16}};
	rows[3] = {"Marble Pillar", {13, 13, 12, 12, 13, 13}};
	std::array<mesh *, 4> meshes{};
	// Filled with a non-null pointer on purpose: rows 0 and 2 have no block, and their entries
	// must be overwritten with null instead of being left alone.
	meshes.fill((mesh *)&sheet);
	blockTypeGenMeshes(rows, meshes);
	EXPECT_EQ(meshes[0], nullptr);
	EXPECT_EQ(meshes[2], nullptr);
	ASSERT_NE(meshes[1], nullptr);
	ASSERT_NE(meshes[3], nullptr);
	EXPECT_EQ(meshes[1]->tex, &sheet);
	const auto uploads = fakeGLCallsOf("BufferData");
	ASSERT_EQ(uploads.size(), 2u);
	EXPECT_EQ(uploads[0].args[3], GL_STATIC_DRAW);

	// The six faces in the order shared by the tile list, the light values and the generated
	// vertices: +z, -z, top, bottom, +x, -x. The top is brightest, the bottom darkest.
	const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
	const float light[6]      = {0.75f, 0.75f, 1.f, 0.5f, 0.75f, 0.75f};
	for (int r = 0; r < 2; r++) {
		// Empty rows upload nothing, so the two uploads belong to rows 1 and 3.
		const blockTiles &row        = rows[r == 0 ? 1 : 3];
		const std::vector<meshVertex> v = uploadedVertices(uploads[r]);
		ASSERT_EQ(v.size(), 36u);
		for (int f = 0; f < 6; f++) {
			// The sheet is 16 tiles wide and high. Tile 16 starts at u = 0, v = 1/16, and tile 13
			// at u = 13/16, v = 0.
			const float tu = (row.tex[f] % 16) / 16.f, tv = (row.tex[f] / 16) / 16.f;
			for (int t = 0; t < 2; t++) {
				const meshVertex *p = &v[f * 6 + t * 3];
				// Counter-clockwise seen from outside: the winding normal points along the face normal.
				const float e1[3] = {p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
				const float e2[3] = {p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
				const float n[3]  = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
				EXPECT_GT(n[0] * normals[f][0] + n[1] * normals[f][1] + n[2] * normals[f][2], 0.f) << "face " << f;
				for (int k = 0; k < 3; k++) {
					const meshVertex &q = p[k];
					// The distance along the normal is 0.5, so the corner lies on this face of a
					// unit cube centred on the origin.
					EXPECT_EQ(q.x * normals[f][0] + q.y * normals[f][1] + q.z * normals[f][2], 0.5f);
					EXPECT_EQ(std::abs(q.x), 0.5f);
					EXPECT_EQ(q.lval, light[f]);
					EXPECT_TRUE(q.u == tu || q.u == tu + 1.f / 16);
					EXPECT_TRUE(q.v == tv || q.v == tv + 1.f / 16);
					// Sides: the tile's upper edge (smaller v) is at the top of the cube.
					if (normals[f][1] == 0) {
						EXPECT_EQ(q.v == tv, q.y > 0);
					}
				}
			}
		}
	}
}

TEST_F(MeshTest, ModelFilesDecodeToVertices) {
	const float want[2][6] = {{1.f, -2.f, 0.5f, 0.25f, 0.75f, 1.f}, {3.f, 4.f, -5.f, 0.f, 1.f, 0.5f}};
	uint8_t bytes[48];
	for (int i = 0; i < 12; i++) {
		uint32_t bits;
		memcpy(&bits, &want[i / 6][i % 6], 4);
		// Writes the lowest byte first whatever the host's byte order: 1.0f, with the bits
		// 0x3F800000, becomes 00 00 80 3F.
		for (int b = 0; b < 4; b++) bytes[i * 4 + b] = (uint8_t)(bits >> (8 * b));
	}
	texture tex{};
	testing::internal::CaptureStderr();
	// A model must be a whole, non-zero number of 24-byte vertices: 47 bytes and an empty file are
	// both refused, each with one message.
	EXPECT_EQ(meshNewModel("bad", bytes, 47, &tex), nullptr);
	EXPECT_EQ(meshNewModel("none", nullptr, 0, &tex), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error decoding model bad\nError decoding model none\n");
	mesh *m = meshNewModel("pear", bytes, sizeof(bytes), &tex);
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->tex, &tex);
	EXPECT_EQ(m->dataCount, 2u);
	EXPECT_NE(m->vao, 0u);
	ASSERT_NE(m->roData, nullptr);
	EXPECT_EQ(m->roData[1].z, -5.f);
	EXPECT_EQ(m->roData[0].v, 0.75f);
	const auto up = fakeGLCallsOf("BufferData");
	ASSERT_EQ(up.size(), 1u);
	EXPECT_EQ(up[0].args[3], GL_STATIC_DRAW);
	EXPECT_EQ(uploadedVertices(up[0])[1].lval, 0.5f);
}

TEST_F(MeshTest, InitMeshobjsMakesEveryModelInOrder) {
	unsigned char *png = nullptr;
	size_t pngSize     = 0;
	const uint8_t white[4] = {255, 255, 255, 255};
	ASSERT_EQ(lodepng_encode32(&png, &pngSize, white, 1, 1), 0u);
	const std::vector<uint8_t> triangle(3 * 24, 0);
	std::vector<std::string> names;
	for (int i = 0; i < MESH_MODEL_COUNT; i++) {
		names.push_back(std::string(meshModelNames[i]) + ".png");
		names.push_back(std::string(meshModelNames[i]) + ".mesh");
	}
	// The entries keep pointers into the strings of names, so names has to be complete first; a
	// later push_back could move them.
	std::vector<EmbeddedFile> files;
	for (size_t i = 0; i < names.size(); i++) {
		if (i % 2 == 0) files.push_back({names[i].c_str(), png, (unsigned)pngSize});
		else files.push_back({names[i].c_str(), triangle.data(), (unsigned)triangle.size()});
	}
	assetSetFiles(files.data(), (unsigned)files.size());
	static std::vector<std::string> defined;
	defined.clear();
	meshDefineID = [](const char *name, int) { defined.push_back(name); };
	initMeshobjs();
	meshDefineID = nullptr;
	// The asset table still points at png, so it is dropped before the memory is freed.
	assetSetFiles(nullptr, 0);
	free(png);

	ASSERT_EQ(defined.size(), (size_t)MESH_MODEL_COUNT);
	EXPECT_EQ(defined.front(), "assaultblaster");
	EXPECT_EQ(defined.back(), "werebunny");
	// Models take pool slots in list order from 1 on. A model inserted earlier in the list would
	// shift these indices, and with them the values passed to meshDefineID.
	EXPECT_EQ(meshIndex(meshAssaultblaster), 1);
	EXPECT_EQ(meshIndex(meshBunny), 5);
	EXPECT_EQ(meshIndex(meshWerebunny), 39);
	EXPECT_EQ(meshBunny->dataCount, 3u);
	EXPECT_NE(meshBunny->tex, nullptr);
	// The image files are identical, yet each model gets a texture of its own.
	EXPECT_NE(meshBunny->tex, meshPear->tex);
	EXPECT_EQ(textureCount, MESH_MODEL_COUNT);
	EXPECT_EQ(fakeGLCallsOf("BufferData").size(), (size_t)MESH_MODEL_COUNT);
	textureFreeAll();
}
